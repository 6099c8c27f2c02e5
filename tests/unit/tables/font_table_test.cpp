/*
 * Checks how the 1280 slots of a font become two maps, from message code to character and back.
 * The slots form five blocks of 256: one-byte codes first, then the lead bytes FA, FB, FC and FE.
 * The maps need not mirror each other, as a character may sit in several slots or in one whose
 * code cannot be written.
 */
#include "tables/font_table.hpp"
#include "tables/conversion_table.hpp"
#include "test_support.hpp"

namespace kalvo::testing {
namespace {

// Each slot holds its own number, so a character found in the maps tells which slot it came from.
FontBuilder slot_number_font() {
  FontBuilder font;
  for (std::size_t i = 0; i < 1280; ++i)
    font.set(i, static_cast<std::uint16_t>(i));
  return font;
}

TEST(FontTable, SlotsMapToTheirBlockCodes) {
  CharacterMaps maps;
  build_font_maps(slot_number_font().file(), maps);
  const std::pair<std::uint32_t, std::int32_t> code_char[] = {
      {0x0041, 0x0041}, {0x00F9, 0x00F9}, {0xFA00, 0x0100}, {0xFBFF, 0x02FF},
      {0xFC00, 0x0300}, {0xFCFF, 0x03FF}, {0xFE00, 0x0400}, {0xFEFF, 0x04FF}};
  for (const auto& [code, ch] : code_char) {
    EXPECT_EQ(maps.code_to_char[code], ch) << code;
    EXPECT_EQ(maps.char_to_code[static_cast<std::size_t>(ch)], static_cast<std::int32_t>(code))
        << code;
  }
  EXPECT_EQ(maps.code_to_char[0xFF], 0xFF);
  EXPECT_EQ(maps.char_to_code[0xFF], -1);
  // Two-byte codes with any other lead byte, FD among them, must read as 0xFFFF, the mark for no
  // character.
  for (std::uint32_t code = 0x100; code < 0x10000; ++code) {
    const std::uint32_t lead = code >> 8;
    if (lead == 0xFA || lead == 0xFB || lead == 0xFC || lead == 0xFE) continue;
    ASSERT_EQ(maps.code_to_char[code], 0xFFFF) << code;
  }
}

TEST(FontTable, LaterSlotWinsAndOneByteCodesWithoutByteFormAreSkipped) {
  FontBuilder font;
  // Slot 300 is 0x12C, place 0x2C of the second block, hence code FA2C. Slot 250 is 0xFA, a lead
  // byte, so 'q' gets no code.
  font.set(5, 'x').set(300, 'x').set(0x20, ' ').set(255, ' ').set(250, 'q').set(7, 0xFFFF);
  CharacterMaps maps;
  build_font_maps(font.file(), maps);
  EXPECT_EQ(maps.code_to_char[0x05], 'x');
  EXPECT_EQ(maps.code_to_char[0xFA2C], 'x');
  EXPECT_EQ(maps.char_to_code['x'], 0xFA2C);
  // Slot 255 (code 0x00FF) would read back as the end byte: the space keeps slot 0x20.
  EXPECT_EQ(maps.code_to_char[0xFF], ' ');
  EXPECT_EQ(maps.char_to_code[' '], 0x20);
  EXPECT_EQ(maps.char_to_code['q'], -1);
  // The slot holding 0xFFFF reads as empty, yet char_to_code[0xFFFF] takes a code.
  EXPECT_EQ(maps.code_to_char[0x07], 0xFFFF);
  EXPECT_NE(maps.char_to_code[0xFFFF], -1);
}

TEST(FontTable, ShortFontFailsAndExtraBytesAreIgnored) {
  CharacterMaps maps;
  Bytes font = slot_number_font().file();
  EXPECT_EQ(failure_of([&] { build_font_maps(Bytes(font.begin(), font.end() - 1), maps); }),
            "Font table too short\n");
  // Were the added bytes read as slots, they would hold 0x4141, a character no real slot has.
  font.resize(4000, 0x41);
  CharacterMaps longer;
  build_font_maps(font, longer);
  EXPECT_EQ(longer.char_to_code[0x4141], -1);
  EXPECT_EQ(longer.code_to_char[0xFEFF], 0x04FF);
}

}  // namespace
}  // namespace kalvo::testing
