#include "tables/character_maps.hpp"

#include "formats/message_format.hpp"
#include "formats/script_format.hpp"

namespace kalvo {

std::int32_t CharacterMaps::code_of_text(std::uint32_t u) const {
  const std::int32_t font_char = text_to_font[u];
  if (font_char == kNoCode) return kNotInTable;
  const std::int32_t code = char_to_code[static_cast<std::size_t>(font_char)];
  return code == kNoCode ? kNotInFont : code;
}

void CharacterMaps::derive_lookups() {
  code_to_text.assign(kSize, kWriteHex);
  text_to_code.assign(kSize, kNotInTable);
  for (std::size_t code = 0; code < kSize; ++code) {
    const std::int32_t font_char = code_to_char[code];
    if (font_char != kNoCharacter)
      code_to_text[code] = font_to_text[static_cast<std::size_t>(font_char)];
  }
  code_to_text[message_file::kNewLineCode] = kWriteLineBreak;
  for (std::size_t u = 0; u < kSize; ++u)
    text_to_code[u] = code_of_text(static_cast<std::uint32_t>(u));
  text_to_code[script_text::kOpenBrace] = kBodyBrace;
  text_to_code[script_text::kCarriageReturn] = kBodyCarriageReturn;
}

}  // namespace kalvo
