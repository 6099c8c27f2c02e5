// The font file: 1,280 little-endian 16-bit slots, each the font character
// drawn for one message code. Slots 0-255 are the one-byte codes 0x00-0xFF;
// the four blocks after them are the two-byte codes with lead bytes FA, FB,
// FC and FE (FD is the control block: FD00 is the line break).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "base/fault.hpp"
#include "tables/character_maps.hpp"

namespace kalvo {

inline constexpr std::size_t kFontSlots = 1280;
inline constexpr std::size_t kFontBytes = 2 * kFontSlots;
inline constexpr std::string_view kFontTooShort = "Font table too short";

// The lead byte of each block of 256 slots (0 for the one-byte codes).
inline constexpr std::uint32_t kSlotLeadBytes[] = {0x00, 0xFA, 0xFB, 0xFC, 0xFE};

// The message code of font slot 0 to 1,279.
constexpr std::uint32_t slot_code(std::size_t slot) {
  return kSlotLeadBytes[slot / 256] << 8 | static_cast<std::uint32_t>(slot % 256);
}

// Fills code_to_char and char_to_code from a font file's bytes. Reports
// "Font table too short" below 2,560 bytes; bytes after the slots are ignored.
// Where several slots hold a character, char_to_code takes the highest slot,
// but never one of slots 250-255: their one-byte codes 0xFA-0xFF would read
// back as a lead byte or the end byte.
void build_font_maps(std::span<const std::uint8_t> font, CharacterMaps& maps,
                     FaultSink& sink = throwing_sink());

}  // namespace kalvo
