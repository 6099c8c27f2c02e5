#include "convert/msg_to_po.hpp"

#include <algorithm>
#include <array>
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
#include "convert/po_entry.hpp"
#include "convert/vector_loops.hpp"
#include "formats/message_format.hpp"
#include "formats/message_walk.hpp"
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

// The msgid loop's words of texts (vector_loops::msgid_word), or none where a
// text is too long for a word or holds a zero byte, which ends a msgid there.
using MsgidWords = std::array<std::uint64_t, mf::kCodeSlots>;
bool fill_msgid_words(std::span<const CodeText> texts, MsgidWords& words) {
  for (std::size_t slot = 0; slot < texts.size(); ++slot) {
    const std::uint8_t* const text = texts[slot].bytes;
    const std::size_t length = text[CodeText::kLength];
    if (length > vector_loops::kMsgidWordText || std::memchr(text, 0, length) != nullptr)
      return false;
    words[slot] = vector_loops::msgid_word(text, length);
  }
  static constexpr std::uint8_t kEnd[] = {0};
  words[mf::kEndByte] = vector_loops::msgid_word(kEnd, 1);
  return words[vector_loops::kSilentSlot] == 0;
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
  std::uint8_t* put(std::uint8_t* at, mf::CodeBytes bytes, std::int32_t text) {
    if (waiting_bytes_ >= 0) {
      const auto waiting = static_cast<mf::CodeBytes>(waiting_bytes_);
      waiting_bytes_ = -1;
      if (waiting_unit_ == kCarriageReturn && text == static_cast<std::int32_t>(kLineFeed))
        return po::put_text(at, po::kLineBreak);
      if (waiting_unit_ != kCarriageReturn && text >= 0 &&
          is_low_surrogate(static_cast<std::uint32_t>(text)))
        return po::put_pair(at, waiting_unit_, static_cast<std::uint32_t>(text));
      at = put_unwritten(at, waiting, waiting_unit_);
    }
    if (po_text_waits(text)) {
      waiting_bytes_ = static_cast<std::int32_t>(mf::value(bytes));
      waiting_unit_ = static_cast<std::uint32_t>(text);
      return at;
    }
    const CodeText& code = texts_[mf::value(mf::slot_of(bytes))];
    std::memcpy(at, &code, sizeof code);
    return at + code.bytes[CodeText::kLength];
  }

  // The end of the message.
  std::uint8_t* finish(std::uint8_t* at) {
    if (waiting_bytes_ >= 0)
      at = put_unwritten(at, static_cast<mf::CodeBytes>(waiting_bytes_), waiting_unit_);
    waiting_bytes_ = -1;
    return at;
  }

 private:
  std::uint8_t* put_unwritten(std::uint8_t* at, mf::CodeBytes bytes, std::uint32_t unit) const {
    // A unit that waits is none a string holds as itself.
    return put_code_text<CodeForm::kMsgid>(at, bytes, static_cast<std::int32_t>(unit),
                                           text_to_bytes_);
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

  // Reads text, which is followed by kPadding zero bytes; the vector loop
  // counts the line feeds 32 bytes at a time and stops at the blocks that
  // hold a brace.
  static constexpr std::size_t kPadding = vector_loops::kMarkBlock;
  void read(const std::uint8_t* text, std::size_t length, bool vector) {
    for (const std::uint32_t code : codes)
      seen_[code / 64] &= ~(std::uint64_t{1} << code % 64);
    codes.clear();
    shown_codes.clear();
    std::size_t breaks_read = 0;
    std::size_t skip = 0;  // the second brace of a "{{" marks nothing
    // A '{' opens "{{" or a HEX code.
    const auto brace = [&](std::size_t i) {
      if (i < skip) return;
      if (text[i + 1] == st::kOpenBrace)
        skip = i + 2;
      else
        note(po::hex_code_value(text + i + 1), EntryLines::shown(text + i));
    };
    if (vector) {
      // Up to kChunk blocks at a time, so that the braces' bits take no more room.
      constexpr std::size_t kBlock = vector_loops::kMarkBlock;
      const std::size_t blocks = (length + kBlock - 1) / kBlock;
      for (std::size_t first = 0; first < blocks; first += kChunk) {
        const std::size_t chunk = std::min(blocks - first, kChunk);
        const vector_loops::MsgidMarks marks =
            vector_loops::msgid_shape_avx2(text + first * kBlock, chunk, braces_.data());
        breaks_read += marks.line_feeds;
        if (!marks.braces) continue;
        for (std::size_t block = 0; block < chunk; ++block)
          for (std::uint32_t braces = braces_[block]; braces != 0; braces &= braces - 1)
            brace((first + block) * kBlock + static_cast<std::size_t>(std::countr_zero(braces)));
      }
    } else {
      for (std::size_t base = 0; base < length; base += 8) {
        for (std::uint64_t marks = marks_of(text + base); marks != 0; marks &= marks - 1) {
          const std::size_t i = base + static_cast<std::size_t>(std::countr_zero(marks)) / 8;
          if (text[i] == '\n')
            ++breaks_read;
          else
            brace(i);
        }
      }
    }
    breaks = breaks_read;
  }

  std::vector<std::uint64_t> shown_codes;  // " {XXXX}" of each, for EntryLines
  std::vector<std::uint32_t> codes;
  std::size_t breaks = 0;

 private:
  // The value of the four upper-case hexadecimal digits at p, as the table
  // writes them: a digit's low four bits, and 9 more for a letter.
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

  void note(std::uint32_t code, std::uint64_t shown) {
    std::uint64_t& word = seen_[code / 64];
    const std::uint64_t bit = std::uint64_t{1} << code % 64;
    if ((word & bit) == 0) {
      codes.push_back(code);
      shown_codes.push_back(shown);
    }
    word |= bit;
  }

  static constexpr std::size_t kChunk = 64;
  static_assert(kChunk <= vector_loops::kMostMarkBlocks);
  std::vector<std::uint64_t> seen_;           // a bit per code in codes
  std::array<std::uint32_t, kChunk> braces_;  // of each block of a chunk, for the vector loop
};

// The catalog entries of messages, as an action over the message walk: each
// message's msgid is written to a scratch buffer first, as its comment and
// keyword line depend on what it holds.
class EntryWriter {
 public:
  static constexpr bool kWindow = true;
  static constexpr bool kKernel = true;

  EntryWriter(std::span<const std::uint8_t> msg, const mf::Index& index, std::uint32_t last,
              std::span<const std::uint32_t> occurrence, const Lookups& lookups,
              std::string_view source, po::TextBox box, OutputBuffer& out, std::uint8_t* at)
      : msg_(msg),
        text_area_(index.text_area),
        last_(last),
        occurrence_(occurrence),
        lines_(source, box),
        out_(out),
        at_(at),
        writer_(lookups),
        bytes_to_text_(lookups.bytes_to_text.data()),
        texts_(lookups.po_texts.data()),
        // The vector loop writes every code from the table.
        vector_(lookups.kernel == Kernel::kAvx2 && no_code_waits(lookups.po_texts) &&
                fill_msgid_words(lookups.po_texts, msgid_words_)),
        vector_marks_(lookups.kernel == Kernel::kAvx2),
        // The portable loop takes each code's text from a table by its bytes,
        // as the script's does, filled in as codes are met: every text but the
        // line break's and a HEX code's is a few bytes, and a table by slot
        // would cost each code a branch-free slot computation more. The table
        // starts as zero pages that only the codes met touch.
        short_table_(0x10000 * sizeof(ShortText)) {
    short_texts_ = static_cast<ShortText*>(short_table_.data());
    // A short msgid is read whole with what follows it here.
    std::memset(scratch_.begin(), 0, kScratch);
  }

  std::uint8_t* finish() const { return at_; }
  std::uint8_t* scratch_begin() { return scratch_.begin(); }

  // The catalog's likely size once used bytes of it are written from entry
  // first on: as many bytes per entry as the entries written so far took.
  void forecast_from(std::uint32_t first) {
    first_ = first;
    out_.set_forecast(
        [](const void* writer, std::size_t used) {
          const auto& self = *static_cast<const EntryWriter*>(writer);
          const std::uint64_t done = std::max(self.done_ - self.first_, 1u);
          return static_cast<std::size_t>(used * std::uint64_t{self.last_ - self.first_} / done);
        },
        this);
  }

  void begin(std::uint8_t*& put, std::uint32_t, const mf::IndexEntry&) {
    put = scratch_.begin();
    text_ = 0;
  }

  // The vector loop writes the msgids of up to kBatch back-to-back messages
  // one after the other in the scratch buffer, each ended by a zero byte;
  // the entries of those it finished before the one it stopped in are
  // written here, and that one's by end() as usual. Each text is read
  // kShortMsgid bytes far, within the buffer.
  mf::KernelStep<std::uint8_t*> kernel(const std::uint8_t* p, std::uint8_t* put, std::uint32_t i) {
    if (!vector_) return {p, put, i, false};
    const vector_loops::MessageRun run{msg_, text_area_, i, last_, {}};
    const vector_loops::MsgidsStep step = vector_loops::write_msgids_avx2(
        p, msg_.data() + msg_.size(), put, scratch_.safe_end() - vector_loops::kShortMsgid,
        msgid_words_.data(), run, kBatch);
    // Most of their entries are written by the vector writer in one call,
    // and any it does not write by the general one.
    std::uint8_t* text = scratch_.begin();
    for (std::uint32_t k = i; k < step.entry; ++k) {
      if (!lines_.has_box()) {
        // The buffer may move to make room.
        at_ = out_.room_for(at_, (step.entry - k) * (lines_.room(vector_loops::kShortCodes) +
                                                     vector_loops::kShortMsgid));
        const vector_loops::ShortEntries written = vector_loops::put_short_entries_avx2(
            text, at_, lines_, msg_, k, step.entry,
            occurrence_.empty() ? nullptr : occurrence_.data());
        text += written.taken;
        at_ = written.at;
        k = written.entry;
        if (k == step.entry) break;
      }
      text += put_entry(text, vector_loops::kToZeroByte, k, mf::index_entry(msg_, k)) + 1;
    }
    text_ = static_cast<std::size_t>(text - scratch_.begin());
    // The zero byte after the last text is no part of it.
    return {step.p, step.ended ? step.at - 1 : step.at, step.entry, step.ended};
  }

  // Each code's text is one lookup and one store of 8 bytes, of which the
  // next code writes over those past its length. The window stops at a code
  // the table writes nothing for (the end byte, a code that waits), and while
  // a code waits.
  bool window_ready() const { return !writer_.waiting(); }
  const std::uint8_t* safe_end() { return scratch_.safe_end(); }
  struct Window {
    ShortText* short_texts;
    const CodeText* texts;
    mf::WindowStep code(std::uint8_t*& put, mf::CodeBytes bytes) const {
      ShortText& code = short_texts[mf::value(bytes)];
      if (code.bytes[ShortText::kMade] == 0)
        code = short_text(texts[mf::value(mf::slot_of(bytes))]);
      std::memcpy(put, &code, sizeof code);
      const unsigned length = code.bytes[ShortText::kLength];
      if (length == 0) return mf::WindowStep::kStop;
      put += length;
      return mf::WindowStep::kTaken;
    }
  };
  Window window() const { return {short_texts_, texts_}; }

  // One code by the general rules.
  void code(std::uint8_t*& put, mf::Code code) {
    const mf::CodeBytes bytes = mf::bytes_of(code);
    put = writer_.put(scratch_.room(put, kCodeRoom), bytes, bytes_to_text_[mf::value(bytes)]);
  }

  void end(std::uint8_t*& put, std::uint32_t i, const mf::IndexEntry& entry) {
    put = writer_.finish(scratch_.room(put, kCodeRoom));
    // The shape's reading goes on over zero bytes past the text.
    put = scratch_.room(put, MsgidShape::kPadding);
    std::uint8_t* const text = scratch_.begin() + text_;
    put_entry(text, static_cast<std::size_t>(put - text), i, entry);
  }

 private:
  static constexpr std::size_t kCopyBlock = 32;
  static constexpr std::size_t kReleaseStep = 256 * 1024;
  static constexpr std::uint32_t kBatch = 64;
  static constexpr std::size_t kScratch = 32 * 1024;

  // The entry of message i, whose msgid text is the length bytes at text in
  // the scratch buffer (or the bytes up to a zero byte, where length is
  // kToZeroByte), which has room for kPadding bytes after them (and
  // kShortMsgid bytes from text); gives the text's length.
  std::size_t put_entry(std::uint8_t* text, std::size_t length, std::uint32_t i,
                        const mf::IndexEntry& entry) {
    done_ = i;
    const std::uint32_t occurrence = occurrence_.empty() ? 1 : occurrence_[i];
    // Most msgids are written by the vector loop from one reading.
    if (vector_marks_ && !lines_.has_box() &&
        (length <= vector_loops::kShortMsgid || length == vector_loops::kToZeroByte)) {
      // The buffer may move to make room.
      at_ = out_.room_for(at_, lines_.room(vector_loops::kShortCodes) + vector_loops::kShortMsgid);
      const vector_loops::ShortEntry written = vector_loops::put_short_entry_avx2(
          text, length, at_, lines_, i + 1, entry.id, occurrence);
      length = written.length;
      if (written.end != nullptr) {
        at_ = written.end;
        return length;
      }
    }
    if (length == vector_loops::kToZeroByte)
      length = std::strlen(reinterpret_cast<const char*>(text));
    const std::size_t text_length = length;
    // The shape's reading goes on over zero bytes past the text; what they
    // stand in for (the next message's text) is put back afterwards.
    std::uint8_t after[MsgidShape::kPadding];
    std::memcpy(after, text + length, sizeof after);
    std::memset(text + length, 0, sizeof after);
    shape_.read(text, length, vector_marks_);
    std::memcpy(text + length, after, sizeof after);
    // A last line break ends the string; any before it gives a string per line.
    std::size_t breaks = shape_.breaks;
    // The LF of a last line break is its last byte but one.
    if (breaks > 0 && text[length - 2] == '\n') {
      length -= po::kLineBreak.size() - 2;
      --breaks;
    }
    std::uint8_t* at = out_.room_for(at_, lines_.room(shape_.codes.size()) + length + kCopyBlock);
    at = lines_.put_head(at, {shape_.shown_codes, breaks > 0, i + 1, entry.id, occurrence},
                         {text, length});
    // A long text's pages are given back as it is copied, a quarter MiB at a
    // time, so that a huge message is not held twice; then in blocks, the
    // last of which takes some of the bytes after the text.
    std::size_t done = 0;
    for (; length - done > 2 * kReleaseStep; done += kReleaseStep) {
      std::memcpy(at + done, text + done, kReleaseStep);
      release_pages(text + done, kReleaseStep);
    }
    for (; done < length; done += kCopyBlock)
      std::memcpy(at + done, text + done, kCopyBlock);
    at_ = EntryLines::put_end(at + length);
    return text_length;
  }

  std::span<const std::uint8_t> msg_;
  std::uint64_t text_area_;
  std::uint32_t last_;  // the index entry after the last one written
  std::uint32_t first_ = 0;
  std::uint32_t done_ = 0;  // the entry in hand
  std::span<const std::uint32_t> occurrence_;
  EntryLines lines_;
  OutputBuffer& out_;
  std::uint8_t* at_;
  OutputBuffer scratch_{po::kMaxCatalogSize, kScratch};
  std::size_t text_ = 0;  // where the msgid text of the message in hand starts in scratch_
  WaitingCodes writer_;
  MsgidShape shape_;
  const std::int32_t* bytes_to_text_;
  const CodeText* texts_;
  MsgidWords msgid_words_;  // filled in where the vector loop writes the msgids
  bool vector_;             // the vector loop writes the msgids
  bool vector_marks_;       // the vector loop finds their marks
  ZeroedBlock short_table_;
  ShortText* short_texts_ = nullptr;
};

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
  EntryWriter writer(msg, index, last, occurrence, lookups, source, box, out,
                     head ? po::put_head(out.begin(), *head) : out.begin());
  writer.forecast_from(first);
  mf::walk_messages(msg, index, first, last, writer, writer.scratch_begin());
  return out.finish(writer.finish());
}

}  // namespace

ByteParts convert_msg_to_po_parts(std::span<const std::uint8_t> msg, const Lookups& lookups,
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
      [&](unsigned) -> std::optional<ByteParts> {
        // The pieces are the catalog's parts as they are: nothing is copied.
        ByteParts catalog;
        for (ByteBuffer& piece : written)
          catalog.add(std::move(piece));
        if (catalog.size() > po::kMaxCatalogSize) return std::nullopt;
        return catalog;
      },
      [&] {
        written = {};  // what the pieces wrote goes before the whole is written
        return ByteParts(write_entries(msg, index, occurrence, lookups, 0, index.count,
                                       fields.source, &fields.head, fields.box));
      });
}

ByteBuffer convert_msg_to_po(std::span<const std::uint8_t> msg, const Lookups& lookups,
                             const CatalogFields& fields, Pieces pieces) {
  return convert_msg_to_po_parts(msg, lookups, fields, pieces).joined();
}

}  // namespace kalvo
