// Script text to message file.
#pragma once

#include <cstdint>
#include <span>

#include "base/byte_buffer.hpp"
#include "convert/lookups.hpp"

namespace kalvo {

// The message file of a whole script text: the first N entries, N from the
// TOTAL line, laid out back to back in the order of the text and padded with
// zero bytes to a multiple of 4. A fault ends the run with "\nline N: ...".
ByteBuffer convert_txt_to_msg(std::span<const std::uint8_t> txt, const Lookups& lookups);

}  // namespace kalvo
