/*
 * Reads each font slot as a little-endian character and records it both ways, code to character
 * and character to code.
 */
#include "tables/font_table.hpp"

#include <string>

#include "base/failure.hpp"
#include "formats/message_format.hpp"

namespace kalvo {

void build_font_maps(std::span<const std::uint8_t> font, CharacterMaps& maps, FaultSink& sink) {
  if (font.size() < kFontBytes)
    stop_at(sink, Fault::error(kFontTooShort, "the file has " + std::to_string(font.size()) +
                                                  " bytes, 1,280 slots take " +
                                                  std::to_string(kFontBytes)));
  // Ascending order lets the highest slot win: if slots 65 and 300 both hold 0x41,
  // char_to_code[0x41] ends as 0xFA2C.
  for (std::size_t slot = 0; slot < kFontSlots; ++slot) {
    const std::uint32_t code = slot_code(slot);
    const std::int32_t font_char = font[2 * slot] | font[2 * slot + 1] << 8;
    maps.code_to_char[code] = font_char;
    if (message_file::has_byte_form(code))
      maps.char_to_code[static_cast<std::size_t>(font_char)] = static_cast<std::int32_t>(code);
  }
}

}  // namespace kalvo
