// Message file to script text.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "driver/byte_buffer.hpp"
#include "tables/character_maps.hpp"

namespace kalvo {

// The script text of a whole message file: the TOTAL line, then per index
// entry, in index order, a blank line, the ID line, the body and "{end}".
// Fails with "Message index out of file", "Message out of file", "Message end
// not found" or "Output file too big".
ByteBuffer convert_msg_to_txt(std::span<const std::uint8_t> msg, const CharacterMaps& maps);

// Converts the message file at path into a ".txt" file beside it.
void msg_to_txt(const std::string& path, const CharacterMaps& maps);

}  // namespace kalvo
