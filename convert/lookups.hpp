// The combined lookups that join the character maps with the two file
// formats, derived once per run, so that each conversion does one lookup per
// message code or text unit.
#pragma once

#include <cstdint>
#include <vector>

#include "tables/character_maps.hpp"

namespace kalvo {

struct Lookups {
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
  static constexpr std::int32_t kNotInTable = CharacterMaps::kNotInTable;
  static constexpr std::int32_t kNotInFont = CharacterMaps::kNotInFont;
  static constexpr std::int32_t kBodyBrace = -3;
  static constexpr std::int32_t kBodyCarriageReturn = -4;
  std::vector<std::int32_t> text_to_bytes;

  // The message code of the character '{' (written "{{" in a body), or
  // kNotInTable / kNotInFont.
  std::int32_t brace_code = kNotInTable;
};

// The lookups of four final maps.
Lookups derive_lookups(const CharacterMaps& maps);

}  // namespace kalvo
