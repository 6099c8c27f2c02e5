// The gettext PO catalog: UTF-8 lines of entries, each made of comment lines
// ("#." extracted, "#," flags, "#|" previous, "#~" obsolete, "# " free), then
// msgctxt, msgid and msgstr, each a keyword and one or more quoted strings
// (on its line and on the lines after it) that are joined. Every entry of a
// message file has its ID as msgctxt, eight hexadecimal digits, followed by
// "#2", "#3"... where the ID repeats, so that every entry stays unique.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/byte_buffer.hpp"
#include "base/fault.hpp"
#include "formats/hex_digits.hpp"

namespace kalvo::po_file {

// Faults of a catalog; each ends with its own line feed, as the script's do.
inline constexpr std::string_view kNotUtf8Charset = "Charset is not UTF-8\n";
inline constexpr std::string_view kPluralForms = "Plural forms are not supported\n";
inline constexpr std::string_view kBadContext = "Entry without a valid msgctxt\n";
inline constexpr std::string_view kBadEscape = "Invalid escape sequence\n";
inline constexpr std::string_view kBadUtf8 = "Invalid UTF-8 sequence\n";
inline constexpr std::string_view kExpectedString = "Expected quoted string\n";
inline constexpr std::string_view kUnterminatedString = "Unterminated string\n";
inline constexpr std::string_view kUnknownKeyword = "Unknown keyword\n";
inline constexpr std::string_view kExpectedMsgid = "Expected msgid\n";
inline constexpr std::string_view kExpectedMsgstr = "Expected msgstr\n";
inline constexpr std::string_view kNotInOriginal = "No such message in the original\n";

// ---- Written form. Writers store bytes at out and return the position after them.

inline constexpr std::size_t kContextDigits = 8;
inline constexpr char kRepeatMark = '#';

// A catalog may be larger than the other files: the catalog of the largest
// message file, with a "#:" line per entry, fits.
inline constexpr std::size_t kMaxCatalogSize = 0x1FFFFFFF;

// What the header says besides the fixed fields. Every common reader takes
// it as it is: the revision date is filled, and the language is left out
// rather than empty where it is not known.
struct HeadFields {
  std::string_view revision_date;  // "YYYY-MM-DD HH:MM+0000"
  std::string_view language;       // "fr", "pt_BR"; none where empty
  std::string_view generator;
};

// The header entry: an empty msgid whose msgstr holds the catalog's fields.
inline constexpr std::string_view kHeadStart =
    "msgid \"\"\n"
    "msgstr \"\"\n"
    "\"Project-Id-Version: \\n\"\n"
    "\"PO-Revision-Date: ";
inline constexpr std::string_view kHeadTeam =
    "\\n\"\n"
    "\"Last-Translator: \\n\"\n"
    "\"Language-Team: \\n\"\n";
inline constexpr std::string_view kHeadLanguage = "\"Language: ";
inline constexpr std::string_view kHeadFieldEnd = "\\n\"\n";
inline constexpr std::string_view kHeadForm =
    "\"MIME-Version: 1.0\\n\"\n"
    "\"Content-Type: text/plain; charset=UTF-8\\n\"\n"
    "\"Content-Transfer-Encoding: 8bit\\n\"\n"
    "\"X-Generator: ";

// Bytes put_head writes for these fields.
constexpr std::size_t head_size(const HeadFields& fields) {
  return kHeadStart.size() + fields.revision_date.size() + kHeadTeam.size() +
         (fields.language.empty()
              ? 0
              : kHeadLanguage.size() + fields.language.size() + kHeadFieldEnd.size()) +
         kHeadForm.size() + fields.generator.size() + kHeadFieldEnd.size();
}
std::uint8_t* put_head(std::uint8_t* out, const HeadFields& fields);

// The line before an entry's msgctxt that gives the place of its message,
// "#: NAME.msg:N", N its index entry from 1, so that tools that match
// entries by place (CSV, XLIFF, msgcat --sort-by-file) keep each
// translation at its message.
inline constexpr std::string_view kPlaceStart = "#: ";
inline constexpr char kPlaceSeparator = ':';

inline std::uint8_t* put_text(std::uint8_t* out, std::string_view text) {
  for (const char ch : text)
    *out++ = static_cast<std::uint8_t>(ch);
  return out;
}

// The text box a message is shown in, for a catalog's translation platform:
// characters a line and lines (0: not given).
struct TextBox {
  std::size_t line = 0;
  std::size_t lines = 0;
  // Whether the box bounds a whole string: only with both sizes given.
  bool bounds_string() const { return line > 0 && lines > 0; }
};

// The flag line that has a platform check an entry against the box, before
// its msgctxt: "#, max-length:T" (Weblate's flag for the length of the whole
// string, in characters), T the most characters a translation that fits the
// box can hold: line characters on each of lines lines, the line breaks
// between them, and what the HEX codes and "{{" of the written msgid take in
// the string beyond what they take in the box (a translation keeps them).
// A fitting translation is never flagged; one line too long among short ones
// is left to --check. msgid is the written text of the msgid's strings.
inline constexpr std::string_view kFlagsStart = "#, ";
inline constexpr std::string_view kMaxLengthFlag = "max-length:";
inline constexpr std::size_t kBoxFlagsRoom = 48;
std::size_t box_length(TextBox box, std::span<const std::uint8_t> msgid);
std::uint8_t* put_box_flags(std::uint8_t* out, TextBox box, std::span<const std::uint8_t> msgid);

// "{XXXX}" for a code without a character, as the script writes it.
inline std::uint8_t* put_hex_code(std::uint8_t* out, std::uint32_t code) {
  std::uint8_t digits[8];
  put_upper_hex8(digits, code);
  out[0] = '{';
  std::memcpy(out + 1, digits + 4, 4);
  out[5] = '}';
  return out + 6;
}

// The code of the four digits of a HEX code as put_hex_code writes them (its
// '{' before p): a digit's low four bits, and 9 more for a letter.
inline std::uint32_t hex_code_value(const std::uint8_t* p) {
  if constexpr (std::endian::native == std::endian::little) {
    // All four at once: byte k of digits holds digit k's value.
    std::uint32_t word;
    std::memcpy(&word, p, sizeof word);
    const std::uint32_t digits = (word & 0x0F0F0F0F) + 9 * (word >> 6 & 0x01010101);
    const std::uint32_t pairs = (digits & 0x000F000F) << 4 | (digits >> 8 & 0x000F000F);
    return (pairs & 0xFF) << 8 | (pairs >> 16 & 0xFF);
  } else {
    std::uint32_t code = 0;
    for (int k = 0; k < 4; ++k)
      code = code << 4 | ((p[k] & 0x0Fu) + 9 * (p[k] >> 6));
    return code;
  }
}

// The line before an entry's keywords that names the HEX codes its message
// holds, "#. codes to keep:", then " {XXXX}" for each, then the line end.
inline constexpr std::string_view kCodesComment = "#. codes to keep:";

// msgctxt "IIIIIIII" for the first entry of an ID, msgctxt "IIIIIIII#k" for
// its k-th (k from 2), then the line end.
inline constexpr std::size_t kContextLineSize = 32;
inline constexpr std::string_view kContextStart = "msgctxt \"";
// "#k", after the ID of its k-th entry.
std::uint8_t* put_repeat(std::uint8_t* out, std::uint32_t occurrence);
inline std::uint8_t* put_context(std::uint8_t* out, std::uint32_t id, std::uint32_t occurrence) {
  std::memcpy(out, kContextStart.data(), kContextStart.size());
  out += kContextStart.size();
  put_upper_hex8(out, id);
  out += kContextDigits;
  if (occurrence > 1) out = put_repeat(out, occurrence);
  out[0] = '"';
  out[1] = '\n';
  return out + 2;
}

inline constexpr std::string_view kMsgidStart = "msgid \"";
// A message with a line break before its last unit starts its msgid with an
// empty string and gives every line a string of its own, as gettext does.
inline constexpr std::string_view kMsgidMultilineStart = "msgid \"\"\n\"";
inline constexpr std::string_view kEntryEnd = "\"\nmsgstr \"\"\n";

// What a message unit becomes inside a quoted string. Units a string cannot
// show as themselves (controls, a CR or LF that is no line break, lone
// surrogates) are none of these: the writer shows their codes as HEX codes.
inline constexpr std::uint32_t kTab = 0x09;

// Whether unit is written as itself (UTF-8) or by a plain escape.
constexpr bool is_written_unit(std::uint32_t unit) {
  return (unit >= 0x20 && unit != 0x7F && (unit < 0xD800 || unit > 0xDFFF)) || unit == kTab;
}

// A written unit: '"' and '\' escaped, a tab as "\t", any other as UTF-8.
inline std::uint8_t* put_unit(std::uint8_t* out, std::uint32_t unit) {
  if (unit < 0x80) {
    if (unit == '"' || unit == '\\' || unit == kTab) {
      *out++ = '\\';
      *out++ = static_cast<std::uint8_t>(unit == kTab ? 't' : unit);
      return out;
    }
    *out = static_cast<std::uint8_t>(unit);
    return out + 1;
  }
  if (unit < 0x800) {
    out[0] = static_cast<std::uint8_t>(0xC0 | unit >> 6);
    out[1] = static_cast<std::uint8_t>(0x80 | (unit & 0x3F));
    return out + 2;
  }
  out[0] = static_cast<std::uint8_t>(0xE0 | unit >> 12);
  out[1] = static_cast<std::uint8_t>(0x80 | (unit >> 6 & 0x3F));
  out[2] = static_cast<std::uint8_t>(0x80 | (unit & 0x3F));
  return out + 3;
}

// A surrogate pair as the UTF-8 of its character.
inline std::uint8_t* put_pair(std::uint8_t* out, std::uint32_t high, std::uint32_t low) {
  const std::uint32_t ch = 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
  out[0] = static_cast<std::uint8_t>(0xF0 | ch >> 18);
  out[1] = static_cast<std::uint8_t>(0x80 | (ch >> 12 & 0x3F));
  out[2] = static_cast<std::uint8_t>(0x80 | (ch >> 6 & 0x3F));
  out[3] = static_cast<std::uint8_t>(0x80 | (ch & 0x3F));
  return out + 4;
}

// A line break of the message: "\n", the end of the string's line and the
// start of the next string.
inline constexpr std::string_view kLineBreak = "\\n\"\n\"";

// ---- Reading.

// A string of an entry: its quoted strings joined and decoded into the units
// of a script body (UTF-16, a "\n" as CR LF, the script's line break), and
// where each quoted string began, for the place of a fault.
struct Text {
  struct Quoted {
    std::size_t first_unit;  // its first unit in units
    std::size_t start;       // byte offset of its first byte after the quote
    std::size_t line_start;  // byte offset of its line
    int line;
  };
  std::vector<std::uint16_t, UninitializedAllocator<std::uint16_t>> units;
  std::vector<Quoted> quoted;
  int line = 0;  // the keyword's line
  // Whether units were read and passed over without being stored, where the
  // caller needs none of them (Reader::pass_over_ids); the Quoted of such a
  // text count first_unit 0 before the first unit and 1 after it (the
  // strings after the first unit's need not be noted), enough for a fault
  // at its first unit.
  bool skipped = false;
  // The units that the reader wrote as message bytes and let go
  // (Reader::encode_messages): while bytes_end is set, units and the Quoted
  // of the strings after the first are not kept, so that a huge message
  // takes no more memory than a few thousand units; where the writing
  // stops, the reader reads the text again and this is 0. Quoted's
  // first_unit counts them.
  std::size_t dropped = 0;
  bool empty() const { return units.empty() && dropped == 0 && !skipped; }
  // Where the message bytes of the units end, when the reader wrote them
  // (Reader::encode_messages); null where it left them to the caller.
  std::uint8_t* bytes_end = nullptr;
  void clear() {
    units.clear();
    quoted.clear();
    bytes_end = nullptr;
    dropped = 0;
    skipped = false;
  }
};

// The message a msgctxt names: its ID and the occurrence of that ID among
// the messages of its file, 1 for "IIIIIIII", k for "IIIIIIII#k" (a number
// past the largest occurrence a file can hold counts as that largest).
struct ContextKey {
  std::uint32_t id;
  std::uint32_t occurrence;
  std::uint64_t packed() const { return std::uint64_t{id} << 32 | occurrence; }
};

struct Entry {
  bool has_context = false;
  bool fuzzy = false;
  Text context, id, str;
  // The first reference of the entry's first "#:" line ("NAME.msg:N"), as
  // bytes of the catalog; empty without, and where the reader took the entry
  // as the tool writes it (key below), whose msgctxt names its message.
  std::string_view place;
  // The message of the msgctxt, where the reader took the entry as the tool
  // writes it (Reader::read_written_layout), whose msgctxt's units are then
  // not stored; else none, and context_key of the msgctxt's units gives it.
  std::optional<ContextKey> key;
};

// The index entry, from 1, that a reference names in the message file of
// that name ("NAME.msg:N" with N from 1); none for any other reference.
std::optional<std::uint32_t> place_index(std::string_view place, std::string_view file_name);

// Whether '\' and letter are a plain escape: one that gives a unit below
// 0x80 (or a line break) and no fault, as every escape but an octal one.
constexpr bool is_plain_escape(std::uint8_t letter) {
  return letter == 'n' || letter == 't' || letter == 'r' || letter == 'a' || letter == 'b' ||
         letter == 'f' || letter == 'v' || letter == '\\' || letter == '"';
}

// The closing quote of a string whose bytes start at p: the first '"' from
// p where every byte before it belongs to a whole, well-formed UTF-8
// character other than a line feed, a zero byte and '\', or to a plain
// escape; null where anything else, or end, comes first. The reader takes
// such a string without a fault. This portable loop is the definition; a
// vector loop that gives the same may take its place (Reader::pass_over_ids).
const std::uint8_t* scan_plain(const std::uint8_t* p, const std::uint8_t* end);
using PlainScan = const std::uint8_t* (*)(const std::uint8_t* p, const std::uint8_t* end);

// The same over the strings of a msgid written on lines of their own: from
// p, the closing quote of the string there as scan_plain finds it and, for
// as long as that quote is followed by a line feed and a quote, the closing
// quote of the string after it, at most most more strings; gives the last
// closing quote found (none where the first string's is none) and the
// number of further strings taken, whose first bytes go to starts.
struct ScannedLines {
  const std::uint8_t* quote;
  std::size_t lines;
};
using LinesScan = ScannedLines (*)(const std::uint8_t* p, const std::uint8_t* end,
                                   const std::uint8_t** starts, std::size_t most);

// Reads a whole catalog entry by entry, strictly: every fault, whether found
// by the reader or by the encoding of a message, goes to the sink as an error
// at its line and column (characters from 1); the normal sink ends the run
// with "\nline N: message", as a script fault does, and a check's sink keeps
// it, after which the reading stops (StopReading). Obsolete entries ("#~") are passed over; the
// header is given as an entry without context and with an empty msgid.
class Reader {
 public:
  // A UTF-8 byte-order mark, which some tools write, is passed over.
  explicit Reader(std::span<const std::uint8_t> file, FaultSink& sink = throwing_sink())
      : data_(file), sink_(&sink), pos_(after_mark(file)) {}

