// Script text to message file.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "driver/byte_buffer.hpp"
#include "tables/character_maps.hpp"

namespace kalvo {

// The message file of a whole script text: the first N entries, N from the
// TOTAL line, laid out back to back in the order of the text and padded with
// zero bytes to a multiple of 4. A fault ends the run with "\nline N: ...".
ByteBuffer convert_txt_to_msg(std::span<const std::uint8_t> txt, const CharacterMaps& maps);

// Converts the script text at path into a ".new" file beside it.
void txt_to_msg(const std::string& path, const CharacterMaps& maps);

}  // namespace kalvo
