#include "convert/msg_to_po.hpp"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "convert/output_buffer.hpp"
#include "convert/pieces.hpp"
#include "convert/vector_loops.hpp"
#include "formats/hex_digits.hpp"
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
// Room one code may take in the msgid: a waiting character's HEX code and the
// whole 16 bytes of its own text.
constexpr std::size_t kCodeRoom = 32;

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

// The slot of a code by its bytes (message_file::bytes_of_code), as
// message_file::code_slot gives it, without a branch: one- and two-byte codes
// mix unpredictably. The second byte (high in bytes) is 0 for a one-byte
// code, so that only the first byte needs choosing: itself, or its lead number.
constexpr unsigned slot_of_bytes(unsigned bytes) {
  const unsigned first = bytes & 0xFF;
  const unsigned is_lead = first - mf::kFirstLeadByte < mf::kEndByte - mf::kFirstLeadByte;
  const unsigned lead_part = (first - (mf::kFirstLeadByte - 1)) << 8;
  return (first ^ ((first ^ lead_part) & (0 - is_lead))) | bytes >> 8;
}
constexpr bool slots_agree() {
  for (unsigned first = 0; first < 0x100; ++first)
    for (unsigned second = 0;
         second < (mf::is_lead_byte(static_cast<std::uint8_t>(first)) ? 0x100u : 1u); ++second)
      if (slot_of_bytes(first | second << 8) !=
          mf::code_slot(static_cast<std::uint8_t>(first), static_cast<std::uint8_t>(second)))
        return false;
  return true;
}
static_assert(slots_agree());

// A code's text in eight bytes: its bytes (at most six), a mark that the
// entry is made, and its length.
struct ShortText {
  static constexpr std::size_t kMade = 6;
  static constexpr std::size_t kLength = 7;
  std::uint8_t bytes[8];
};

// The longest texts: a HEX code and the line break.
static_assert(st::kHexCodeDigits + 2 <= ShortText::kMade &&
              po::kLineBreak.size() <= ShortText::kMade);

ShortText short_text(const CodeText& code) {
  ShortText entry{};
  const std::uint8_t length = code.bytes[CodeText::kLength];
  std::memcpy(entry.bytes, code.bytes, ShortText::kMade);
  entry.bytes[ShortText::kMade] = 1;
  entry.bytes[ShortText::kLength] = length;
  return entry;
}

// Whether no code waits, so that the table writes every message whole.
bool no_code_waits(std::span<const CodeText> texts) {
  for (std::size_t slot = 0; slot < texts.size(); ++slot)
    if (texts[slot].bytes[CodeText::kLength] == 0 &&
        (slot < mf::kFirstLeadByte || slot > mf::kEndByte))
      return false;
  return true;
}

// Writes the codes of a message that the table cannot: a CR waits for the
// next code (a LF after it makes a line break, as the script reads it), so
// does a high surrogate (a low one after it makes a character); each code
// after them is written here too.
class WaitingCodes {
 public:
  WaitingCodes(const Lookups& lookups)
      : texts_(lookups.po_texts.data()), text_to_bytes_(lookups.text_to_bytes.data()) {}

  bool waiting() const { return waiting_bytes_ >= 0; }

  // A code by its bytes, and what bytes_to_text gives for it; at has room
  // for kCodeRoom bytes.
  std::uint8_t* put(std::uint8_t* at, unsigned bytes, std::int32_t text) {
    if (waiting_bytes_ >= 0) {
      const auto waiting = static_cast<unsigned>(waiting_bytes_);
      waiting_bytes_ = -1;
      if (waiting_unit_ == kCarriageReturn && text == static_cast<std::int32_t>(kLineFeed))
        return po::put_text(at, po::kLineBreak);
      if (waiting_unit_ != kCarriageReturn && text >= 0 &&
          is_low_surrogate(static_cast<std::uint32_t>(text)))
        return po::put_pair(at, waiting_unit_, static_cast<std::uint32_t>(text));
      at = put_unwritten(at, waiting, waiting_unit_);
    }
    if (po_text_waits(text)) {
      waiting_bytes_ = static_cast<std::int32_t>(bytes);
      waiting_unit_ = static_cast<std::uint32_t>(text);
      return at;
    }
    const CodeText& code = texts_[slot_of_bytes(bytes)];
    std::memcpy(at, &code, sizeof code);
    return at + code.bytes[CodeText::kLength];
  }