  // The next entry, into entry (whose buffers are reused); false at the end.
  bool next(Entry& entry);

  // Ends the run with message at unit i of text (i == size: after its last unit).
  [[noreturn]] void fault_at(const Text& text, std::size_t i, std::string_view message) const;

  // Checks the header's charset: UTF-8 or UTF8 (in any letter case), or none given.
  void check_head(const Entry& head) const;

  // From now on, the msgid and msgstr of every entry (msgstr unless the
  // entry is fuzzy) are also written as the bytes of a message body from the
  // entry's output (set_output) while they are read, in the one pass over
  // their bytes, as long as they hold nothing but characters with bytes,
  // line breaks, "{{" and "{XXXX}" in plain ASCII; on anything else the
  // string's bytes_end stays null and the caller encodes its units. char_bytes
  // gives, by unit, the bytes of a character packed for
  // message_file::store_code_bytes (negative without); brace_code is the code
  // of '{' (negative without). msgid and msgstr start at the same output, so
  // an empty msgstr leaves msgid's bytes. Without ids, only msgstr is
  // written (where the original gives the text of an untranslated message).
  // The header's msgstr (no msgctxt, an empty msgid) is never written.
  // The units of a text written whole are not kept (Text::dropped): such a
  // text gives only its bytes, and empty() and faults at its units as before.
  void encode_messages(const std::int32_t* char_bytes, std::int32_t brace_code, bool ids = true) {
    char_bytes_ = char_bytes;
    brace_code_ = brace_code;
    encode_ids_ = ids;
  }
  void set_output(std::uint8_t* out) { output_ = out; }

