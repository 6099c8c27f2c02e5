// Hexadecimal digits as the script text and the conversion table write them.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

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

// Writes the eight upper-case digits of value, most significant first, with
// no branch or lookup: each nibble is spread to a byte of its own, and the
// bytes above 9 get the 7 between '9' and 'A'.
inline void put_upper_hex8(std::uint8_t* out, std::uint32_t value) {
  std::uint64_t x = value;
  x = (x | x << 16) & 0x0000FFFF0000FFFF;
  x = (x | x << 8) & 0x00FF00FF00FF00FF;
  x = (x | x << 4) & 0x0F0F0F0F0F0F0F0F;  // byte k holds nibble k
  const std::uint64_t letters = (x + 0x0606060606060606) >> 4 & 0x0101010101010101;
  x += 0x3030303030303030 + 7 * letters;
  // The most significant nibble goes first in memory.
  if constexpr (std::endian::native == std::endian::little) x = __builtin_bswap64(x);
  std::memcpy(out, &x, sizeof x);
}

}  // namespace kalvo
