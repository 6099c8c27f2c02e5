/*
 * Flattens the chained maps into two direct tables, byte form to text and text to byte form. Both
 * are snapshots, so derive_lookups must run again after any map changes.
 */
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
  bytes_to_text.assign(kSize, kWriteHex);
  for (std::size_t code = 0; code < kSize; ++code) {
    const std::int32_t font_char = code_to_char[code];
    // One-byte codes 0xFA to 0xFF are never read: their index belongs to the
    // two-byte codes 0xFA00 to 0xFE00 and to the end byte.
    if (font_char == kNoCharacter || !message_file::has_byte_form(static_cast<std::uint32_t>(code)))
      continue;
    const std::int32_t text = font_to_text[static_cast<std::size_t>(font_char)];
    // An open brace gets its own marker, so a character shown as '{' stays distinct from plain
    // text.
    bytes_to_text[message_file::bytes_of_code(static_cast<std::int32_t>(code))] =
        text == script_text::kOpenBrace ? kWriteBrace : text;
  }
  // Written after the loop, so these two entries hold whatever the font maps there.
  bytes_to_text[message_file::bytes_of_code(message_file::kNewLineCode)] = kWriteLineBreak;
  bytes_to_text[message_file::kEndByte] = kWriteEnd;

  text_to_bytes.resize(kSize);
  for (std::size_t u = 0; u < kSize; ++u) {
    const std::int32_t code = code_of_text(static_cast<std::uint32_t>(u));
    // Negative results pass through unpacked, keeping kNotInTable and kNotInFont apart.
    text_to_bytes[u] =
        code < 0 ? code : message_file::pack_code_bytes(static_cast<std::uint32_t>(code));
  }
  // These replace the looked-up values, even where the maps give the character a code.
  text_to_bytes[script_text::kOpenBrace] = kBodyBrace;
  text_to_bytes[script_text::kCarriageReturn] = kBodyCarriageReturn;
}

}  // namespace kalvo
