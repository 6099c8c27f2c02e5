#include "tables/conversion_table.hpp"

#include <cstddef>

#include "base/console.hpp"
#include "base/failure.hpp"
#include "base/file_services.hpp"
#include "formats/hex_digits.hpp"
#include "tables/font_table.hpp"

namespace kalvo {
namespace {

constexpr std::uint32_t kCarriageReturn = 0x000D;
constexpr std::uint32_t kLineFeed = 0x000A;
constexpr std::uint32_t kRemark = ';';
constexpr std::uint32_t kEqual = '=';
constexpr std::uint32_t kSpace = ' ';
constexpr std::uint32_t kPastEnd = 0x10000;  // no unit has this value
constexpr std::size_t kEntryUnits = 10;      // "ffff=tttt" and the unit after it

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

std::uint32_t entry_number(const TableUnits& units, std::size_t at, const char* message) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    const std::uint32_t unit = units[at + i];
    const int digit = unit == kPastEnd ? 16 : hex_digit_value_of_unit(unit);
    if (digit > 15) fail(message);
    value = value << 4 | static_cast<std::uint32_t>(digit);
  }
  return value;
}

// Reads "ffff=tttt" and checks the unit after it, at positions start to start + 9.
void apply_entry(const TableUnits& units, std::size_t start, CharacterMaps& maps) {
  const std::uint32_t font_char = entry_number(units, start, "Wrong hexadecimal code");
  if (units[start + 4] != kEqual) fail("Expexted EQUAL not found");
  const std::uint32_t text_char = entry_number(units, start + 5, "Wrong hexadecimal value");
  const std::uint32_t after = units[start + 9];
  if (after != kSpace && after != kRemark && after != kCarriageReturn)
    fail("Expexted SPACE/REMARK/CARRIAGE RETURN not found");
  maps.font_to_text[font_char] = static_cast<std::int32_t>(text_char);
  maps.text_to_font[text_char] = static_cast<std::int32_t>(font_char);
}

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

void apply_conversion_table(std::span<const std::uint8_t> table, CharacterMaps& maps) {
  map_font_characters_to_themselves(maps);

  const TableUnits units(table);
  if (units[0] != 0xFEFF) fail("Table is not UNICODE");

  enum class State { kLineStart, kAfterCarriageReturn, kRestOfLine } state = State::kLineStart;
  for (std::size_t pos = 1; pos < units.count();) {
    const std::uint32_t unit = units[pos];
    switch (state) {
      case State::kLineStart:
        if (unit == kRemark) {
          state = State::kRestOfLine;
        } else if (unit == kCarriageReturn) {
          state = State::kAfterCarriageReturn;
        } else {
          apply_entry(units, pos, maps);
          // The unit after the entry is read again: a CR ends the line, a
          // space or ';' starts the ignored rest.
          pos += kEntryUnits - 1;
          state = State::kRestOfLine;
          continue;
        }
        break;
      case State::kAfterCarriageReturn:
        if (unit == kLineFeed)
          state = State::kLineStart;
        else if (unit == kCarriageReturn)
          fail("Unexpected CARRIAGE RETURN found");
        else
          fail("Expected LINE FEED not found");
        break;
      case State::kRestOfLine:
        if (unit == kCarriageReturn)
          state = State::kAfterCarriageReturn;
        else if (unit == kLineFeed)
          fail("Unexpected LINE FEED found");
        break;
    }
    ++pos;
  }
}

CharacterMaps load_tables(const std::string& font_path, const std::string& table_path) {
  CharacterMaps maps;
  load_font(font_path, maps);
  say_progress("reading table", table_path);
  apply_conversion_table(load_file(table_path), maps);
  return maps;
}

}  // namespace kalvo
