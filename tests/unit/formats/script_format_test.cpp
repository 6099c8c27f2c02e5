/*
 * Checks the building blocks of the script text against literal UTF-16 strings: the writers that
 * put each fixed form into a buffer, the test for paired line ends, and two readings of codes in
 * braces. The fast reading runs on a reader over a whole text, while the brace reading takes just
 * the units after a '{'. For faulty input the tests also pin how far a reading got, since its
 * caller goes on from there.
 */
#include "formats/script_format.hpp"
#include "test_support.hpp"

namespace kalvo::testing {
namespace {

// Each writer starts at the front of the same buffer and returns the end of what it wrote, so only
// out to end is compared. The head alone carries the byte-order mark; 26 comes out as 0000001A.
TEST(ScriptPieces, WrittenFormsAreUpperCaseFixedWidth) {
  std::uint8_t out[64];
  std::uint8_t* end = script_text::put_head(out, 26);
  EXPECT_EQ(Bytes(out, end), unicode_file(u":0000001A:\r\n"));
  end = script_text::put_entry_head(out, 0x2A);
  EXPECT_EQ(Bytes(out, end), utf16(u"\r\n[0000002A]\r\n"));
  end = script_text::put_hex_code(out, 0xfd05);
  EXPECT_EQ(Bytes(out, end), utf16(u"{FD05}"));
  end = script_text::put_end_mark(out);
  EXPECT_EQ(Bytes(out, end), utf16(u"{end}\r\n"));
}

TEST(ScriptReader, LineEndsPairedOnlyWhereEveryCrHasItsLf) {
  namespace st = script_text;
  const struct {
    std::u16string text;
    bool paired;
  } cases[] = {
      {u"", true},        {u"ab", true},      {u"\r\n", true},       {u"a\r\nb\r\n\r\n", true},
      {u"\r", false},     {u"\n", false},     {u"a\rb\n", false},    {u"\n\r", false},
      {u"\r\r\n", false}, {u"\r\n\n", false}, {u"ab\r\nc\r", false}, {u"\u0D0A\u0A0D", true},
  };
  // The last text holds the units 0x0D0A and 0x0A0D, whose bytes look like CR and LF: whole units
  // must be compared, not bytes.
  for (const auto& c : cases)
    EXPECT_EQ(st::line_ends_paired(utf16(c.text)), c.paired) << c.paired;
  // A long text, to pass the vector loop the compiler makes of it.
  std::u16string lines;
  for (int i = 0; i < 100; ++i)
    lines += u"line\r\n";
  EXPECT_TRUE(st::line_ends_paired(utf16(lines)));
  // A CR put at 0 or 37 stands before a letter; put over the last LF, it leaves CR CR at the end.
  for (const std::size_t at : {std::size_t{0}, std::size_t{37}, lines.size() - 1}) {
    std::u16string broken = lines;
    broken[at] = broken[at] == u'\r' ? u'x' : u'\r';
    EXPECT_FALSE(st::line_ends_paired(utf16(broken))) << at;
  }
}

// The fast reading of a HEX code takes its four digits at once: every unit
// value in every place gives what one digit at a time gives.
TEST(ScriptReader, FastHexCodesAgreeWithDigitByDigit) {
  namespace st = script_text;
  // Only the low byte of a unit decides its digit, so all three high bytes must give the same
  // result.
  for (const unsigned high : {0x00u, 0x01u, 0xFFu}) {
    for (unsigned place = 0; place < 4; ++place) {
      for (unsigned low = 0; low < 256; ++low) {
        std::u16string text = u"{9aF0}";
        text[1 + place] = static_cast<char16_t>(high << 8 | low);
        if (text[1] == u'{') continue;  // "{{", the character '{'
        // The fast reading needs room after the code, so spaces follow it.
        text += std::u16string(16, u' ');
        const Bytes bytes = utf16(text);
        st::Reader reader(bytes);
        const st::Reader::Stop stop = reader.fast_stop();
        const int digit = hex_digit_value(static_cast<std::uint8_t>(low));
        // A value above 15 means no digit. The reader must then stay at 0, so that the code can
        // still be read one unit at a time.
        if (digit > 15) {
          EXPECT_EQ(stop.kind, st::Reader::Stop::kNone) << place << ' ' << low;
          EXPECT_EQ(reader.position(), 0u);
          continue;
        }
        // Place 0 is the highest digit: '3' in place 1 gives a shift of 8 and turns 0x9AF0 into
        // 0x93F0.
        const unsigned shift = 4 * (3 - place);
        const std::uint32_t expected =
            (0x9AF0u & ~(0xFu << shift)) | static_cast<std::uint32_t>(digit) << shift;
        EXPECT_EQ(stop.kind, st::Reader::Stop::kHexCode) << place << ' ' << low;
        EXPECT_EQ(stop.value, expected) << place << ' ' << low;
        EXPECT_EQ(reader.position(), 6u);
      }
    }
  }
}
TEST(ScriptFormat, BraceCodeWithoutEndMark) {
  struct Case {
    std::u16string after;  // the units after a '{'
    bool open_brace;
    std::uint32_t value;
    std::size_t taken;
    std::string_view fault;
  } cases[] = {
      {u"{x", true, 0, 1, {}},
      {u"FD01}x", false, 0xFD01, 5, {}},
      {u"fd01}", false, 0xFD01, 5, {}},
      {u"end}", false, 0, 1, script_text::kWrongHexCode},  // no END MARK in a PO string
      {u"FD0", false, 0, 3, script_text::kWrongHexCode},
      {u"", false, 0, 0, script_text::kWrongHexCode},
      {u"FD01", false, 0, 4, script_text::kExpectedEndHex},
      {u"FD01x", false, 0, 4, script_text::kExpectedEndHex},
  };
  // The count taken leaves out the '{' and, on a fault, the unit at fault: "end}" takes 1, as 'e'
  // is a digit and 'n' is not.
  for (const Case& c : cases) {
    const std::vector<std::uint16_t> units(c.after.begin(), c.after.end());
    const script_text::BraceCode brace = script_text::read_brace_code(units);
    EXPECT_EQ(brace.open_brace, c.open_brace);
    EXPECT_EQ(brace.fault, c.fault);
    EXPECT_EQ(brace.taken, c.taken);
    if (c.fault.empty()) {
      EXPECT_EQ(brace.value, c.value);
    }
  }
}

}  // namespace
}  // namespace kalvo::testing
