/*
 * Checks how a conversion table changes the character maps between font and text. The maps must
 * first be built from a font, which gives the identity; each entry, font code = text code in four
 * hexadecimal digits, then overwrites one place in each direction. Without a sink the first fault
 * ends the reading as a failure; with one, every fault is kept and reading goes on at the next
 * line.
 */
#include "tables/conversion_table.hpp"
#include "tables/font_table.hpp"
#include "test_support.hpp"

namespace kalvo::testing {
namespace {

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
    // A line gives one entry at most, so 0042=0062 later in the line is remark text and 'B' keeps
    // its identity. Texts without an entry must leave the maps as the font made them.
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

// The message depends on the position that fails: a bad digit left of the equal sign is a wrong
// code, one right of it a wrong value. An entry needs a unit after its last digit, so 0041=0061 at
// the very end of the data fails, though a lone CR after it is enough.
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
    // Fresh maps for each case keep an entry applied before one fault from reaching the next case.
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
  // The low bytes of 0x0141 and 0x0131 are 'A' and '1', so the left side reads as 00A1.
  EXPECT_EQ(maps.font_to_text[0xA1], 0xC9);
  EXPECT_EQ(maps.text_to_font[0xC9], 0xA1);
  Bytes odd = unicode_file(u"0041=0061 ");
  // The extra byte is half a unit and must be dropped without a fault.
  odd.push_back('X');
  CharacterMaps odd_maps;
  build_font_maps(FontBuilder().ascii().file(), odd_maps);
  apply_conversion_table(odd, odd_maps);
  EXPECT_EQ(odd_maps.font_to_text['A'], 'a');
}

TEST(ConversionTable, EntriesApplyInOrderOverTheIdentity) {
  const CharacterMaps maps = make_maps(FontBuilder().ascii(), u"0041=0061\r\n0042=0061\r\n");
  // Both entries write the place of 'a' in text_to_font, so the later one wins; in font_to_text
  // they write different places and both stay.
  EXPECT_EQ(maps.text_to_font['a'], 'B');
  EXPECT_EQ(maps.font_to_text['A'], 'a');
  EXPECT_EQ(maps.font_to_text['B'], 'a');
  EXPECT_EQ(maps.text_to_font['A'], 'A');  // the identity entry stays
  // 'a' is a font character too, but reads back as 'B': it does not come back as itself.
  EXPECT_EQ(maps.font_to_text['a'], 'a');
  EXPECT_EQ(maps.text_to_font[0xFFFF], 0xFFFF);
  // -1 marks a text character that has no font character.
  EXPECT_EQ(maps.text_to_font[0x3042], -1);
}
TEST(ConversionTableCheck, ReportsEveryFaultAndAppliesTheGoodEntries) {
  CharacterMaps maps;
  build_font_maps(FontBuilder().ascii().file(), maps);
  Keeper keeper;
  apply_conversion_table(unicode_file(u"0041 =0061\r\n;ok\r\n0042=0062\r\n\r\r\n004G=0063\r\n"
                                      u"0044=0064 x\n0045=0065\r\n"),
                         maps, keeper);
  const std::vector<std::string> expected = {
      "1:5 error Expexted EQUAL not found", "4:2 error Unexpected CARRIAGE RETURN found",
      "5:4 error Wrong hexadecimal code", "6:12 error Unexpected LINE FEED found"};
  EXPECT_EQ(keeper.faults, expected);
  EXPECT_EQ(maps.font_to_text['A'], 'A');  // the broken entry has no effect
  EXPECT_EQ(maps.font_to_text['B'], 'b');
  EXPECT_EQ(maps.font_to_text['D'], 'd');  // applied before the line's fault
  EXPECT_EQ(maps.font_to_text['E'], 'e');  // the line after the LF is read
}

}  // namespace
}  // namespace kalvo::testing
