#include "tables/conversion_table.hpp"

#include <cstddef>
#include <string_view>

#include "base/failure.hpp"
#include "formats/hex_digits.hpp"
#include "formats/text_hints.hpp"
#include "tables/font_table.hpp"

namespace kalvo {
namespace {

namespace hints = text_hints;

constexpr std::uint32_t kCarriageReturn = 0x000D;
constexpr std::uint32_t kLineFeed = 0x000A;
constexpr std::uint32_t kRemark = ';';
constexpr std::uint32_t kEqual = '=';
constexpr std::uint32_t kSpace = ' ';
constexpr std::uint32_t kPastEnd = 0x10000;  // no unit has this value
constexpr std::size_t kEntryUnits = 10;      // "ffff=tttt" and the unit after it

// The table's messages.
constexpr std::string_view kNotUnicode = "Table is not UNICODE";
constexpr std::string_view kUnexpectedCarriageReturn = "Unexpected CARRIAGE RETURN found";
constexpr std::string_view kExpectedLineFeed = "Expected LINE FEED not found";
constexpr std::string_view kUnexpectedLineFeed = "Unexpected LINE FEED found";
constexpr std::string_view kWrongFontCharacter = "Wrong hexadecimal code";
constexpr std::string_view kExpectedEqual = "Expexted EQUAL not found";
constexpr std::string_view kWrongTextCharacter = "Wrong hexadecimal value";
constexpr std::string_view kExpectedEntryEnd = "Expexted SPACE/REMARK/CARRIAGE RETURN not found";

// The units of the table from the one after the mark on; a last odd byte is none.
class TableUnits {
 public:
  explicit TableUnits(std::span<const std::uint8_t> table)
      : data_(table.data()), count_(table.size() / 2) {}
  std::size_t count() const { return count_; }
  // A position past the end reads as kPastEnd, which fails every test of an entry.
  std::uint32_t operator[](std::size_t i) const {
    if (i >= count_) return kPastEnd;
    return static_cast<std::uint32_t>(data_[2 * i]) | static_cast<std::uint32_t>(data_[2 * i + 1])
                                                          << 8;
  }

 private:
  const std::uint8_t* data_;
  std::size_t count_;
};

// What a report shows for the unit that breaks a rule.
std::string found(std::uint32_t unit) {
  if (unit == kPastEnd) return "found the end of the file";
  return "found " + hints::describe_unit(unit);
}

// The parse of one table: where it is, and where its faults go. Lines are
// counted as editors count them, each LF ending one.
class TableParse {
 public:
  TableParse(std::span<const std::uint8_t> table, CharacterMaps& maps, FaultSink& sink)
      : table_(table), units_(table), maps_(maps), sink_(sink) {}

  void run() {
    if (units_[0] != 0xFEFF) {
      stop_at(sink_, Fault::error(kNotUnicode, hints::encoding_detail(table_)));
    }
    enum class State { kLineStart, kAfterCarriageReturn, kRestOfLine } state = State::kLineStart;
    for (std::size_t pos = 1; pos < units_.count();) {
      const std::uint32_t unit = units_[pos];
      std::string_view fault;
      switch (state) {
        case State::kLineStart:
          if (unit == kRemark) {
            state = State::kRestOfLine;
          } else if (unit == kCarriageReturn) {
            state = State::kAfterCarriageReturn;
          } else if (apply_entry(pos)) {
            // The unit after the entry is read again: a CR ends the line, a
            // space or ';' starts the ignored rest.
            pos += kEntryUnits - 1;
            state = State::kRestOfLine;
            continue;
          } else {
            if (!resume(pos)) return;
            state = State::kLineStart;
            continue;
          }
          break;
        case State::kAfterCarriageReturn:
          if (unit == kLineFeed) {
            state = State::kLineStart;
            line_start_ = pos + 1;
            ++line_;
          } else {
            fault = unit == kCarriageReturn ? kUnexpectedCarriageReturn : kExpectedLineFeed;
          }
          break;
        case State::kRestOfLine:
          if (unit == kCarriageReturn)
            state = State::kAfterCarriageReturn;
          else if (unit == kLineFeed)
            fault = kUnexpectedLineFeed;
          break;
      }
      if (!fault.empty()) {
        report(pos, fault, line_end_detail(fault));
        if (!resume(pos)) return;
        state = State::kLineStart;
        continue;
      }
      ++pos;
    }
  }

