// Arbitrary bytes as the conversion table file, over a fixed font. The two
// maps a table sets are copied back from the font's maps after each input,
// into tables kept from input to input.
#include <algorithm>

#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kalvo;
  static const CharacterMaps& font_only = *[] {
    auto* maps = new CharacterMaps;
    build_font_maps(fuzzing::distinct_font(), *maps);
    return maps;
  }();
  static CharacterMaps& maps = *new CharacterMaps(font_only);
  static Lookups& lookups = *new Lookups;
  fuzzing::completes([&] {
    apply_conversion_table({data, size}, maps);
    derive_lookups(maps, lookups);
  });
  std::copy(font_only.font_to_text.begin(), font_only.font_to_text.end(),
            maps.font_to_text.begin());
  std::copy(font_only.text_to_font.begin(), font_only.text_to_font.end(),
            maps.text_to_font.begin());
  return 0;
}
