#include "tables/character_maps.hpp"

#include <bit>

#include "formats/message_format.hpp"
#include "formats/script_format.hpp"

namespace kalvo {

namespace {

// A character's code as the bytes it is written with, packed for
// message_file::store_code_bytes.
std::int32_t packed_bytes(std::uint32_t code) {
  std::uint8_t out[2] = {0, 0};
  const auto length = static_cast<std::uint32_t>(message_file::put_code(out, code) - out);
  const std::uint32_t bytes[2] = {out[0], out[1]};
  const std::uint32_t in_memory_order = std::endian::native == std::endian::little
                                            ? bytes[0] | bytes[1] << 8
                                            : bytes[0] << 8 | bytes[1];
  return static_cast<std::int32_t>(length << 16 | in_memory_order);
}

}  // namespace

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
    bytes_to_text[message_file::bytes_of_code(static_cast<std::int32_t>(code))] =
        text == script_text::kOpenBrace ? kWriteBrace : text;
  }
  bytes_to_text[message_file::bytes_of_code(message_file::kNewLineCode)] = kWriteLineBreak;
  bytes_to_text[message_file::kEndByte] = kWriteEnd;

  text_to_bytes.resize(kSize);
  for (std::size_t u = 0; u < kSize; ++u) {
    const std::int32_t code = code_of_text(static_cast<std::uint32_t>(u));
    text_to_bytes[u] = code < 0 ? code : packed_bytes(static_cast<std::uint32_t>(code));
  }
  text_to_bytes[script_text::kOpenBrace] = kBodyBrace;
  text_to_bytes[script_text::kCarriageReturn] = kBodyCarriageReturn;
}

}  // namespace kalvo
