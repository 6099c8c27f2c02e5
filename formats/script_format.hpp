// The script text: UTF-16LE lines with CR LF ends, made of a byte-order mark,
// a TOTAL line ":NNNNNNNN:", then per message optional blank and remark (';')
// lines, an ID line "[IIIIIIII]", a body and the END MARK "{end}".
// In a body "{{" stands for '{' and "{XXXX}" for a message code in hexadecimal.
#pragma once

#include <array>
#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "base/failure.hpp"
#include "base/fault.hpp"
#include "formats/hex_digits.hpp"

namespace kalvo::script_text {

inline constexpr std::uint16_t kByteOrderMark = 0xFEFF;
inline constexpr std::uint16_t kCarriageReturn = 0x000D;
inline constexpr std::uint16_t kLineFeed = 0x000A;
inline constexpr std::uint16_t kColon = ':';
inline constexpr std::uint16_t kRemark = ';';
inline constexpr std::uint16_t kStartId = '[';
inline constexpr std::uint16_t kEndId = ']';
inline constexpr std::uint16_t kOpenBrace = '{';
inline constexpr std::uint16_t kCloseBrace = '}';
inline constexpr int kCountDigits = 8;
inline constexpr int kIdDigits = 8;
inline constexpr int kHexCodeDigits = 4;

// Parse error messages; each ends with its own line feed.
inline constexpr std::string_view kExpectedColon = "Expected COLON not found\n";
inline constexpr std::string_view kWrongTotal = "Wrong TOTAL value\n";
inline constexpr std::string_view kExpectedCarriageReturn = "Expected CARRIAGE RETURN not found\n";
inline constexpr std::string_view kExpectedLineFeed = "Expected LINE FEED not found\n";
inline constexpr std::string_view kExpectedStartId = "Expected START ID not found\n";
inline constexpr std::string_view kWrongId = "Wrong ID value\n";
inline constexpr std::string_view kExpectedEndId = "Expected END ID not found\n";
inline constexpr std::string_view kExpectedEndMark = "Expected END MARK not found\n";
inline constexpr std::string_view kWrongHexCode = "Wrong HEX code\n";
inline constexpr std::string_view kExpectedEndHex = "Expected END HEX not found\n";
inline constexpr std::string_view kNotInTable = "Character not found in table\n";
inline constexpr std::string_view kNotInFont = "Character not found in font\n";
inline constexpr std::string_view kUnexpectedEnd = "Unexpected end of file\n";

// ---- Written form. Each writer stores little-endian units at out and returns
// the position after them.

// Units written by the elements that need room: the blank line and ID line of an
// entry, a HEX code (the longest body element), the END MARK and its line end.
inline constexpr std::size_t kEntryHeadUnits = 14;
inline constexpr std::size_t kHexCodeUnits = 6;
inline constexpr std::size_t kEndMarkUnits = 7;
// Fewest units of a message: its ID line "[IIIIIIII]" CR LF and "{end}" CR LF.
inline constexpr std::size_t kFewestEntryUnits = 1 + kIdDigits + 3 + kEndMarkUnits;

inline std::uint8_t* put_unit(std::uint8_t* out, std::uint32_t unit) {
  if constexpr (std::endian::native == std::endian::little) {
    const auto value = static_cast<std::uint16_t>(unit);
    std::memcpy(out, &value, 2);
  } else {
    out[0] = static_cast<std::uint8_t>(unit);
    out[1] = static_cast<std::uint8_t>(unit >> 8);
  }
  return out + 2;
}

inline std::uint8_t* put_line_end(std::uint8_t* out) {
  return put_unit(put_unit(out, kCarriageReturn), kLineFeed);
}

// open, the value as upper-case hexadecimal of fixed width, close.
inline std::uint8_t* put_hex_field(std::uint8_t* out, std::uint16_t open, std::uint32_t value,
                                   int digits, std::uint16_t close) {
  out = put_unit(out, open);
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
    out = put_unit(out, static_cast<std::uint8_t>(upper_hex_digit(value >> shift)));
  return put_unit(out, close);
}

// The byte-order mark and ":NNNNNNNN:" CR LF.
inline std::uint8_t* put_head(std::uint8_t* out, std::uint32_t count) {
  out = put_unit(out, kByteOrderMark);
  return put_line_end(put_hex_field(out, kColon, count, kCountDigits, kColon));
}

// The blank line before every ID line, then "[IIIIIIII]" CR LF.
inline std::uint8_t* put_entry_head(std::uint8_t* out, std::uint32_t id) {
  out = put_line_end(out);
  return put_line_end(put_hex_field(out, kStartId, id, kIdDigits, kEndId));
}

// "{XXXX}" for a code without a character.
inline std::uint8_t* put_hex_code(std::uint8_t* out, std::uint32_t code) {
  return put_hex_field(out, kOpenBrace, code, kHexCodeDigits, kCloseBrace);
}

// "{end}" CR LF.
inline std::uint8_t* put_end_mark(std::uint8_t* out) {
  for (const char ch : std::string_view("{end}"))
    out = put_unit(out, static_cast<std::uint8_t>(ch));
  return put_line_end(out);
}

// ---- What follows a '{' in a body that has no END MARK, such as a message
// of a PO catalog: "{{" is the character '{', anything else the HEX code
// "{XXXX}", by the rules and messages of Reader::after_brace. units are those
// after the '{'; their end counts as a unit that is no digit.
struct BraceCode {
  bool open_brace;         // "{{": the character '{'
  std::uint32_t value;     // the code of a HEX code
  std::size_t taken;       // units taken after the '{'
  std::string_view fault;  // empty, or the message of a malformed HEX code
};

constexpr BraceCode read_brace_code(std::span<const std::uint16_t> units) {
  if (!units.empty() && units[0] == kOpenBrace) return {true, 0, 1, {}};
  constexpr auto digits = static_cast<std::size_t>(kHexCodeDigits);
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < digits; ++i) {
    const int digit = i < units.size() ? hex_digit_value_of_unit(units[i]) : 16;
    if (digit > 15) return {false, 0, i, kWrongHexCode};
    value = value << 4 | static_cast<std::uint32_t>(digit);
  }
  if (units.size() <= digits || units[digits] != kCloseBrace)
    return {false, 0, digits, kExpectedEndHex};
  return {false, value, digits + 1, {}};
}

