// The four character maps between message codes, font characters and script
// text characters, each a flat table over the whole 16-bit range.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/table_memory.hpp"

namespace kalvo {

struct CharacterMaps {
  static constexpr std::size_t kSize = 0x10000;
  static constexpr std::int32_t kNoCharacter = 0xFFFF;  // unset in code_to_char, font_to_text
  static constexpr std::int32_t kNoCode = -1;           // unset in char_to_code, text_to_font

  TableList<std::int32_t> code_to_char = TableList<std::int32_t>(kSize, kNoCharacter);
  TableList<std::int32_t> char_to_code = TableList<std::int32_t>(kSize, kNoCode);
  TableList<std::int32_t> font_to_text = TableList<std::int32_t>(kSize, kNoCharacter);
  TableList<std::int32_t> text_to_font = TableList<std::int32_t>(kSize, kNoCode);

  // What code_of_text gives for a character the maps lack.
  static constexpr std::int32_t kNotInTable = -1;  // not in the table's map
  static constexpr std::int32_t kNotInFont = -2;   // mapped, but to no font character

  // The message code of a body character u, through text_to_font and
  // char_to_code, or kNotInTable / kNotInFont.
  std::int32_t code_of_text(std::uint32_t u) const {
    const std::int32_t font_char = text_to_font[u];
    if (font_char == kNoCode) return kNotInTable;
    const std::int32_t code = char_to_code[static_cast<std::size_t>(font_char)];
    return code == kNoCode ? kNotInFont : code;
  }
};

}  // namespace kalvo