  // The end of the message.
  std::uint8_t* finish(std::uint8_t* at) {
    if (waiting_bytes_ >= 0)
      at = put_unwritten(at, static_cast<unsigned>(waiting_bytes_), waiting_unit_);
    waiting_bytes_ = -1;
    return at;
  }

 private:
  std::uint8_t* put_unwritten(std::uint8_t* at, unsigned bytes, std::uint32_t unit) const {
    return po::put_hex_code(at, po_shown_code(bytes, unit, text_to_bytes_));
  }

  const CodeText* texts_;
  const std::int32_t* text_to_bytes_;
  std::int32_t waiting_bytes_ = -1;  // the waiting code's bytes, or -1
  std::uint32_t waiting_unit_ = 0;
};

// What the comment and the keyword line of a msgid need from its text: the
// HEX codes it shows, each once, in order, and its line breaks. A '{' in the
// text opens "{{" or a HEX code, and a line feed byte ends a line break: no
// other text holds either byte (a LF unit that is no line break is shown by
// a HEX code).
class MsgidShape {
 public:
  MsgidShape() : seen_(0x10000 / 64) {}

  // Reads text, which may be read 8 bytes past its end.
  void read(const std::uint8_t* text, std::size_t length) {
    for (const std::uint32_t code : codes)
      seen_[code / 64] &= ~(std::uint64_t{1} << code % 64);
    codes.clear();
    breaks = 0;
    last_break_end = 0;
    std::size_t skip = 0;  // the second brace of a "{{" marks nothing
    for (std::size_t base = 0; base < length; base += 8) {
      for (std::uint64_t marks = marks_of(text + base); marks != 0; marks &= marks - 1) {
        const std::size_t i = base + static_cast<std::size_t>(std::countr_zero(marks)) / 8;
        if (i >= length) break;
        if (i < skip) continue;
        if (text[i] == '\n') {
          ++breaks;
          // The line break's last byte, the quote that opens the next string, follows the LF.
          last_break_end = i + 2;
        } else if (text[i + 1] == st::kOpenBrace) {
          skip = i + 2;
        } else {
          std::uint32_t code = 0;
          for (std::size_t k = 1; k <= st::kHexCodeDigits; ++k)
            code = code << 4 | static_cast<std::uint32_t>(hex_digit_value(text[i + k]));
          note(code);
        }
      }
    }
  }

  std::vector<std::uint32_t> codes;
  std::size_t breaks = 0;
  std::size_t last_break_end = 0;  // after the last line break; 0 without

 private:
  // Of the eight bytes at p, the top bit of each that is a '{' or a LF. A
  // byte is zero exactly when adding 0x7F to its low seven bits leaves its
  // top bit clear and its own top bit is clear too; no carry crosses bytes.
  static std::uint64_t marks_of(const std::uint8_t* p) {
    constexpr std::uint64_t kOnes = 0x0101010101010101;
    constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7F;
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    auto zero_bytes = [](std::uint64_t x) { return ~(((x & kLow7) + kLow7) | x | kLow7); };
    return zero_bytes(word ^ (kOnes * st::kOpenBrace)) | zero_bytes(word ^ (kOnes * '\n'));
  }

  void note(std::uint32_t code) {
    std::uint64_t& word = seen_[code / 64];
    const std::uint64_t bit = std::uint64_t{1} << code % 64;
    if ((word & bit) == 0) codes.push_back(code);
    word |= bit;
  }

  std::vector<std::uint64_t> seen_;  // a bit per code in codes
};

// The decimal digits of value.
std::uint8_t* put_decimal(std::uint8_t* out, std::uint32_t value) {
  char digits[10];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0);
  while (n > 0)
    *out++ = static_cast<std::uint8_t>(digits[--n]);
  return out;
}