 private:
  std::uint32_t entry_number(std::size_t at, std::string_view message, std::string_view what) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      const std::uint32_t unit = units_[at + i];
      const int digit = unit == kPastEnd ? 16 : hex_digit_value_of_unit(unit);
      if (digit > 15) {
        report(at + i, message,
               found(unit) + " where the four hexadecimal digits of the " + std::string(what) +
                   " must be: an entry reads ffff=tttt");
        return kPastEnd;
      }
      value = value << 4 | static_cast<std::uint32_t>(digit);
    }
    return value;
  }

  // Reads "ffff=tttt" and checks the unit after it, at positions start to
  // start + 9, and applies it; gives false after a fault.
  bool apply_entry(std::size_t start) {
    const std::uint32_t font_char = entry_number(start, kWrongFontCharacter, "font character");
    if (font_char == kPastEnd) return false;
    if (units_[start + 4] != kEqual) {
      report(start + 4, kExpectedEqual,
             found(units_[start + 4]) + " where '=' must follow the font character");
      return false;
    }
    const std::uint32_t text_char = entry_number(start + 5, kWrongTextCharacter, "text character");
    if (text_char == kPastEnd) return false;
    const std::uint32_t after = units_[start + 9];
    if (after != kSpace && after != kRemark && after != kCarriageReturn) {
      std::string detail =
          found(after) + " where a space, ';' or the line end must follow the entry";
      if (after == kLineFeed) detail = line_end_detail(kExpectedEntryEnd);
      report(start + 9, kExpectedEntryEnd, std::move(detail));
      return false;
    }
    maps_.font_to_text[font_char] = static_cast<std::int32_t>(text_char);
    maps_.text_to_font[text_char] = static_cast<std::int32_t>(font_char);
    return true;
  }

  std::string line_end_detail(std::string_view fault) {
    const std::string_view throughout = hints::line_ends_detail(line_ends());
    if (!throughout.empty()) return std::string(throughout);
    if (fault == kUnexpectedCarriageReturn) return "two CRs in a row: a line must end with CR LF";
    if (fault == kExpectedLineFeed) return "a CR without LF: a line must end with CR LF";
    return "this line ends with LF alone: save the table with Windows CR LF line ends";
  }

  hints::LineEnds line_ends() {
    if (!line_ends_known_) {
      line_ends_ = hints::line_ends_of(table_);
      line_ends_known_ = true;
    }
    return line_ends_;
  }

  void report(std::size_t pos, std::string_view message, std::string detail) {
    sink_.take(Fault::error(message, line_, pos - line_start_ + 1, std::move(detail)));
  }

  // After a fault the parse goes on at the start of the next line, unless
  // every line of the table ends wrongly; gives whether it goes on, and pos
  // at the next line.
  bool resume(std::size_t& pos) {
    if (line_ends() != hints::LineEnds::kCrLf) return false;
    while (pos < units_.count() && units_[pos] != kLineFeed)
      ++pos;
    if (pos >= units_.count()) return false;
    ++pos;
    ++line_;
    line_start_ = pos;
    return true;
  }

  std::span<const std::uint8_t> table_;
  TableUnits units_;
  CharacterMaps& maps_;
  FaultSink& sink_;
  int line_ = 1;
  std::size_t line_start_ = 1;
  bool line_ends_known_ = false;
  hints::LineEnds line_ends_ = hints::LineEnds::kCrLf;
};

// Every font character stands for itself. Only the font's slots hold
// characters; every other code holds kNoCharacter, which stands for itself too.
void map_font_characters_to_themselves(CharacterMaps& maps) {
  const auto stand_for_itself = [&maps](std::int32_t font_char) {
    maps.font_to_text[static_cast<std::size_t>(font_char)] = font_char;
    maps.text_to_font[static_cast<std::size_t>(font_char)] = font_char;
  };
  for (std::size_t slot = 0; slot < kFontSlots; ++slot)
    stand_for_itself(maps.code_to_char[slot_code(slot)]);
  stand_for_itself(CharacterMaps::kNoCharacter);
}

}  // namespace

void apply_conversion_table(std::span<const std::uint8_t> table, CharacterMaps& maps,
                            FaultSink& sink) {
  map_font_characters_to_themselves(maps);
  try {
    TableParse(table, maps, sink).run();
  } catch (const StopReading&) {
    // The table has no mark: the sink holds the fault, and no entry is read.
  }
}

}  // namespace kalvo
