// Hexadecimal digits as the script text and the conversion table write them.
#pragma once

#include <cstdint>

namespace kalvo {

// The value 0 to 15 of one hexadecimal digit ('0'-'9', 'A'-'F', 'a'-'f'), 16
// for any other byte. Parsers of UTF-16 text pass only the low byte of a code
// unit, so 0x0141 reads as 'A' too.
constexpr int hex_digit_value(std::uint8_t ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  return 16;
}

// The digit value of a UTF-16 code unit, judged by its low byte alone.
constexpr int hex_digit_value_of_unit(std::uint32_t unit) {
  return hex_digit_value(static_cast<std::uint8_t>(unit & 0xFF));
}

// Upper-case digit for a value 0 to 15.
constexpr char upper_hex_digit(unsigned value) {
  return "0123456789ABCDEF"[value & 0xF];
}

}  // namespace kalvo
