#include "convert/msg_to_po.hpp"

#include <algorithm>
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

// Writes one message as the content of its msgid into a scratch buffer and
// notes the HEX codes it holds. A CR waits for the next unit (a LF after it
// makes a line break, as the script reads it), so does a high surrogate (a low
// one after it makes a character).
class MsgidWriter {
 public:
  MsgidWriter(OutputBuffer& scratch, const Lookups& lookups)
      : scratch_(scratch), text_to_bytes_(lookups.text_to_bytes.data()), seen_(0x10000 / 64) {}

  void start() {
    at = scratch_.begin();
    pending_bytes_ = -1;
    break_end_ = 0;
    breaks = 0;
    for (const std::uint32_t code : codes)
      seen_[code / 64] &= ~(std::uint64_t{1} << code % 64);
    codes.clear();
  }

  // A code, by its bytes (mf::bytes_of_code), and what bytes_to_text gives for it.
  void put(unsigned bytes, std::int32_t text) {
    if (text >= 0x20 && text < 0x7F && text != '"' && text != '\\' && pending_bytes_ < 0) {
      *at++ = static_cast<std::uint8_t>(text);
      return;
    }
    put_other(bytes, text);
  }

  void finish() {
    if (pending_bytes_ >= 0) put_unwritten(static_cast<unsigned>(pending_bytes_), pending_unit_);
    pending_bytes_ = -1;
  }

  // Whether the message ends with a line break, and where a "\n" ends then.
  bool ends_with_break() const {
    return break_end_ != 0 && static_cast<std::size_t>(at - scratch_.begin()) == break_end_;
  }
  std::size_t breaks = 0;

  std::uint8_t* at = nullptr;
  std::vector<std::uint32_t> codes;  // the HEX codes written, each once, in order

 private:
  void put_other(unsigned bytes, std::int32_t text) {
    if (pending_bytes_ >= 0) {
      const auto waiting = static_cast<unsigned>(pending_bytes_);
      pending_bytes_ = -1;
      if (pending_unit_ == kCarriageReturn && text == static_cast<std::int32_t>(kLineFeed))
        return put_line_break();
      if (pending_unit_ != kCarriageReturn && text >= 0 &&
          is_low_surrogate(static_cast<std::uint32_t>(text))) {
        at = po::put_pair(at, pending_unit_, static_cast<std::uint32_t>(text));
        return;
      }
      put_unwritten(waiting, pending_unit_);
    }
    if (text >= 0) {
      const auto unit = static_cast<std::uint32_t>(text);
      if (unit == kCarriageReturn || is_high_surrogate(unit)) {
        pending_bytes_ = static_cast<std::int32_t>(bytes);
        pending_unit_ = unit;
      } else if (po::is_written_unit(unit)) {
        at = po::put_unit(at, unit);
      } else {
        put_unwritten(bytes, unit);
      }
      return;
    }
    if (text == Lookups::kWriteBrace) {
      at = po::put_unit(po::put_unit(at, st::kOpenBrace), st::kOpenBrace);
    } else if (text == Lookups::kWriteLineBreak) {
      put_line_break();
    } else {
      put_hex_of(bytes);
    }
  }

  void put_line_break() {
    at = po::put_text(at, po::kLineBreak);
    break_end_ = static_cast<std::size_t>(at - scratch_.begin());
    ++breaks;
  }

  // A character a string cannot hold: the HEX code of the code the script
  // text would give it back, so that both roads lead to the same message file
  // (where it gives none, the script's road fails, and its own code is shown).
  void put_unwritten(unsigned bytes, std::uint32_t unit) {
    const std::int32_t packed = text_to_bytes_[unit];
    if (packed < 0) return put_hex(static_cast<std::uint32_t>(mf::code_of_bytes(bytes)));
    std::uint8_t stored[2];
    const auto length = static_cast<std::size_t>(mf::store_code_bytes(stored, packed) - stored);
    put_hex(length == 1 ? stored[0] : static_cast<std::uint32_t>(stored[0] << 8 | stored[1]));
  }

  void put_hex_of(unsigned bytes) { put_hex(static_cast<std::uint32_t>(mf::code_of_bytes(bytes))); }

  void put_hex(std::uint32_t code) {
    at = po::put_hex_code(at, code);
    std::uint64_t& word = seen_[code / 64];
    const std::uint64_t bit = std::uint64_t{1} << code % 64;
    if ((word & bit) == 0) codes.push_back(code);
    word |= bit;
  }

  OutputBuffer& scratch_;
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
  MsgidWriter writer(scratch, lookups);
  const std::int32_t* const bytes_to_text = lookups.bytes_to_text.data();
  // The fast path reads eight bytes at a time up to here; the last bytes go
  // through decode_code, which knows the end of the file.
  const std::uint8_t* const window_end = msg.data() + (msg.size() >= 8 ? msg.size() - 7 : 0);

  for (std::uint32_t i = 0; i < index.count; ++i) {
    const mf::IndexEntry entry = mf::index_entry(msg, i);
    std::size_t pos = mf::message_start(msg, index, entry);
    writer.start();
    for (;;) {
      // Four codes at a time, laid out from which of eight bytes are lead
      // bytes, as the script text writer reads them.
      const std::uint8_t* p = msg.data() + pos;
      bool ended = false;
      for (const std::uint8_t* safe = scratch.safe_end(); p < window_end && writer.at < safe;) {
        const std::uint64_t window = mf::load_window(p);
        const mf::FourCodes& layout = mf::kFourCodes[mf::lead_byte_mask(window)];
        for (int k = 0; k < 4; ++k) {
          const unsigned bytes = static_cast<unsigned>(window >> layout.shift[k]) & layout.mask[k];
          const std::int32_t text = bytes_to_text[bytes];
          if (text == Lookups::kWriteEnd) {
            p += layout.shift[k] / 8 + 1;
            ended = true;
            break;
          }
          writer.put(bytes, text);
        }
        if (ended) break;
        p += layout.taken;
      }
      pos = static_cast<std::size_t>(p - msg.data());
      if (ended) break;
      const mf::Decoded step = mf::decode_code(msg, pos);
      if (step.code == mf::Decoded::kEnd) break;
      pos = step.next;
      writer.at = scratch.room(writer.at, kCodeRoom);
      const unsigned bytes = mf::bytes_of_code(step.code);
      writer.put(bytes, bytes_to_text[bytes]);
    }
    writer.at = scratch.room(writer.at, kCodeRoom);
    writer.finish();

    // A last line break ends the string; any before it gives a string per line.
    std::size_t length = static_cast<std::size_t>(writer.at - scratch.begin());
    std::size_t breaks = writer.breaks;
    if (writer.ends_with_break()) {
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
