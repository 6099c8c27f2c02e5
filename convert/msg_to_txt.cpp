#include "convert/msg_to_txt.hpp"

#include <algorithm>

#include "convert/output_buffer.hpp"
#include "convert/vector_loops.hpp"
#include "formats/message_format.hpp"
#include "formats/script_format.hpp"

namespace kalvo {

namespace mf = message_file;
namespace st = script_text;

namespace {

// Writes one decoded code of a message by the general rules.
std::uint8_t* put_code_text(std::uint8_t* at, std::int32_t code, std::int32_t text) {
  if (text >= 0) return st::put_unit(at, static_cast<std::uint32_t>(text));
  switch (text) {
    case Lookups::kWriteBrace:
      // '{' opens every escape, so a '{' that stands for itself is doubled.
      return st::put_unit(st::put_unit(at, st::kOpenBrace), st::kOpenBrace);
    case Lookups::kWriteLineBreak:
      return st::put_line_end(at);
    default:
      return st::put_hex_code(at, static_cast<std::uint32_t>(code));
  }
}

// The longest range of one-byte codes whose texts are one unit each, the
// code plus one same delta.
vector_loops::SingleUnits single_units_of(std::span<const CodeText> code_texts) {
  vector_loops::SingleUnits best;
  unsigned start = 0;
  std::uint16_t delta = 0;
  bool in_run = false;
  for (unsigned byte = 0; byte < mf::kEndByte; ++byte) {
    const CodeText& text = code_texts[byte];
    const auto unit = static_cast<std::uint16_t>(text.bytes[0] | text.bytes[1] << 8);
    const bool single =
        !mf::is_lead_byte(static_cast<std::uint8_t>(byte)) && text.bytes[CodeText::kLength] == 2;
    const auto this_delta = static_cast<std::uint16_t>(unit - byte);
    if (!single) {
      in_run = false;
      continue;
    }
    if (!in_run || this_delta != delta) {
      start = byte;
      delta = this_delta;
      in_run = true;
    }
    if (byte - start > best.span)
      best = {static_cast<std::uint8_t>(start), static_cast<std::uint8_t>(byte - start), delta};
  }
  return best;
}

// Whether the range pays for its check in the vector loop: where fewer than
// one in eight 16-byte pieces of the first 64 KiB of messages lie wholly in
// it (as in text of mixed scripts, whose runs of such codes are short), the
// check costs more than the widening gains.
bool widening_pays(std::span<const std::uint8_t> msg, std::uint64_t text_area,
                   const vector_loops::SingleUnits& singles) {
  constexpr std::size_t kSample = 64 * 1024;
  constexpr std::size_t kPiece = 16;
  if (singles.span == 0 || text_area >= msg.size()) return false;
  const auto from = static_cast<std::size_t>(text_area);
  const std::size_t end = std::min(msg.size(), from + kSample);
  std::size_t pieces = 0;
  std::size_t whole = 0;
  for (std::size_t at = from; at + kPiece <= end; at += kPiece) {
    unsigned outside = 0;
    for (std::size_t k = 0; k < kPiece; ++k)
      outside |= static_cast<unsigned>(static_cast<std::uint8_t>(msg[at + k] - singles.first) >
                                       singles.span);
    ++pieces;
    whole += outside == 0;
  }
  return pieces > 0 && 8 * whole >= pieces;
}

}  // namespace

ByteBuffer convert_msg_to_txt(std::span<const std::uint8_t> msg, const Lookups& lookups) {
  const mf::Index index = mf::read_index(msg);
  // A plain message file turns each code byte into one unit and each index
  // entry into its ID line and END MARK; the buffer grows where that is short.
  OutputBuffer out(mf::kMaxWrittenSize, 2 * msg.size() + 48 * std::size_t{index.count} + 64);
  std::uint8_t* at = st::put_head(out.begin(), index.count);
  const std::int32_t* const bytes_to_text = lookups.bytes_to_text.data();
  // The fast path reads eight bytes at a time up to here; the last bytes go
  // through decode_code, which knows the end of the file.
  const std::uint8_t* const window_end = msg.data() + (msg.size() >= 8 ? msg.size() - 7 : 0);
  const bool vector = lookups.kernel == Kernel::kAvx2;
  vector_loops::SingleUnits singles;
  if (vector) singles = single_units_of(lookups.code_texts);
  if (!widening_pays(msg, index.text_area, singles)) singles = {};

  for (std::uint32_t i = 0; i < index.count; ++i) {
    const mf::IndexEntry entry = mf::index_entry(msg, i);
    std::size_t pos = mf::message_start(msg, index, entry);
    at = st::put_entry_head(out.room(at, 2 * st::kEntryHeadUnits), entry.id);
    if (vector) {
      // The vector loop goes as far as it can without asking for room, so
      // that the buffer grows and fails exactly where the portable loop has it.
      const vector_loops::ScriptStep step = vector_loops::write_script_avx2(
          msg.data() + pos, msg.data() + msg.size(), at, out.safe_end(), lookups.code_texts.data(),
          {msg, index.text_area, i, index.count, singles});
      at = step.at;
      pos = static_cast<std::size_t>(step.p - msg.data());
      i = step.entry;
      if (step.ended) {
        at = st::put_end_mark(out.room(at, 2 * st::kEndMarkUnits));
        continue;
      }
    }
    for (;;) {
      // The fast path, while eight bytes are left to read and the output has
      // room: the next four codes (at most eight bytes) are laid out at once
      // from which of the eight bytes are lead bytes, and each is then one
      // lookup that tells how it is written.
      const std::uint8_t* p = msg.data() + pos;
      bool ended = false;
      for (const std::uint8_t* safe = out.safe_end(); p < window_end && at < safe;) {
        const std::uint64_t window = mf::load_window(p);
        const mf::FourCodes& layout = mf::kFourCodes[mf::lead_byte_mask(window)];
        for (int k = 0; k < 4; ++k) {
          const unsigned bytes = static_cast<unsigned>(window >> layout.shift[k]) & layout.mask[k];
          const std::int32_t text = bytes_to_text[bytes];
          if (text >= 0) {
            at = st::put_unit(at, static_cast<std::uint32_t>(text));
          } else if (text == Lookups::kWriteEnd) {
            p += layout.shift[k] / 8 + 1;
            ended = true;
            break;
          } else {
            at = put_code_text(at, mf::code_of_bytes(bytes), text);
          }
        }
        if (ended) break;
        p += layout.taken;
      }
      pos = static_cast<std::size_t>(p - msg.data());
      if (ended) break;
      // Near the end of the file or of the room, one code at a time.
      const mf::Decoded step = mf::decode_code(msg, pos);
      if (step.code == mf::Decoded::kEnd) break;
      pos = step.next;
      at = put_code_text(out.room(at, 2 * st::kHexCodeUnits), step.code,
                         bytes_to_text[mf::bytes_of_code(step.code)]);
    }
    at = st::put_end_mark(out.room(at, 2 * st::kEndMarkUnits));
  }
  return out.finish(at);
}

}  // namespace kalvo