// The catalog text of index entries first to last (not included), after the
// header where it is given.
ByteBuffer write_entries(std::span<const std::uint8_t> msg, const mf::Index& index,
                         std::span<const std::uint32_t> occurrence, const Lookups& lookups,
                         std::uint32_t first, std::uint32_t last, std::string_view source,
                         const po::HeadFields* head, po::TextBox box) {
  // The expected size: the file's bytes in the entries' share.
  const std::size_t share =
      index.count == 0 ? msg.size() : msg.size() / index.count * (last - first) + 1;
  OutputBuffer out(po::kMaxCatalogSize,
                   2 * share + (64 + source.size()) * std::size_t{last - first} +
                       (head ? po::head_size(*head) : 0) + 2 * OutputBuffer::kMaxRoom);
  std::uint8_t* at = head ? po::put_head(out.begin(), *head) : out.begin();
  OutputBuffer scratch(po::kMaxCatalogSize, 4096);
  WaitingCodes writer(lookups);
  MsgidShape shape;
  const std::int32_t* const bytes_to_text = lookups.bytes_to_text.data();
  const CodeText* const texts = lookups.po_texts.data();
  // The portable loop takes each code's text from a table by its bytes, as
  // the script's does, filled in as codes are met: every text but the
  // line break's and a HEX code's is a few bytes, and a table by slot would
  // cost each code a branch-free slot computation more. The table starts as
  // zero pages that only the codes met touch.
  const std::unique_ptr<ShortText, decltype(&std::free)> short_table(
      static_cast<ShortText*>(std::calloc(0x10000, sizeof(ShortText))), &std::free);
  if (short_table == nullptr) throw std::bad_alloc();
  ShortText* const short_texts = short_table.get();
  // The vector loop writes every code from the table.
  const bool vector = lookups.kernel == Kernel::kAvx2 && no_code_waits(lookups.po_texts);
  // The fast path reads eight bytes at a time up to here; the last bytes go
  // through decode_code, which knows the end of the file.
  const std::uint8_t* const window_end = msg.data() + (msg.size() >= 8 ? msg.size() - 7 : 0);

  for (std::uint32_t i = first; i < last; ++i) {
    const mf::IndexEntry entry = mf::index_entry(msg, i);
    const std::uint8_t* p = msg.data() + mf::message_start(msg, index, entry);
    std::uint8_t* put = scratch.begin();
    bool ended = false;
    if (vector) {
      const vector_loops::MessageStep step = vector_loops::write_message_avx2(
          p, msg.data() + msg.size(), put, scratch.safe_end(), texts);
      p = step.p;
      put = step.at;
      ended = step.ended;
    }
    while (!ended) {
      // Four codes at a time, laid out from which of eight bytes are lead
      // bytes, as the script text writer reads them; each code's text is one
      // lookup and one store of 8 bytes, of which the next code writes over
      // those past its length. The loop stops at a code the table writes
      // nothing for (the end byte, a code that waits).
      if (!writer.waiting()) {
        for (const std::uint8_t* safe = scratch.safe_end(); p < window_end && put < safe;) {
          const std::uint64_t window = mf::load_window(p);
          const mf::FourCodes& layout = mf::kFourCodes[mf::lead_byte_mask(window)];
          int k = 0;
          for (; k < 4; ++k) {
            const unsigned bytes =
                static_cast<unsigned>(window >> layout.shift[k]) & layout.mask[k];
            ShortText& code = short_texts[bytes];
            if (code.bytes[ShortText::kMade] == 0) code = short_text(texts[slot_of_bytes(bytes)]);
            std::memcpy(put, &code, sizeof code);
            const unsigned length = code.bytes[ShortText::kLength];
            if (length == 0) break;
            put += length;
          }
          if (k < 4) {
            p += layout.shift[k] / 8;
            break;
          }
          p += layout.taken;
        }
      }
      // One code by the general rules.
      const mf::Decoded step = mf::decode_code(msg, static_cast<std::size_t>(p - msg.data()));
      p = msg.data() + step.next;
      if (step.code == mf::Decoded::kEnd) break;
      const unsigned bytes = mf::bytes_of_code(step.code);
      put = writer.put(scratch.room(put, kCodeRoom), bytes, bytes_to_text[bytes]);
    }
    put = writer.finish(scratch.room(put, kCodeRoom));

    // A last line break ends the string; any before it gives a string per line.
    std::size_t length = static_cast<std::size_t>(put - scratch.begin());
    shape.read(scratch.begin(), length);
    std::size_t breaks = shape.breaks;
    if (breaks > 0 && shape.last_break_end == length) {
      length -= po::kLineBreak.size() - 2;
      --breaks;
    }
    at = out.room(at, 1);
    *at++ = '\n';
    if (!shape.codes.empty()) {
      at = po::put_text(out.room(at, po::kCodesComment.size()), po::kCodesComment);
      for (const std::uint32_t code : shape.codes) {
        at = out.room(at, 8);
        *at++ = ' ';
        at = po::put_hex_code(at, code);
      }
      at = out.room(at, 1);
      *at++ = '\n';
    }
    if (!source.empty()) {
      at = po::put_text(out.room(at, po::kPlaceStart.size()), po::kPlaceStart);
      for (std::size_t done = 0; done < source.size();) {
        const std::size_t step = std::min(source.size() - done, OutputBuffer::kMaxRoom);
        at = po::put_text(out.room(at, step), source.substr(done, step));
        done += step;
      }
      at = out.room(at, 12);
      *at++ = static_cast<std::uint8_t>(po::kPlaceSeparator);
      at = put_decimal(at, i + 1);
      *at++ = '\n';
    }
    if (box.bounds_string())
      at = po::put_box_flags(out.room(at, po::kBoxFlagsRoom), box, {scratch.begin(), length});
    at = po::put_context(out.room(at, po::kContextLineSize), entry.id,
                         occurrence.empty() ? 1 : occurrence[i]);
    at = po::put_text(out.room(at, po::kMsgidMultilineStart.size()),
                      breaks > 0 ? po::kMsgidMultilineStart : po::kMsgidStart);
    for (std::size_t done = 0; done < length;) {
      const std::size_t step = std::min(length - done, OutputBuffer::kMaxRoom);
      at = out.room(at, step);
      std::memcpy(at, scratch.begin() + done, step);
      at += step;
      done += step;
    }
    at = po::put_text(out.room(at, po::kEntryEnd.size()), po::kEntryEnd);
  }
  return out.finish(at);
}

}  // namespace

