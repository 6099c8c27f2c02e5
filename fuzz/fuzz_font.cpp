// Arbitrary bytes as the font file, followed by a fixed conversion table.
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kalvo;
  CharacterMaps maps;
  fuzzing::completes([&] {
    build_font_maps({data, size}, maps);
    const char16_t table[] = u"\uFEFF0041=007B\r\n";
    apply_conversion_table({reinterpret_cast<const std::uint8_t*>(table), sizeof table - 2}, maps);
    derive_lookups(maps);
    for (std::size_t code = 0; code < CharacterMaps::kSize; ++code) {
      const std::int32_t ch = maps.code_to_char[code];
      if (ch < 0 || ch > 0xFFFF) std::abort();
    }
  });
  return 0;
}
