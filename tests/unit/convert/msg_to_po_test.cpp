#include <string>

#include "convert/msg_to_po.hpp"
#include "convert/po_to_msg.hpp"
#include "test_support.hpp"

namespace kalvo::testing {
namespace {

// A file of any size cut into up to n pieces.
constexpr Pieces cut_into(unsigned n) {
  return {n, 0};
}

// The msgid line(s) of the one entry of a catalog, up to its msgstr.
std::string msgid_of(const ByteBuffer& po) {
  const std::string text(po.begin(), po.end());
  const std::size_t start = text.find("msgid", text.find("msgctxt"));
  return text.substr(start, text.find("msgstr", start) - start);
}

// Characters a PO string cannot hold as themselves, through a font whose
// codes 1 to 5 show as a control, CR, LF and the halves of a surrogate pair.
TEST(MsgToPo, CharactersAStringCannotHold) {
  const Lookups maps = make_lookups(FontBuilder()
                                        .ascii()
                                        .set(1, 0x0001)
                                        .set(2, 0x000D)
                                        .set(3, 0x000A)
                                        .set(4, 0xD83D)
                                        .set(5, 0xDE00)
                                        .set(6, 0x0009));
  struct Case {
    const char* name;
    Bytes body;  // the message's codes, end byte included
    std::string msgid;
  } cases[] = {
      {"a control", bytes({'a', 1, 'b', 0xFF}), "msgid \"a{0001}b\"\n"},
      {"a lone CR and a lone LF", bytes({2, 'x', 3, 0xFF}), "msgid \"{0002}x{0003}\"\n"},
      {"a CR at the end", bytes({'x', 2, 0xFF}), "msgid \"x{0002}\"\n"},
      {"CR then LF: a line break, as the script reads it", bytes({'x', 2, 3, 'y', 0xFF}),
       "msgid \"\"\n\"x\\n\"\n\"y\"\n"},
      {"a surrogate pair", bytes({4, 5, 0xFF}), "msgid \"\xF0\x9F\x98\x80\"\n"},
      {"lone halves", bytes({5, 4, 0xFF}), "msgid \"{0005}{0004}\"\n"},
      {"a high half before a line break", bytes({4, 0xFD, 0x00, 'z', 0xFF}),
       "msgid \"\"\n\"{0004}\\n\"\n\"z\"\n"},
      {"a tab, quotes and a backslash", bytes({6, '"', '\\', 0xFF}), "msgid \"\\t\\\"\\\\\"\n"},
  };
  for (const Case& c : cases) {
    Bytes msg = bytes({12, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    msg.insert(msg.end(), c.body.begin(), c.body.end());
    const ByteBuffer po = convert_msg_to_po(msg, maps, "test");
    EXPECT_EQ(msgid_of(po), c.msgid) << c.name;
    // Each comes back as the script text would bring it back.
    EXPECT_EQ(convert_po_to_msg(po, maps).size(), (msg.size() + 3) & ~std::size_t{3}) << c.name;
  }
}

// A huge message, whose msgid is copied to the catalog a step at a time, its
// scratch pages given back behind the copy, between short ones that the
// vector loop writes beside it: each msgid as written, and the catalog comes
// back to the same message file.
TEST(MsgToPo, HugeMessageBetweenShortOnes) {
  const Lookups maps = make_lookups(FontBuilder().ascii());
  Bytes huge;
  std::string lines = "msgid \"\"\n";
  std::string line;
  for (int i = 0; i < 700'010; ++i) {
    const auto letter = static_cast<std::uint8_t>('a' + i % 26);
    huge.push_back(letter);
    line += static_cast<char>(letter);
    if (i % 40 == 39) {
      huge.insert(huge.end(), {0xFD, 0x00});  // a line break
      lines += "\"" + line + "\\n\"\n";
      line.clear();
    }
  }
  lines += "\"" + line + "\"\n";
  huge.push_back(0xFF);
  MessageFileBuilder builder;
  builder.message(1, bytes({'x', 'y', 0xFF})).message(2, huge);
  for (std::uint32_t id = 3; id < 80; ++id)
    builder.message(id, bytes({'z', static_cast<std::uint8_t>('a' + id % 26), 0xFF}));
  const Bytes msg = builder.pad_to_word().file();
  const ByteBuffer po = convert_msg_to_po(msg, maps, "test");
  const std::string text(po.begin(), po.end());
  const std::size_t start = text.find("msgid", text.find("msgctxt \"00000002\""));
  // Compared whole, not shown: the msgid is 800 KB.
  EXPECT_TRUE(text.substr(start, text.find("msgstr", start) - start) == lines);
  EXPECT_NE(text.find("msgctxt \"0000004F\"\nmsgid \"zb\"\n"), std::string::npos);
  EXPECT_TRUE(convert_po_to_msg(po, maps) == ByteBuffer(msg.begin(), msg.end()));
}

// A message file written in pieces at once gives the catalog written whole:
// repeated IDs are numbered across the pieces, and a fault in any piece is
// the fault the whole gives.
TEST(MsgToPo, PiecesGiveWhatTheWholeGives) {
  const Lookups maps = make_lookups(FontBuilder().ascii());
  constexpr std::uint32_t kCount = 40;
  MessageFileBuilder builder;
  for (std::uint32_t i = 0; i < kCount; ++i) {
    builder.message(i % 7,  // IDs repeat
                    i % 3 == 0   ? bytes({'a', 0xFD, 0x05, 'b', 0xFF})
                    : i % 3 == 1 ? bytes({'x', 0xFD, 0x00, 'y', 0xFF})
                                 : bytes({0xFF}));
  }
  const Bytes msg = builder.file();
  const ByteBuffer whole = convert_msg_to_po(msg, maps, "test");
  EXPECT_NE(std::string(whole.begin(), whole.end()).find("\"00000006#5\""), std::string::npos);
  for (unsigned pieces = 2; pieces <= 9; ++pieces)
    EXPECT_EQ(convert_msg_to_po(msg, maps, "test", cut_into(pieces)), whole) << pieces;
  // An entry of the last piece that starts past the end of the file.
  Bytes broken = msg;
  broken[4 + 8 * (kCount - 2) + 4] = 0xF0;
  const std::string expected = failure_of([&] { convert_msg_to_po(broken, maps, "test"); });
  EXPECT_FALSE(expected.empty());
  for (unsigned pieces = 2; pieces <= 5; ++pieces)
    EXPECT_EQ(failure_of([&] { convert_msg_to_po(broken, maps, "test", cut_into(pieces)); }),
              expected);
}

}  // namespace
}  // namespace kalvo::testing
