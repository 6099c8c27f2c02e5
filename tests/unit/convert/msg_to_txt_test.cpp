/*
 * Feeds hand-built message files to the script writer and compares the result with the exact text,
 * or the exact failure message, expected. Small tables cover single layout rules and faults, while
 * generated files reach the output limit and the sizing of large outputs. The last test sends a
 * script back through the reader and expects the starting bytes. Entry offsets count from the
 * start of the text area, which lies 4 bytes past index_end.
 */
#include "convert/msg_to_txt.hpp"

#include <cstdio>

#include "convert/txt_to_msg.hpp"
#include "test_support.hpp"

namespace kalvo::testing {
namespace {

// Messages come out in index order, not by ID or offset, and entries may share text or start
// inside another's. A code without a character becomes four hex digits in braces, so byte 01 gives
// {0001}. A literal '{' is doubled to tell it from such a code, while '}' stays single. For
// index_end 0x15 the entry count rounds down: (0x15 - 4) / 8 = 2.
TEST(MsgToTxt, WritesEveryPieceOfTheScript) {
  struct Case {
    const char* name;
    Bytes msg;
    std::u16string txt;
  } cases[] = {
      {"no messages", message_file({}, bytes({0xFF, 0, 0, 0})), u":00000000:\r\n"},
      {"empty message", message_file({{0x2A, 0}}, bytes({0xFF, 0, 0, 0})),
       u":00000001:\r\n\r\n[0000002A]\r\n{end}\r\n"},
      {"every body element",
       message_file({{0xDEADBEEF, 0}},
                    bytes({'H',  'i',  0xFD, 0x00, 0xFA, 0x00, '{',  '}',  0x80, 0xFD,
                           0x05, 0xFA, 0xFF, 0x01, ';',  0xFB, 0x00, 0xFD, 0x00, 0xFF})),
       u":00000001:\r\n\r\n[DEADBEEF]\r\nHi\r\nあ{{}é{FD05}{FAFF}{0001};{FB00}\r\n{end}\r\n"},
      {"shared text and index order",
       message_file({{2, 2}, {1, 0}, {3, 2}}, bytes({'A', 0xFF, 'B', 0xFF})),
       u":00000003:\r\n\r\n[00000002]\r\nB{end}\r\n\r\n[00000001]\r\nA{end}\r\n\r\n[00000003]\r\nB{"
       u"end}\r\n"},
      // index_end 0x15: two entries, the text area at 0x19 past the odd byte and the reserved word.
      {"index_end not of the form 4 + 8N",
       bytes({0x15, 0, 0, 0, 1, 0, 0,    0, 0, 0, 0, 0,   2,   0,
              0,    0, 1, 0, 0, 0, 0x99, 9, 9, 9, 9, 'Z', 0xFF}),
       u":00000002:\r\n\r\n[00000001]\r\nZ{end}\r\n\r\n[00000002]\r\n{end}\r\n"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(convert_msg_to_txt(c.msg, demo_maps()), unicode_file(c.txt)) << c.name;
}

// The huge values catch sums that wrap at 32 bits: with one entry the text starts at 16, and 16 +
// 0xFFFFFFFF would wrap to 15, inside the file. Offset 4 into a 4-byte text is already outside.
// The last case ends on a lead byte whose second byte would lie past the file.
TEST(MsgToTxt, RefusesMessageFilesThatLeaveTheFile) {
  struct Case {
    Bytes msg;
    const char* message;
  } cases[] = {
      {bytes({3, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0, 0, 0}), "Message index out of file\n"},
      {bytes({0x14, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0, 0, 0}), "Message index out of file\n"},
      {bytes({0xFC, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0}), "Message index out of file\n"},
      {message_file({{1, 4}}, bytes({'A', 0xFF, 0, 0})), "Message out of file\n"},
      {message_file({{1, 0xFFFFFFFF}}, bytes({'A', 0xFF, 0, 0})), "Message out of file\n"},
      {message_file({{1, 0}, {2, 0xFFFFFFF0}}, bytes({'A', 0xFF, 0, 0})), "Message out of file\n"},
      {message_file({{1, 0}}, bytes({'A', 'B', 'C', 'D'})), "Message end not found\n"},
      {message_file({{1, 0}}, bytes({'A', 'B', 'C', 0xFA})), "Message end not found\n"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(failure_of([&] { convert_msg_to_txt(c.msg, demo_maps()); }), c.message);
}

TEST(MsgToTxt, StopsAtTheOutputLimit) {
  // 200 entries share one text of 50,000 codes: 20 MB of script from 50 KB.
  MessageFileBuilder builder;
  // Each entry costs 8 bytes of input but adds about 100,000 bytes of script, so input size does
  // not bound the output.
  for (int m = 0; m < 200; ++m)
    builder.entry(0, 0);
  const Bytes msg = builder.text(Bytes(50000, 'A')).text(bytes({0xFF})).file();
  EXPECT_EQ(failure_of([&] { convert_msg_to_txt(msg, demo_maps()); }), "Output file too big\n");
}

// Files of a MiB and more whose scripts take far more, or less, than the
// first messages show (HEX codes throughout, then only after plain text,
// then only before it) are written whole, however the output is first sized.
TEST(MsgToTxt, LargeFilesUnlikeTheirFirstMessages) {
  // Both kinds of message take 101 bytes, yet their bodies give 100 and 300 characters, so only
  // the script's size differs between cases.
  const Bytes plain = [] {
    Bytes codes(100, 'A');
    codes.push_back(0xFF);
    return codes;
  }();
  Bytes hex;
  for (int k = 0; k < 50; ++k)
    hex.insert(hex.end(), {0xFD, 0x05});
  hex.push_back(0xFF);
  std::u16string plain_body(100, u'A');
  std::u16string hex_body;
  for (int k = 0; k < 50; ++k)
    hex_body += u"{FD05}";
  const struct {
    const char* name;
    bool hex_first;
    bool hex_after;
  } cases[] = {{"HEX codes throughout", true, true},
               {"HEX codes, then plain text", true, false},
               {"plain text, then HEX codes", false, true}};
  for (const auto& c : cases) {
    constexpr std::uint32_t kCount = 12'000;
    MessageFileBuilder builder;
    char head[16];
    std::snprintf(head, sizeof head, ":%08X:", kCount);
    // The 10 characters are ":00002EE0:"; the terminating null stays out.
    std::u16string txt(head, head + 10);
    txt += u"\r\n";
    for (std::uint32_t id = 0; id < kCount; ++id) {
      const bool is_hex = id < 200 ? c.hex_first : c.hex_after;
      builder.message(id, is_hex ? hex : plain);
      char line[16];
      std::snprintf(line, sizeof line, "[%08X]", id);
      txt += u"\r\n" + std::u16string(line, line + 10) + u"\r\n" +
             (is_hex ? hex_body : plain_body) + u"{end}\r\n";
    }
    const Bytes msg = builder.pad_to_word().file();
    ASSERT_GE(msg.size(), std::size_t{1} << 20) << c.name;
    // Compared whole, not shown: the scripts are several MB.
    EXPECT_TRUE(convert_msg_to_txt(msg, demo_maps()) == unicode_file(txt)) << c.name;
  }
}

TEST(RoundTrip, ScriptWrittenIsScriptRead) {
  // The second message starts at 7, right after the first one's end byte, and two zeros fill the
  // last word. Byte equality needs this packed, padded layout.
  const Bytes msg = message_file(
      {{7, 0}, {9, 7}},
      bytes({'O', 'k', 0xFD, 0x00, 0xFA, 0x00, 0xFF, 0xFD, 0x07, '{', 0x80, 0xFD, 0, 0xFF, 0, 0}));
  const Bytes txt = convert_msg_to_txt(msg, demo_maps());
  EXPECT_EQ(convert_txt_to_msg(txt, demo_maps()), msg);
}

}  // namespace
}  // namespace kalvo::testing
