// Shared parts of the fuzz targets: fixed character maps and the rule that
// every failure must be the tool's own.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "base/failure.hpp"
#include "base/processor.hpp"
#include "convert/lookups.hpp"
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

// The distinct font with every stride-th slot empty (0xFFFF), from slot first on.
inline std::vector<std::uint8_t> font_with_empty_slots(std::size_t first, std::size_t stride) {
  std::vector<std::uint8_t> font = distinct_font();
  for (std::size_t slot = first; slot < kFontSlots; slot += stride)
    font[2 * slot] = font[2 * slot + 1] = 0xFF;
  return font;
}

// The four maps and the conversions' lookups of them.
struct Tables {
  CharacterMaps maps;
  Lookups lookups;
};

// Tables from a font and a table given as bytes (mark included).
inline Tables tables_from(const std::vector<std::uint8_t>& font,
                          const std::vector<std::uint8_t>& table) {
  Tables tables;
  build_font_maps(font, tables.maps);
  apply_conversion_table(table, tables.maps);
  tables.lookups = derive_lookups(tables.maps);
  return tables;
}
inline Tables tables_from(const std::vector<std::uint8_t>& table) {
  return tables_from(distinct_font(), table);
}

// Identity maps: a table with only the mark.
inline const Tables& identity_maps() {
  static const Tables tables = tables_from({0xFF, 0xFE});
  return tables;
}

// Maps with a few entries that move characters around, some of them onto '{' and CR.
inline const Tables& shuffled_maps() {
  static const Tables tables = [] {
    const char16_t text[] =
        u"\uFEFF0041=007B ; A shows as {\r\n0042=000D\r\n0043=0061\r\n00E9=0100\r\n";
    std::vector<std::uint8_t> table;
    for (const char16_t unit : std::u16string_view(text)) {
      table.push_back(static_cast<std::uint8_t>(unit));
      table.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    return tables_from(table);
  }();
  return tables;
}

// The lookups with the fastest loops this processor runs (the portable ones
// where it has no others).
inline Lookups with_fastest_loops(Lookups lookups) {
  lookups.kernel = fastest_kernel(processor_has_avx2());
  lookups.script_avx512 = fastest_script_avx512(lookups.kernel, processor_has_avx512());
  return lookups;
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
