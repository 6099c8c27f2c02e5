#include "convert/msg_to_po.hpp"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "convert/output_buffer.hpp"
#include "formats/message_format.hpp"
#include "formats/po_format.hpp"
#include "formats/script_format.hpp"

namespace kalvo {

namespace mf = message_file;
namespace po = po_file;
namespace st = script_text;

namespace {

constexpr std::uint32_t kCarriageReturn = 0x0D;
constexpr std::uint32_t kLineFeed = 0x0A;
// Room one code may take in the msgid: a waiting character's HEX code and its own.
constexpr std::size_t kCodeRoom = 16;

constexpr bool is_high_surrogate(std::uint32_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}
constexpr bool is_low_surrogate(std::uint32_t unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

// The occurrence of each entry's ID among the entries up to it, from 1; empty
// where no ID repeats, as in a file of ascending IDs.
std::vector<std::uint32_t> occurrences(std::span<const std::uint8_t> msg, std::uint32_t count) {
  bool ascending = true;
  for (std::uint32_t i = 1; i < count && ascending; ++i)
    ascending = mf::index_entry(msg, i - 1).id < mf::index_entry(msg, i).id;
  if (ascending) return {};
  std::vector<std::pair<std::uint32_t, std::uint32_t>> ids(count);
  for (std::uint32_t i = 0; i < count; ++i)
    ids[i] = {mf::index_entry(msg, i).id, i};
  std::sort(ids.begin(), ids.end());
  std::vector<std::uint32_t> occurrence(count, 1);
  for (std::size_t k = 1; k < ids.size(); ++k)
    if (ids[k].first == ids[k - 1].first)
      occurrence[ids[k].second] = occurrence[ids[k - 1].second] + 1;
  return occurrence;
}

// The PO bytes of a code, by its bytes (mf::bytes_of_code), where its
// character is written as itself; length 0 for every other code. A table of
// them is filled in as codes are met, so that a small file pays only for the
// codes it holds.
struct PoBytes {
  static constexpr std::uint8_t kNotYet = 4;
  std::uint8_t bytes[3];
  std::uint8_t length;
};

PoBytes po_bytes_of(std::int32_t text) {
  PoBytes written{{0, 0, 0}, 0};
  if (text < 0) return written;
  const auto unit = static_cast<std::uint32_t>(text);
  if (!po::is_written_unit(unit) || is_high_surrogate(unit)) return written;
  std::uint8_t bytes[4];
  written.length = static_cast<std::uint8_t>(po::put_unit(bytes, unit) - bytes);
  std::copy_n(bytes, written.length, written.bytes);
  return written;
}

// Writes one message as the content of its msgid into a scratch buffer and
// notes the HEX codes it holds; the writer's position goes in and out of each
// call. A CR waits for the next unit (a LF after it makes a line break, as the
// script reads it), so does a high surrogate (a low one after it makes a
// character).
class MsgidWriter {
 public:
  explicit MsgidWriter(const Lookups& lookups)
      : text_to_bytes_(lookups.text_to_bytes.data()), seen_(0x10000 / 64) {}

  void start() {
    pending_bytes_ = -1;
    break_end_ = 0;
    breaks = 0;
    for (const std::uint32_t code : codes)
      seen_[code / 64] &= ~(std::uint64_t{1} << code % 64);
    codes.clear();
  }

  bool waiting() const { return pending_bytes_ >= 0; }

  // A code, by its bytes, and what bytes_to_text gives for it; begin is the
  // start of the scratch buffer.
  std::uint8_t* put(std::uint8_t* at, const std::uint8_t* begin, unsigned bytes,
                    std::int32_t text) {
    if (pending_bytes_ >= 0) {
      const auto waiting = static_cast<unsigned>(pending_bytes_);
      pending_bytes_ = -1;
      if (pending_unit_ == kCarriageReturn && text == static_cast<std::int32_t>(kLineFeed))
        return put_line_break(at, begin);
      if (pending_unit_ != kCarriageReturn && text >= 0 &&
          is_low_surrogate(static_cast<std::uint32_t>(text)))
        return po::put_pair(at, pending_unit_, static_cast<std::uint32_t>(text));
      at = put_unwritten(at, waiting, pending_unit_);
    }
    if (text >= 0) {
      const auto unit = static_cast<std::uint32_t>(text);
      if (unit == kCarriageReturn || is_high_surrogate(unit)) {
        pending_bytes_ = static_cast<std::int32_t>(bytes);
        pending_unit_ = unit;
        return at;
      }
      if (po::is_written_unit(unit)) return po::put_unit(at, unit);
      return put_unwritten(at, bytes, unit);
    }
    if (text == Lookups::kWriteBrace)
      return po::put_unit(po::put_unit(at, st::kOpenBrace), st::kOpenBrace);
    if (text == Lookups::kWriteLineBreak) return put_line_break(at, begin);
    return put_hex(at, static_cast<std::uint32_t>(mf::code_of_bytes(bytes)));
  }

  std::uint8_t* finish(std::uint8_t* at) {
    if (pending_bytes_ >= 0)
      at = put_unwritten(at, static_cast<unsigned>(pending_bytes_), pending_unit_);
    pending_bytes_ = -1;
    return at;
  }

  // Whether the message written up to at ends with a line break.
  bool ends_with_break(const std::uint8_t* at, const std::uint8_t* begin) const {
    return break_end_ != 0 && static_cast<std::size_t>(at - begin) == break_end_;
  }

  std::size_t breaks = 0;
  std::vector<std::uint32_t> codes;  // the HEX codes written, each once, in order

 private:
  std::uint8_t* put_line_break(std::uint8_t* at, const std::uint8_t* begin) {
    at = po::put_text(at, po::kLineBreak);
    break_end_ = static_cast<std::size_t>(at - begin);
    ++breaks;
    return at;
  }

  // A character a string cannot hold: the HEX code of the code the script
  // text would give it back, so that both roads lead to the same message file
  // (where it gives none, the script's road fails, and its own code is shown).
  std::uint8_t* put_unwritten(std::uint8_t* at, unsigned bytes, std::uint32_t unit) {
    const std::int32_t packed = text_to_bytes_[unit];
    if (packed < 0) return put_hex(at, static_cast<std::uint32_t>(mf::code_of_bytes(bytes)));
    std::uint8_t stored[2];
    const auto length = static_cast<std::size_t>(mf::store_code_bytes(stored, packed) - stored);
    return put_hex(
        at, length == 1 ? stored[0] : static_cast<std::uint32_t>(stored[0] << 8 | stored[1]));
  }

  std::uint8_t* put_hex(std::uint8_t* at, std::uint32_t code) {
    std::uint64_t& word = seen_[code / 64];
    const std::uint64_t bit = std::uint64_t{1} << code % 64;
    if ((word & bit) == 0) codes.push_back(code);
    word |= bit;
    return po::put_hex_code(at, code);
  }

  const std::int32_t* text_to_bytes_;
  std::vector<std::uint64_t> seen_;  // a bit per code in codes
  std::int32_t pending_bytes_ = -1;  // the waiting character's code bytes, or -1
  std::uint32_t pending_unit_ = 0;
  std::size_t break_end_ = 0;
};

}  // namespace

ByteBuffer convert_msg_to_po(std::span<const std::uint8_t> msg, const Lookups& lookups,
                             std::string_view generator) {
  const mf::Index index = mf::read_index(msg);
  const std::vector<std::uint32_t> occurrence = occurrences(msg, index.count);
  OutputBuffer out(mf::kMaxWrittenSize, 2 * msg.size() + 64 * std::size_t{index.count} +
                                            po::head_size(generator.size()) +
                                            2 * OutputBuffer::kMaxPiece);
  std::uint8_t* at = po::put_head(out.begin(), generator);
  OutputBuffer scratch(mf::kMaxWrittenSize, 4096);
  MsgidWriter writer(lookups);
  std::vector<PoBytes> po_bytes(lookups.bytes_to_text.size(), PoBytes{{0, 0, 0}, PoBytes::kNotYet});
  const std::int32_t* const bytes_to_text = lookups.bytes_to_text.data();
  // The fast path reads eight bytes at a time up to here; the last bytes go
  // through decode_code, which knows the end of the file.
  const std::uint8_t* const window_end = msg.data() + (msg.size() >= 8 ? msg.size() - 7 : 0);

  for (std::uint32_t i = 0; i < index.count; ++i) {
    const mf::IndexEntry entry = mf::index_entry(msg, i);
    std::size_t pos = mf::message_start(msg, index, entry);
    writer.start();
    std::uint8_t* put = scratch.begin();
    for (;;) {
      // Four codes at a time, laid out from which of eight bytes are lead
      // bytes, as the script text writer reads them; a character written as
      // itself is one lookup and one store of four bytes, of which the
      // next code writes over those past its length.
      const std::uint8_t* p = msg.data() + pos;
      bool ended = false;
      const std::uint8_t* const begin = scratch.begin();
      for (const std::uint8_t* safe = scratch.safe_end(); p < window_end && put < safe;) {
        const std::uint64_t window = mf::load_window(p);
        const mf::FourCodes& layout = mf::kFourCodes[mf::lead_byte_mask(window)];
        for (int k = 0; k < 4; ++k) {
          const unsigned bytes = static_cast<unsigned>(window >> layout.shift[k]) & layout.mask[k];
          PoBytes& written = po_bytes[bytes];
          if (written.length == PoBytes::kNotYet) written = po_bytes_of(bytes_to_text[bytes]);
          if (written.length != 0 && !writer.waiting()) {
            std::memcpy(put, written.bytes, 4);
            put += written.length;
            continue;
          }
          const std::int32_t text = bytes_to_text[bytes];
          if (text == Lookups::kWriteEnd) {
            p += layout.shift[k] / 8 + 1;
            ended = true;
            break;
          }
          put = writer.put(put, begin, bytes, text);
        }
        if (ended) break;
        p += layout.taken;
      }
      pos = static_cast<std::size_t>(p - msg.data());
      if (ended) break;
      const mf::Decoded step = mf::decode_code(msg, pos);
      if (step.code == mf::Decoded::kEnd) break;
      pos = step.next;
      put = scratch.room(put, kCodeRoom);
      const unsigned bytes = mf::bytes_of_code(step.code);
      put = writer.put(put, scratch.begin(), bytes, bytes_to_text[bytes]);
    }
    put = writer.finish(scratch.room(put, kCodeRoom));

    // A last line break ends the string; any before it gives a string per line.
    std::size_t length = static_cast<std::size_t>(put - scratch.begin());
    std::size_t breaks = writer.breaks;
    if (writer.ends_with_break(put, scratch.begin())) {
      length -= po::kLineBreak.size() - 2;
      --breaks;
    }
    at = out.room(at, 1);
    *at++ = '\n';
    if (!writer.codes.empty()) {
      at = po::put_text(out.room(at, po::kCodesComment.size()), po::kCodesComment);
      for (const std::uint32_t code : writer.codes) {
        at = out.room(at, 8);
        *at++ = ' ';
        at = po::put_hex_code(at, code);
      }
      at = out.room(at, 1);
      *at++ = '\n';
    }
    at = po::put_context(out.room(at, po::kContextLineSize), entry.id,
                         occurrence.empty() ? 1 : occurrence[i]);
    at = po::put_text(out.room(at, po::kMsgidMultilineStart.size()),
                      breaks > 0 ? po::kMsgidMultilineStart : po::kMsgidStart);
    for (std::size_t done = 0; done < length;) {
      const std::size_t piece = std::min(length - done, OutputBuffer::kMaxPiece);
      at = out.room(at, piece);
      std::copy_n(scratch.begin() + done, piece, at);
      at += piece;
      done += piece;
    }
    at = po::put_text(out.room(at, po::kEntryEnd.size()), po::kEntryEnd);
  }
  return out.finish(at);
}

}  // namespace kalvo