// ---- Reading. A cursor over the code units of a whole script text that knows
// its line and the column in it; every rule that breaks goes to the sink as a
// fault at that line (the normal sink ends the run with it). A sink that
// keeps faults gets StopReading thrown after each error, and a check resumes
// reading where a message can start.

inline constexpr std::string_view kNotUnicode = "File is not UNICODE";

// Whether every CR of a text is followed by LF and every LF follows a CR, as
// in a script written by an editor that keeps CR LF line ends: then a line
// break in a body can be taken as one more character.
inline bool line_ends_paired(std::span<const std::uint8_t> file) {
  const std::size_t units = file.size() / 2;
  if (units == 0) return true;
  // The units as they lie in memory, compared with CR and LF laid out so: one
  // pass that compilers turn into vector compares.
  constexpr auto in_memory = [](std::uint16_t unit) {
    return std::endian::native == std::endian::little
               ? unit
               : static_cast<std::uint16_t>(unit >> 8 | unit << 8);
  };
  constexpr std::uint16_t cr = in_memory(kCarriageReturn);
  constexpr std::uint16_t lf = in_memory(kLineFeed);
  const std::uint8_t* const p = file.data();
  const auto unit = [p](std::size_t i) {
    std::uint16_t value;
    std::memcpy(&value, p + 2 * i, sizeof value);
    return value;
  };
  // Each compare gives 16 bits, all set or clear, as wide as the units: the
  // vector loop then needs neither widening nor masking.
  const auto all_if = [](bool b) { return static_cast<std::uint16_t>(b ? 0xFFFF : 0); };
  std::uint16_t unpaired =
      static_cast<std::uint16_t>(all_if(unit(0) == lf) | all_if(unit(units - 1) == cr));
  for (std::size_t i = 0; i + 1 < units; ++i)
    unpaired |= static_cast<std::uint16_t>(all_if(unit(i) == cr) ^ all_if(unit(i + 1) == lf));
  return unpaired == 0;
}