ByteBuffer convert_msg_to_po(std::span<const std::uint8_t> msg, const Lookups& lookups,
                             const CatalogFields& fields, Pieces pieces) {
  const mf::Index index = mf::read_index(msg);
  const std::vector<std::uint32_t> occurrence = occurrences(msg, index.count);
  // The pieces are cut between index entries; the first writes the header.
  std::vector<ByteBuffer> written;
  unsigned count = 0;
  const auto bound = [&](unsigned k) {
    return static_cast<std::uint32_t>(std::uint64_t{index.count} * k / count);
  };
  return convert_in_pieces(
      msg.size(), pieces,
      [&](unsigned wanted) {
        count = std::min(wanted, std::max(index.count, 1u));
        written.resize(count);
        return count;
      },
      [&](unsigned k) {
        written[k] = write_entries(msg, index, occurrence, lookups, bound(k), bound(k + 1),
                                   fields.source, k == 0 ? &fields.head : nullptr, fields.box);
      },
      [&](unsigned) -> std::optional<ByteBuffer> {
        std::size_t size = 0;
        for (const ByteBuffer& piece : written)
          size += piece.size();
        if (size > po::kMaxCatalogSize) return std::nullopt;
        ByteBuffer out(size);
        std::uint8_t* at = out.data();
        for (const ByteBuffer& piece : written) {
          std::memcpy(at, piece.data(), piece.size());
          at += piece.size();
        }
        return out;
      },
      [&] {
        written = {};  // what the pieces wrote goes before the whole is written
        return write_entries(msg, index, occurrence, lookups, 0, index.count, fields.source,
                             &fields.head, fields.box);
      });
}

}  // namespace kalvo
