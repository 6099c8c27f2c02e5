// Message file to script text.
#pragma once

#include <cstdint>
#include <span>

#include "base/byte_buffer.hpp"
#include "convert/lookups.hpp"

namespace kalvo {

// The script text of a whole message file: the TOTAL line, then per index
// entry, in index order, a blank line, the ID line, the body and "{end}".
// Fails with "Message index out of file", "Message out of file", "Message end
// not found" or "Output file too big".
ByteBuffer convert_msg_to_txt(std::span<const std::uint8_t> msg, const Lookups& lookups);

}  // namespace kalvo
