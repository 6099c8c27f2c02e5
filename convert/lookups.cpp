#include "convert/lookups.hpp"

#include "formats/message_format.hpp"
#include "formats/script_format.hpp"

namespace kalvo {

Lookups derive_lookups(const CharacterMaps& maps) {
  constexpr std::size_t kSize = CharacterMaps::kSize;
  Lookups lookups;
  lookups.bytes_to_text.assign(kSize, Lookups::kWriteHex);
  for (std::size_t code = 0; code < kSize; ++code) {
    const std::int32_t font_char = maps.code_to_char[code];
    // One-byte codes 0xFA to 0xFF are never read: their index belongs to the
    // two-byte codes 0xFA00 to 0xFE00 and to the end byte.
    if (font_char == CharacterMaps::kNoCharacter ||
        !message_file::has_byte_form(static_cast<std::uint32_t>(code)))
      continue;
    const std::int32_t text = maps.font_to_text[static_cast<std::size_t>(font_char)];
    lookups.bytes_to_text[message_file::bytes_of_code(static_cast<std::int32_t>(code))] =
        text == script_text::kOpenBrace ? Lookups::kWriteBrace : text;
  }
  lookups.bytes_to_text[message_file::bytes_of_code(message_file::kNewLineCode)] =
      Lookups::kWriteLineBreak;
  lookups.bytes_to_text[message_file::kEndByte] = Lookups::kWriteEnd;

  lookups.text_to_bytes.resize(kSize);
  for (std::size_t u = 0; u < kSize; ++u) {
    const std::int32_t code = maps.code_of_text(static_cast<std::uint32_t>(u));
    lookups.text_to_bytes[u] =
        code < 0 ? code : message_file::pack_code_bytes(static_cast<std::uint32_t>(code));
  }
  lookups.text_to_bytes[script_text::kOpenBrace] = Lookups::kBodyBrace;
  lookups.text_to_bytes[script_text::kCarriageReturn] = Lookups::kBodyCarriageReturn;
  lookups.brace_code = maps.code_of_text(script_text::kOpenBrace);
  return lookups;
}

}  // namespace kalvo
