// Arbitrary bytes as the conversion table file, over a fixed font.
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kalvo;
  static const CharacterMaps font_only = [] {
    CharacterMaps maps;
    build_font_maps(fuzzing::distinct_font(), maps);
    return maps;
  }();
  CharacterMaps maps = font_only;
  fuzzing::completes([&] {
    apply_conversion_table({data, size}, maps);
    derive_lookups(maps);
  });
  return 0;
}
