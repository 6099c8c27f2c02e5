// Arbitrary bytes as the font file, followed by a fixed conversion table.
// The maps are built in one set of tables kept from input to input, and only
// what an input set is put back afterwards, so that an input costs what its
// font changes and not the clearing of every table.
#include "formats/message_format.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kalvo;
  static CharacterMaps& maps = *new CharacterMaps;
  static Lookups& lookups = *new Lookups;
  static const char16_t table[] = u"\uFEFF0041=007B\r\n";
  const bool built = fuzzing::completes([&] {
    build_font_maps({data, size}, maps);
    apply_conversion_table({reinterpret_cast<const std::uint8_t*>(table), sizeof table - 2}, maps);
    derive_lookups(maps, lookups);
  });
  for (std::size_t slot = 0; slot < kFontSlots; ++slot) {
    const std::uint32_t code = slot_code(slot);
    const std::int32_t ch = maps.code_to_char[code];
    if (ch < 0 || ch > 0xFFFF) std::abort();
    // A character that reads back is found again from its text.
    const std::int32_t text = maps.font_to_text[static_cast<std::size_t>(ch)];
    if (built && ch != CharacterMaps::kNoCharacter && message_file::has_byte_form(code) &&
        text != '{' && text != '\r' && lookups.text_to_bytes[static_cast<std::size_t>(text)] < 0)
      std::abort();
  }
  // Back to empty maps.
  for (std::size_t slot = 0; slot < kFontSlots; ++slot) {
    const std::uint32_t code = slot_code(slot);
    const auto at = static_cast<std::size_t>(maps.code_to_char[code]);
    maps.char_to_code[at] = CharacterMaps::kNoCode;
    maps.font_to_text[at] = CharacterMaps::kNoCharacter;
    maps.text_to_font[at] = CharacterMaps::kNoCode;
    maps.code_to_char[code] = CharacterMaps::kNoCharacter;
  }
  // The table's entry and the character that no slot holds.
  maps.font_to_text[0x41] = maps.font_to_text[0xFFFF] = CharacterMaps::kNoCharacter;
  maps.text_to_font[0x7B] = maps.text_to_font[0xFFFF] = CharacterMaps::kNoCode;
  return 0;
}
