#include "convert/txt_to_msg.hpp"
#include "test_support.hpp"

namespace kalvo::testing {
namespace {

TEST(TxtToMsg, BuildsTheMessageFile) {
  const std::u16string one = u":00000001:\r\n\r\n[0000002A]\r\n";
  struct Case {
    const char* name;
    std::u16string txt;
    Bytes msg;
  } cases[] = {
      {"no messages, the rest unread", u":00000000:\r\ngarbage{",
       message_file({}, bytes({0xFF, 0, 0, 0}))},
      {"empty message", one + u"{end}\r\n", message_file({{0x2A, 0}}, bytes({0xFF, 0, 0, 0}))},
      // A HEX code of a one-byte code (0000 to 00F9) is that one byte, so
      // that a code without a character comes back as it was.
      {"body elements",
       one + u"A\r\nB{FD05}{fd05}{0041}{00F9}{00FA}{0000}{1234}{e0ab}あé{{{{end}}\r\n{end}\r\n",
       message_file({{0x2A, 0}},
                    bytes({'A',  0xFD, 0,    'B',  0xFD, 5,    0xFD, 5,    0x41, 0xF9, 0,
                           0xFA, 0,    0x12, 0x34, 0xE0, 0xAB, 0xFA, 0,    0x80, '{',  '{',
                           'e',  'n',  'd',  '}',  '}',  0xFD, 0,    0xFF, 0,    0}))},
      {"back to back, remarks and blank lines",
       u":00000002:\r\n;note\r\n\r\n[00000001]\r\nAB{end}\r\n;x\ny\r\n[00000001]\r\nC{end}\r\n",
       message_file({{1, 0}, {1, 3}}, bytes({'A', 'B', 0xFF, 'C', 0xFF, 0, 0, 0}))},
      {"entries past TOTAL are never read", one + u"{end}\r\n[bad\r\r",
       message_file({{0x2A, 0}}, bytes({0xFF, 0, 0, 0}))},
      {"lower-case digits", u":00000001:\r\n[0000002a]\r\n{end}\r\n",
       message_file({{0x2A, 0}}, bytes({0xFF, 0, 0, 0}))},
      {"digits judged by their low byte", u":00000001:\r\n[0000002\u0141]\r\n{\u0146D05}{end}\r\n",
       message_file({{0x2A, 0}}, bytes({0xFD, 5, 0xFF, 0}))},
      {"the highest ID", u":00000001:\r\n[FFFFFFFF]\r\n{end}\r\n",
       message_file({{0xFFFFFFFF, 0}}, bytes({0xFF, 0, 0, 0}))},
  };
  // Text after the last entry is never read: with it there, every piece is
  // read by the fast readings (which need some units ahead), without it the
  // last ones by the general readings; both give the same bytes.
  const std::u16string unread(32, u';');
  for (const Case& c : cases) {
    EXPECT_EQ(convert_txt_to_msg(unicode_file(c.txt), demo_maps()), c.msg) << c.name;
    EXPECT_EQ(convert_txt_to_msg(unicode_file(c.txt + unread), demo_maps()), c.msg) << c.name;
  }
  // A last odd byte is no code unit.
  Bytes odd = unicode_file(one + u"{end}\r\n");
  odd.push_back(0x41);
  EXPECT_EQ(convert_txt_to_msg(odd, demo_maps()),
            message_file({{0x2A, 0}}, bytes({0xFF, 0, 0, 0})));
}

TEST(TxtToMsg, ReportsFaultsWithTheirLine) {
  const std::u16string head = u":00000001:\r\n\r\n[0000002A]\r\n";
  const Lookups not_in_font =
      make_lookups(FontBuilder().ascii(), u"0100=00E9\r\n");  // 0x0100 is no font character
  struct Case {
    std::u16string txt;
    std::string expected;
    const Lookups* maps = nullptr;
  } cases[] = {
      {u"00000001:\r\n", "\nline 1: Expected COLON not found\n"},
      {u":0000000G:\r\n", "\nline 1: Wrong TOTAL value\n"},
      {u":00000001;\r\n", "\nline 1: Expected COLON not found\n"},
      {u":00000001:X\r\n", "\nline 1: Expected CARRIAGE RETURN not found\n"},
      {u":00000001:\rX", "\nline 1: Expected LINE FEED not found\n"},
      {u":00000001:\r\n\r\nX", "\nline 3: Expected START ID not found\n"},
      {u":00000001:\r\n\rX", "\nline 2: Expected LINE FEED not found\n"},
      {u":00000001:\r\n;a\nb\rX", "\nline 2: Expected LINE FEED not found\n"},
      {u":00000001:\r\n\r\n[0000002G]\r\n", "\nline 3: Wrong ID value\n"},
      {u":00000001:\r\n\r\n[0000002A}\r\n", "\nline 3: Expected END ID not found\n"},
      {u":00000001:\r\n\r\n[0000002A] \r\n", "\nline 3: Expected CARRIAGE RETURN not found\n"},
      {head + u"\u3000{end}\r\n", "\nline 4: Character not found in table\n"},
      {head + u"ab\r\n\r\né{end}\r\n", "\nline 6: Character not found in font\n", &not_in_font},
      {head + u"{end} \r\n", "\nline 4: Expected CARRIAGE RETURN not found\n"},
      {head + u"{end\r\n", "\nline 4: Expected END MARK not found\n"},
      {head + u"{END}\r\n", "\nline 4: Wrong HEX code\n"},
      {head + u"{en}\r\n", "\nline 4: Wrong HEX code\n"},
      {head + u"{12345\r\n", "\nline 4: Expected END HEX not found\n"},
      {head + u"x\rx{end}\r\n", "\nline 4: Expected LINE FEED not found\n"},
      // The text ends too early.
      {u":00000001:\r\n", "\nline 2: Unexpected end of file\n"},
      {u":000000", "\nline 1: Unexpected end of file\n"},
      {u":00000002:\r\n\r\n[00000001]\r\n{end}\r\n", "\nline 5: Unexpected end of file\n"},
      {u":FFFFFFFF:\r\n[00000001]\r\n{end}\r\n[00000002]\r\n{end}\r\n",
       "\nline 6: Unexpected end of file\n"},
      {head + u"abc\r\nde", "\nline 5: Unexpected end of file\n"},
      {head + u"{en", "\nline 4: Unexpected end of file\n"},
      {head + u"{12", "\nline 4: Unexpected end of file\n"},
      {head + u"{end}\r", "\nline 4: Unexpected end of file\n"},
      {u":00000001:\r\n;remark", "\nline 2: Unexpected end of file\n"},
  };
  // Each fault is found by the fast readings as well, where the text goes on
  // after it (unless the fault is the text's end).
  const std::u16string more(32, u';');
  for (const Case& c : cases) {
    const Lookups& maps = c.maps ? *c.maps : demo_maps();
    EXPECT_EQ(failure_of([&] { convert_txt_to_msg(unicode_file(c.txt), maps); }), c.expected)
        << c.expected;
    if (c.expected.find("Unexpected end") != std::string::npos) continue;
    EXPECT_EQ(failure_of([&] { convert_txt_to_msg(unicode_file(c.txt + more), maps); }), c.expected)
        << c.expected << " (text going on)";
  }
  EXPECT_EQ(failure_of([&] { convert_txt_to_msg(utf16(u":00000000:\r\n"), demo_maps()); }),
            "File is not UNICODE\n");
  EXPECT_EQ(failure_of([&] {
              convert_txt_to_msg(bytes({0xFE, 0xFF, 0, ':'}), demo_maps());
            }),
            "File is not UNICODE\n");
}

}  // namespace
}  // namespace kalvo::testing