  // From now on, where encode_messages leaves out the msgid, its strings are
  // only checked as they are read, their units not stored (Text::skipped):
  // through scan, which gives what scan_plain gives, and where it gives
  // none, read as every string is, so that faults are the same.
  // Where lines is given, it takes the strings of a msgid's lines first.
  void pass_over_ids(PlainScan scan, LinesScan lines = nullptr) {
    scan_ = scan;
    lines_scan_ = lines;
  }

  // From now on, while msgids are passed over, an entry laid out as the
  // tool writes it ("#." and "#:" lines, msgctxt "IIIIIIII" or
  // "IIIIIIII#k", msgid, msgstr, then blank lines, every line ending in a
  // line feed alone) is read line by line without the general reading's
  // tests, its key taken from the msgctxt's bytes (Entry::key, the one use
  // of its units and of the "#:" place, which are left out); anything
  // else, met anywhere in the entry, has the entry read again the general
  // way. Either way the message the entry names, its texts, the line
  // count, the position and every fault are the same.
  void read_written_layout(bool on) { written_ = on; }

  // Reading goes on from byte pos, the start of a line, as for one piece of
  // a catalog read in pieces (its lines are then counted from there).
  void start_at(std::size_t pos) { pos_ = pos == 0 ? after_mark(data_) : pos; }
  // The start of the next line to read: after next(), the first line of the
  // entry that follows.
  std::size_t position() const { return pos_; }

