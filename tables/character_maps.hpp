// The four character maps between message codes, font characters and script
// text characters, each a flat table over the whole 16-bit range.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kalvo {

struct CharacterMaps {
  static constexpr std::size_t kSize = 0x10000;
  static constexpr std::int32_t kNoCharacter = 0xFFFF;  // unset in code_to_char, font_to_text
  static constexpr std::int32_t kNoCode = -1;           // unset in char_to_code, text_to_font

  std::vector<std::int32_t> code_to_char = std::vector<std::int32_t>(kSize, kNoCharacter);
  std::vector<std::int32_t> char_to_code = std::vector<std::int32_t>(kSize, kNoCode);
  std::vector<std::int32_t> font_to_text = std::vector<std::int32_t>(kSize, kNoCharacter);
  std::vector<std::int32_t> text_to_font = std::vector<std::int32_t>(kSize, kNoCode);

  // Combined lookups, derived once the four maps are final (derive_lookups),
  // so that each conversion does one lookup per code unit.

  // A message code, indexed by its bytes as they lie in the file with the
  // first byte low (message_file::bytes_of_code), to the text unit the
  // script shows for it (0 to 0xFFFF), or how else it is written; entry
  // 0x00FF, the end byte, stands for the end of the message.
  static constexpr std::int32_t kWriteHex = -1;
  static constexpr std::int32_t kWriteLineBreak = -2;
  static constexpr std::int32_t kWriteBrace = -3;  // '{', written doubled
  static constexpr std::int32_t kWriteEnd = -4;
  std::vector<std::int32_t> bytes_to_text;

  // Script text unit to the message bytes of its character, packed by
  // message_file::pack_code_bytes, or what stops a run of plain characters.
  static constexpr std::int32_t kNotInTable = -1;
  static constexpr std::int32_t kNotInFont = -2;
  static constexpr std::int32_t kBodyBrace = -3;
  static constexpr std::int32_t kBodyCarriageReturn = -4;
  std::vector<std::int32_t> text_to_bytes;

  // The message code of a body character u, through text_to_font and
  // char_to_code, or kNotInTable / kNotInFont.
  std::int32_t code_of_text(std::uint32_t u) const;

  void derive_lookups();
};

}  // namespace kalvo
