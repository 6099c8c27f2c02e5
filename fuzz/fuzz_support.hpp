// Shared pieces of the fuzz targets: fixed character maps and the rule that
// every failure must be the tool's own.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "driver/failure.hpp"
#include "tables/character_maps.hpp"
#include "tables/conversion_table.hpp"
#include "tables/font_table.hpp"

namespace kalvo::fuzzing {

// A font of 1,280 distinct characters: slot i holds i, but slot 13 (a CR
// would break a script line) holds U+3000. No slot holds 0xFFFF.
inline std::vector<std::uint8_t> distinct_font() {
  std::vector<std::uint8_t> font;
  for (std::uint32_t slot = 0; slot < kFontSlots; ++slot) {
    const std::uint32_t ch = slot == 13 ? 0x3000 : slot;
    font.push_back(static_cast<std::uint8_t>(ch));
    font.push_back(static_cast<std::uint8_t>(ch >> 8));
  }
  return font;
}

// Maps from distinct_font() and a table given as bytes (mark included).
inline CharacterMaps maps_from(const std::vector<std::uint8_t>& table) {
  CharacterMaps maps;
  build_font_maps(distinct_font(), maps);
  apply_conversion_table(table, maps);
  maps.derive_lookups();
  return maps;
}

// Identity maps: a table with only the mark.
inline const CharacterMaps& identity_maps() {
  static const CharacterMaps maps = maps_from({0xFF, 0xFE});
  return maps;
}

// Maps with a few entries that move characters around, some of them onto '{' and CR.
inline const CharacterMaps& shuffled_maps() {
  static const CharacterMaps maps = [] {
    const char16_t text[] =
        u"\uFEFF0041=007B ; A shows as {\r\n0042=000D\r\n0043=0061\r\n00E9=0100\r\n";
    std::vector<std::uint8_t> table;
    for (const char16_t unit : std::u16string_view(text)) {
      table.push_back(static_cast<std::uint8_t>(unit));
      table.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    return maps_from(table);
  }();
  return maps;
}

// Runs action; a Failure must carry a message, anything else escapes to the
// fuzzer as a finding. Gives whether the action completed.
inline bool completes(const std::function<void()>& action) {
  try {
    action();
    return true;
  } catch (const Failure& failure) {
    if (failure.console_text().empty()) {
      std::fputs("a failure without a message\n", stderr);
      std::abort();
    }
    return false;
  }
}

}  // namespace kalvo::fuzzing