 private:
  enum class State { kNone, kContext, kId, kStr };
  // Where the catalog's first line starts: after a UTF-8 byte-order mark, if any.
  static std::size_t after_mark(std::span<const std::uint8_t> file) {
    return file.size() >= 3 && file[0] == 0xEF && file[1] == 0xBB && file[2] == 0xBF ? 3 : 0;
  }
  [[noreturn]] void fault(int line, int column, std::string_view message) const;
  [[noreturn]] void fault_here(std::size_t at, std::string_view message) const;
  // The position after the line end at at (CR LF or LF), or after the
  // file's end; 0 where no line ends at at.
  std::size_t line_after(std::size_t at) const;
  // The strings from at to the line's end; gives the start of the next line.
  // Where skip, their units are passed over (skip_string).
  std::size_t read_strings(std::size_t at, Text& text, bool skip = false);
  // One string from after its opening quote; gives the position after its closing quote.
  std::size_t read_string(std::size_t at, Text& text);
  // The same, the units passed over: a string that scan_ takes is only
  // checked, and with it the strings of the lines after it that scan_ takes
  // (each with its quote first on its line), their lines counted; any
  // other goes to read_string, and its units are then dropped. Gives the
  // position after the last closing quote taken.
  std::size_t skip_string(std::size_t at, Text& text);
  // The units and Quoted of text where some were let go while its bytes
  // were written (Text::dropped): its strings read again, from its first
  // up to the one in hand.
  void read_dropped_again(Text& text);
  // The comment line whose '#' is at at, into entry; pos_ goes to the next line.
  void take_comment(std::size_t at, Entry& entry);
  // The entry from pos_ as read_written_layout reads it; false, with the
  // reader and entry as they were, where it is laid out otherwise.
  bool next_written(Entry& entry);
  static void clear_entry(Entry& entry);
  // The message bytes of unit, which ends at at, to out (null where the
  // reader leaves them to the caller). A "{{" or "{XXXX}" after a '{' is
  // taken whole: its units after the '{' go to units and their number is
  // given, by which the caller moves on in bytes and units alike.
  struct Encoded {
    std::uint8_t* out;
    std::size_t taken;
  };
  Encoded encode_unit(std::uint8_t* out, std::uint32_t unit, std::size_t at,
                      std::uint16_t* units) const;