class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> file, FaultSink& sink = throwing_sink())
      : data_(file.data()), units_(file.size() / 2), sink_(&sink) {}

  int line() const { return line_; }
  std::size_t position() const { return pos_; }
  // The position of the first unit of the current line.
  std::size_t line_start() const { return line_start_; }
  // The column of unit pos on the current line, in units from 1.
  std::size_t column_of(std::size_t pos) const { return pos - line_start_ + 1; }

  // An error at the last unit taken on this line (where none was, at the next).
  [[noreturn]] void error(std::string_view message) const {
    error_at(pos_ > line_start_ ? pos_ - 1 : pos_, message);
  }
  // An error at unit pos of the current line, with what makes it actionable.
  [[noreturn]] void error_at(std::size_t pos, std::string_view message,
                             std::string detail = {}) const {
    stop_at(*sink_, Fault::error_at(message, line_, column_of(pos), std::move(detail)));
  }

  // The next unit; past the last unit (a last odd byte is none) the text ended too early.
  std::uint32_t peek() const {
    if (pos_ >= units_) error_at(pos_, kUnexpectedEnd);
    return unit_at(pos_);
  }
  std::uint32_t take() {
    const std::uint32_t unit = peek();
    ++pos_;
    return unit;
  }

  // Takes the next unit; it must be expected, else message.
  void expect(std::uint32_t expected, std::string_view message) {
    if (take() != expected) error(message);
  }

  // Takes CR LF: CR else cr_message, LF else "Expected LINE FEED not found".
  // The next line begins.
  void end_line(std::string_view cr_message) {
    expect(kCarriageReturn, cr_message);
    expect(kLineFeed, kExpectedLineFeed);
    next_line();
  }

  // Takes a fixed run of hexadecimal digits, most significant first.
  std::uint32_t digits(int count, std::string_view message) {
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i) {
      const int digit = hex_digit_value_of_unit(take());
      if (digit > 15) error(message);
      value = value << 4 | static_cast<std::uint32_t>(digit);
    }
    return value;
  }

  // The byte-order mark and the TOTAL line; gives N. A missing mark is
  // reported without a line number.
  std::uint32_t head() {
    if (units_ == 0 || unit_at(0) != kByteOrderMark) stop_at(*sink_, Fault::error(kNotUnicode));
    pos_ = 1;
    line_start_ = 1;
    expect(kColon, kExpectedColon);
    const std::uint32_t count = digits(kCountDigits, kWrongTotal);
    expect(kColon, kExpectedColon);
    end_line(kExpectedCarriageReturn);
    return count;
  }

  // Passes blank and remark lines up to an ID line, then reads it; gives the ID.
  std::uint32_t entry_head() {
    pass_lines_before_id();
    return id_line();
  }

  // Passes blank and remark lines up to the '[' of an ID line, which it takes.
  void pass_lines_before_id() {
    for (;;) {
      const std::uint32_t unit = take();
      if (unit == kStartId) break;
      if (unit == kCarriageReturn) {
        expect(kLineFeed, kExpectedLineFeed);
      } else if (unit == kRemark) {
        while (take() != kCarriageReturn) {
        }
        expect(kLineFeed, kExpectedLineFeed);
      } else {
        error(kExpectedStartId);
      }
      next_line();
    }
  }

  // The rest of an ID line after its '['; gives the ID.
  std::uint32_t id_line() {
    const std::uint32_t id = digits(kIdDigits, kWrongId);
    expect(kEndId, kExpectedEndId);
    end_line(kExpectedCarriageReturn);
    return id;
  }

  // What follows a '{' in a body.
  struct Brace {
    enum Kind { kEndMark, kOpenBraceCharacter, kHexCode } kind;
    std::uint32_t value;  // the code of a HEX code
  };

  // Called with the '{' taken. The END MARK is tested first: "{end}" then CR LF
  // (its line ends); "{{" is the character '{'; anything else is "{XXXX}".
  Brace after_brace() {
    assert(pos_ > 0 && unit_at(pos_ - 1) == kOpenBrace);
    const std::size_t start = pos_;
    const std::uint32_t first = take();
    if (first == kOpenBrace) return {Brace::kOpenBraceCharacter, 0};
    if (first == 'e' && take() == 'n' && take() == 'd') {
      expect(kCloseBrace, kExpectedEndMark);
      end_line(kExpectedCarriageReturn);
      return {Brace::kEndMark, 0};
    }
    pos_ = start;
    const std::uint32_t code = digits(kHexCodeDigits, kWrongHexCode);
    expect(kCloseBrace, kExpectedEndHex);
    return {Brace::kHexCode, code};
  }

  // A line break in a body: the CR is taken, LF must follow.
  void body_line_break() {
    assert(pos_ > 0 && unit_at(pos_ - 1) == kCarriageReturn);
    expect(kLineFeed, kExpectedLineFeed);
    next_line();
  }

  // Whether an ID line, "[IIIIIIII]" CR LF, starts at unit pos.
  bool id_line_at(std::size_t pos) const {
    constexpr std::size_t kUnits = 1 + kIdDigits + 3;
    if (pos > units_ || units_ - pos < kUnits || unit_at(pos) != kStartId) return false;
    for (std::size_t i = 1; i <= kIdDigits; ++i)
      if (hex_digit_value_of_unit(unit_at(pos + i)) > 15) return false;
    return unit_at(pos + 1 + kIdDigits) == kEndId &&
           unit_at(pos + 2 + kIdDigits) == kCarriageReturn &&
           unit_at(pos + 3 + kIdDigits) == kLineFeed;
  }

  // ---- Fast readings of the common, well-formed case, where at least
  // kLookahead units are left: each takes what it reads and says so, or
  // takes nothing, and the readings above go on from the same place (and
  // report what is wrong), so that lines, columns and messages stay theirs.
  static constexpr std::size_t kLookahead = 16;
  bool lookahead() const { return pos_ + kLookahead <= units_; }

  // What stops a run of plain units in a body, taken whole with fast_stop.
  struct Stop {
    enum Kind { kNone, kLineBreak, kEndMark, kOpenBraceCharacter, kHexCode } kind;
    std::uint32_t value;  // the code of a HEX code
  };

  // The line break, END MARK with its line end, "{{" or HEX code at the
  // position, with lookahead().
  Stop fast_stop() {
    assert(lookahead());
    const std::uint64_t head = four_units_at(pos_);
    const auto first = static_cast<std::uint32_t>(head & 0xFFFF);
    const auto second = static_cast<std::uint32_t>(head >> 16 & 0xFFFF);
    if (first == kCarriageReturn) {
      if (second != kLineFeed) return {Stop::kNone, 0};
      pos_ += 2;
      next_line();
      return {Stop::kLineBreak, 0};
    }
    if (first != kOpenBrace) return {Stop::kNone, 0};
    if (second == kOpenBrace) {
      pos_ += 2;
      return {Stop::kOpenBraceCharacter, 0};
    }
    if (head == units_of('{', 'e', 'n', 'd')) {
      if ((four_units_at(pos_ + 4) & 0xFFFF'FFFF'FFFF) != units_of('}', kCarriageReturn, kLineFeed))
        return {Stop::kNone, 0};
      pos_ += kEndMarkUnits;
      next_line();
      return {Stop::kEndMark, 0};
    }
    const std::uint64_t value = fast_digits(pos_ + 1, kHexCodeDigits);
    if (value == kNoDigits || unit_at(pos_ + 1 + kHexCodeDigits) != kCloseBrace)
      return {Stop::kNone, 0};
    pos_ += kHexCodeUnits;
    return {Stop::kHexCode, static_cast<std::uint32_t>(value)};
  }

  // Blank lines, then an ID line; gives the ID, or -1 where the rest is not
  // that (the blank lines stay taken), with lookahead().
  std::int64_t fast_entry_head() {
    assert(lookahead());
    while ((four_units_at(pos_) & 0xFFFF'FFFF) == units_of(kCarriageReturn, kLineFeed)) {
      pos_ += 2;
      next_line();
      if (!lookahead()) return -1;
    }
    if (unit_at(pos_) != kStartId) return -1;
    const std::uint64_t id = fast_digits(pos_ + 1, kIdDigits);
    if (id == kNoDigits || (four_units_at(pos_ + 1 + kIdDigits) & 0xFFFF'FFFF'FFFF) !=
                               units_of(kEndId, kCarriageReturn, kLineFeed))
      return -1;
    pos_ += 1 + kIdDigits + 3;
    next_line();
    return static_cast<std::int64_t>(id);
  }

  // The raw bytes and a new position, for loops that take many plain units at once.
  const std::uint8_t* bytes() const { return data_; }
  void seek(std::size_t pos) { pos_ = pos; }
  // Goes on from the start of another line, line number line, as a check
  // does after a fault (it places its reports by position, as editors count
  // lines, not by this count).
  void resume_at(std::size_t pos, int line) {
    pos_ = pos;
    line_start_ = pos;
    line_ = line;
  }

  std::uint32_t unit_at(std::size_t i) const {
    return static_cast<std::uint32_t>(data_[2 * i]) | static_cast<std::uint32_t>(data_[2 * i + 1])
                                                          << 8;
  }
  std::size_t unit_count() const { return units_; }

 private:
  // Up to four units packed as they lie in the file, the first lowest.
  static constexpr std::uint64_t units_of(std::uint64_t a, std::uint64_t b, std::uint64_t c = 0,
                                          std::uint64_t d = 0) {
    return a | b << 16 | c << 32 | d << 48;
  }
  std::uint64_t four_units_at(std::size_t i) const {
    std::uint64_t value;
    std::memcpy(&value, data_ + 2 * i, sizeof value);
    if constexpr (std::endian::native == std::endian::big) value = __builtin_bswap64(value);
    return value;
  }

  // The value of count (at most 8) hexadecimal digits from unit i, or
  // kNoDigits where one is none.
  static constexpr std::uint64_t kNoDigits = std::uint64_t{1} << 32;
  std::uint64_t fast_digits(std::size_t i, int count) const {
    std::uint64_t value = 0;
    int all = 0;
    for (int k = 0; k < count; ++k) {
      const int digit = kHexValues[data_[2 * (i + static_cast<std::size_t>(k))]];
      all |= digit;
      value = value << 4 | static_cast<std::uint64_t>(digit & 0xF);
    }
    return all > 15 ? kNoDigits : value;
  }
  static constexpr auto kHexValues = [] {
    std::array<std::uint8_t, 256> values{};
    for (int ch = 0; ch < 256; ++ch)
      values[static_cast<std::size_t>(ch)] =
          static_cast<std::uint8_t>(hex_digit_value(static_cast<std::uint8_t>(ch)));
    return values;
  }();

  void next_line() {
    ++line_;
    line_start_ = pos_;
  }

  const std::uint8_t* data_;
  std::size_t units_;
  FaultSink* sink_;
  std::size_t pos_ = 0;
  std::size_t line_start_ = 0;
  int line_ = 1;
};

}  // namespace kalvo::script_text
