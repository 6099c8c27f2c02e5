// The written text of one message code, in a form a loop stores at once.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kalvo {

// The script text of one message code, whole: its bytes, then zero bytes,
// and in the last byte how many of them the code writes (2 for a unit, 4 for
// "{{" or CR LF, 12 for "{XXXX}"; 0 for the end byte and for the one-byte
// codes that cannot occur), so that a loop stores all 16 bytes at once and
// moves on by the length.
struct alignas(16) CodeText {
  static constexpr std::size_t kLength = 15;
  std::uint8_t bytes[16];
};

}  // namespace kalvo
