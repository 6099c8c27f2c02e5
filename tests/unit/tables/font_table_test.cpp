#include "tables/conversion_table.hpp"
#include "tables/font_table.hpp"
#include "test_support.hpp"

namespace kalvo::testing {
namespace {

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
  for (std::uint32_t code = 0x100; code < 0x10000; ++code) {
    const std::uint32_t lead = code >> 8;
    if (lead == 0xFA || lead == 0xFB || lead == 0xFC || lead == 0xFE) continue;
    ASSERT_EQ(maps.code_to_char[code], 0xFFFF) << code;
  }
}

TEST(FontTable, LaterSlotWinsAndOneByteCodesWithoutByteFormAreSkipped) {
  FontBuilder font;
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
  font.resize(4000, 0x41);
  CharacterMaps longer;
  build_font_maps(font, longer);
  EXPECT_EQ(longer.char_to_code[0x4141], -1);
  EXPECT_EQ(longer.code_to_char[0xFEFF], 0x04FF);
}

TEST(ConversionTable, AcceptsEntriesRemarksAndLooseLineEnds) {
  const std::u16string accepted[] = {
      u"",
      u"; only a remark\r\n\r\n;another\r\n",
      u"0041=0061 any text 0042=0062\r\n",
      u"0041=0061;remark\r\n",
      u"0041=0061\r",
      u"0041=0061 trailing remark without line end",
      u"0041=0061\r\n\r\n",
  };
  for (const std::u16string& text : accepted) {
    CharacterMaps maps = make_maps(FontBuilder().ascii(), text);
    if (text.find(u"0041") != std::u16string::npos) {
      EXPECT_EQ(maps.font_to_text['A'], 'a');
      EXPECT_EQ(maps.text_to_font['a'], 'A');
      EXPECT_EQ(maps.font_to_text['B'], 'B');  // the rest of the line has no effect
    } else {
      EXPECT_EQ(maps.font_to_text['A'], 'A');
      EXPECT_EQ(maps.text_to_font['A'], 'A');
    }
  }
}

TEST(ConversionTable, ReportsEachFault) {
  struct Case {
    Bytes file;
    const char* message;
  } cases[] = {
      {utf16(u"0041=0061\r\n"), "Table is not UNICODE"},
      {bytes({0xFE, 0xFF, 0, 'A'}), "Table is not UNICODE"},
      {unicode_file(u"0041=0061\n"), "Expexted SPACE/REMARK/CARRIAGE RETURN not found"},
      {unicode_file(u"0041=0061\t"), "Expexted SPACE/REMARK/CARRIAGE RETURN not found"},
      {unicode_file(u"0041=00612"), "Expexted SPACE/REMARK/CARRIAGE RETURN not found"},
      {unicode_file(u"0041 =0061 "), "Expexted EQUAL not found"},
      {unicode_file(u"041=0061 "), "Wrong hexadecimal code"},
      {unicode_file(u"0041=006G "), "Wrong hexadecimal value"},
      {unicode_file(u" 0041=0061 "), "Wrong hexadecimal code"},
      {unicode_file(u"\n"), "Wrong hexadecimal code"},
      {unicode_file(u";remark\n"), "Unexpected LINE FEED found"},
      {unicode_file(u"0041=0061 x\n"), "Unexpected LINE FEED found"},
      {unicode_file(u"\r\r"), "Unexpected CARRIAGE RETURN found"},
      {unicode_file(u"\rx"), "Expected LINE FEED not found"},
      // Data that ends inside an entry fails that position's test.
      {unicode_file(u"00"), "Wrong hexadecimal code"},
      {unicode_file(u"0041"), "Expexted EQUAL not found"},
      {unicode_file(u"0041=006"), "Wrong hexadecimal value"},
      {unicode_file(u"0041=0061"), "Expexted SPACE/REMARK/CARRIAGE RETURN not found"},
  };
  for (const Case& c : cases) {
    CharacterMaps maps;
    build_font_maps(FontBuilder().ascii().file(), maps);
    EXPECT_EQ(failure_of([&] { apply_conversion_table(c.file, maps); }),
              std::string(c.message) + "\n")
        << c.message;
  }
}

TEST(ConversionTable, DigitsByLowByteAndOddLastByteIgnored) {
  // 0x0141 counts as 'A'; mixed case digits.
  CharacterMaps maps = make_maps(FontBuilder().ascii(), u"00\u0141\u0131=00c9 ");
  EXPECT_EQ(maps.font_to_text[0xA1], 0xC9);
  EXPECT_EQ(maps.text_to_font[0xC9], 0xA1);
  Bytes odd = unicode_file(u"0041=0061 ");
  odd.push_back('X');
  CharacterMaps odd_maps;
  build_font_maps(FontBuilder().ascii().file(), odd_maps);
  apply_conversion_table(odd, odd_maps);
  EXPECT_EQ(odd_maps.font_to_text['A'], 'a');
}

TEST(ConversionTable, EntriesApplyInOrderOverTheIdentity) {
  const CharacterMaps maps = make_maps(FontBuilder().ascii(), u"0041=0061\r\n0042=0061\r\n");
  EXPECT_EQ(maps.text_to_font['a'], 'B');
  EXPECT_EQ(maps.font_to_text['A'], 'a');
  EXPECT_EQ(maps.font_to_text['B'], 'a');
  EXPECT_EQ(maps.text_to_font['A'], 'A');  // the identity entry stays
  // 'a' is a font character too, but reads back as 'B': it does not come back as itself.
  EXPECT_EQ(maps.font_to_text['a'], 'a');
  EXPECT_EQ(maps.text_to_font[0xFFFF], 0xFFFF);
  EXPECT_EQ(maps.text_to_font[0x3042], -1);
}

}  // namespace
}  // namespace kalvo::testing
