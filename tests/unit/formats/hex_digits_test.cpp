/*
 * Pins hex digit readings at the edges of the digit ranges, for bytes and UTF-16 units.
 */
#include "formats/hex_digits.hpp"
#include "test_support.hpp"

namespace kalvo::testing {
namespace {

TEST(HexDigits, ValuesAndNonDigits) {
  EXPECT_EQ(hex_digit_value('0'), 0);
  EXPECT_EQ(hex_digit_value('9'), 9);
  EXPECT_EQ(hex_digit_value('A'), 10);
  EXPECT_EQ(hex_digit_value('f'), 15);
  for (const int ch :
       {int{'G'}, int{'g'}, int{'/'}, int{':'}, int{'@'}, int{'`'}, int{' '}, 0, 0xFF})
    EXPECT_EQ(hex_digit_value(static_cast<std::uint8_t>(ch)), 16);
  // Only the low byte counts: 0xFF41 reads as 0x41, 'A', and 0x0130 as 0x30, '0'.
  EXPECT_EQ(hex_digit_value_of_unit(0xFF41), 10);
  EXPECT_EQ(hex_digit_value_of_unit(0x0130), 0);
}

}  // namespace
}  // namespace kalvo::testing