  std::span<const std::uint8_t> data_;
  FaultSink* sink_;
  std::size_t pos_;             // start of the next line
  std::size_t line_start_ = 0;  // start of the line in hand
  int line_ = 0;                // number of the line in hand
  const std::int32_t* char_bytes_ = nullptr;
  std::int32_t brace_code_ = -1;
  bool encode_ids_ = true;
  std::uint8_t* output_ = nullptr;
  PlainScan scan_ = nullptr;
  LinesScan lines_scan_ = nullptr;
  bool written_ = false;
};

// The ID of a msgctxt: eight hexadecimal digits, then nothing or "#" and a
// number; none for anything else.
std::optional<std::uint32_t> context_id(std::span<const std::uint16_t> units);

// The message a msgctxt names (ContextKey, before Entry).
std::optional<ContextKey> context_key(std::span<const std::uint16_t> units);
// The same from the bytes of a msgctxt string.
std::optional<ContextKey> context_key(std::span<const std::uint8_t> bytes);

// Two entries whose msgctxt names the same message (as two versions of a
// catalog joined by a tool give them) are refused, at the second one's line.
// The normal run ends with "\nline N: Repeated msgctxt, first on line M\n";
// a sink that keeps faults gets the message and the first line as detail.
inline constexpr std::string_view kRepeatedContext = "Repeated msgctxt\n";
inline constexpr std::string_view kFirstOnLine = "first on line ";
[[noreturn]] void refuse_repeated_context(FaultSink& sink, int line, int first_line);

// The lines of the msgctxt of every entry read, by the message they name.
// While the entries name messages of ascending IDs, each once, as a dump
// lists them, their IDs and lines are noted in order, 8 bytes an entry, and
// searched; the entries after the first out of that order go to a table.
class ContextLines {
 public:
  // The line of an earlier entry that names the same message, or 0; else
  // notes line as that of key.
  int repeat_of(ContextKey key, int line);
  // Room for the first count entries in order, taken only as they come.
  void reserve(std::size_t count) { in_order_.reserve(count); }

 private:
  struct Noted {
    std::uint32_t id;
    int line;
  };
  LargeList<Noted> in_order_;
  std::unordered_map<std::uint64_t, int> lines_;
};

}  // namespace kalvo::po_file
