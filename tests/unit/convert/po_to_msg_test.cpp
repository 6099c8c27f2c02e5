#include <algorithm>
#include <string>
#include <vector>

#include "convert/po_to_msg.hpp"
#include "convert/txt_to_msg.hpp"
#include "test_support.hpp"

namespace kalvo::testing {
namespace {

namespace st = script_text;

// A file of any size cut into up to n pieces.
constexpr Pieces cut_into(unsigned n) {
  return {n, 0};
}

// A catalog read in up to n pieces, each on a thread of its own.
ByteBuffer in_pieces(std::span<const std::uint8_t> po, const Lookups& maps, unsigned n) {
  return convert_po_to_msg(po, maps, throwing_sink(), nullptr, cut_into(n));
}

TEST(PoToMsg, FaultsNameTheirLine) {
  const Lookups maps = make_lookups(FontBuilder().ascii());
  const std::pair<std::string, std::string> cases[] = {
      {"msgctxt \"00000001\"\nmsgid \"a\"\nmsgstr \"\"\n\"ok \"\n\"\\r\"\n",
       "\nline 5: Expected LINE FEED not found\n"},
      {"msgctxt \"00000001\"\nmsgid \"a\"\n# late\nmsgstr \"\"\n", "\nline 3: Expected msgstr\n"},
      {"msgctxt \"00000001\"\nmsgctxt \"00000002\"\n", "\nline 2: Expected msgid\n"},
      {"msgstr \"\"\n", "\nline 1: Expected msgid\n"},
      {"msgid \"a\" x\n", "\nline 1: Expected quoted string\n"},
      {"msgid\n", "\nline 1: Expected quoted string\n"},
      {"msgid \"a\n\"\n", "\nline 1: Unterminated string\n"},
      {"msgstring \"a\"\n", "\nline 1: Unknown keyword\n"},
      {"msgctxt \"00000001\"\nmsgid \"a\\x41\"\nmsgstr \"\"\n",
       "\nline 2: Invalid escape sequence\n"},
      {"msgctxt \"00000001\"\nmsgid \"\\000\"\nmsgstr \"\"\n",
       "\nline 2: Invalid escape sequence\n"},
      {"msgctxt \"00000001\"\nmsgid \"\\303\"\nmsgstr \"\"\n",
       "\nline 2: Invalid UTF-8 sequence\n"},
      {"msgctxt \"00000001\"\nmsgid \"\xED\xA0\x80\"\nmsgstr \"\"\n",
       "\nline 2: Invalid UTF-8 sequence\n"},  // a surrogate
      {"msgctxt \"00000001\"\nmsgid \"\xC0\xAF\"\nmsgstr \"\"\n",
       "\nline 2: Invalid UTF-8 sequence\n"},  // an overlong form
      {"msgctxt \"00000001\"\nmsgid \"x\"\nmsgstr[0] \"\"\n",
       "\nline 3: Plural forms are not supported\n"},
  };
  for (const auto& [text, console] : cases) {
    const Bytes po = text_bytes(text);
    EXPECT_EQ(failure_of([&] { convert_po_to_msg(po, maps); }), console) << text;
  }
}

// A catalog read in pieces at once gives what it gives read whole: the same
// message file, or the same fault with its line, wherever the pieces begin.
TEST(PoToMsg, PiecesGiveWhatTheWholeGives) {
  const Lookups maps = make_lookups(FontBuilder().ascii());
  std::string good = "msgid \"\"\nmsgstr \"\"\n\"Content-Type: text/plain; charset=UTF-8\\n\"\n\n";
  for (int i = 0; i < 120; ++i) {
    const std::string id = "000100" + std::string(1, "0123456789ABCDEF"[i / 16]) +
                           std::string(1, "0123456789ABCDEF"[i % 16]);
    switch (i % 5) {
      case 0:
        good +=
            "#. codes to keep: {FD01}\nmsgctxt \"" + id + "\"\nmsgid \"a{FD01}b\"\nmsgstr \"\"\n\n";
        break;
      case 1:
        good += "#, fuzzy\nmsgctxt \"" + id +
                "\"\nmsgid \"\"\n\"line\\n\"\n\"two\"\nmsgstr \"new\"\n\n";
        break;
      case 2:
        good += "msgctxt \"" + id + "\"\nmsgid \"old\"\nmsgstr \"\"\n\"translated \\\"q\\\"\"\n\n";
        break;
      case 3:  // a blank line inside the comments before an entry, and an obsolete one
        good += "# remark\n\n#~ msgid \"gone\"\n\n#. note\nmsgctxt \"" + id +
                "\"\nmsgid \"x\"\nmsgstr \"\"\n\n\n";
        break;
      default:
        good += "msgctxt \"" + id + "#2\"\nmsgid \"{{}\"\nmsgstr \"\"\n\n";
    }
  }
  const Bytes po = text_bytes(good);
  const ByteBuffer whole = convert_po_to_msg(po, maps);
  for (unsigned pieces = 1; pieces <= 9; ++pieces)
    EXPECT_EQ(in_pieces(po, maps, pieces), whole) << pieces;

  // A fault early, in the middle and at the very end.
  for (const std::size_t at : {good.find("msgctxt", 100), good.size() / 2, good.size() - 3}) {
    std::string bad = good;
    bad.insert(good.find('\n', at) + 1, "msgstr[0] \"\"\n");
    const Bytes broken = text_bytes(bad);
    const std::string expected = failure_of([&] { convert_po_to_msg(broken, maps); });
    EXPECT_NE(expected.find("line "), std::string::npos);
    for (unsigned pieces = 2; pieces <= 5; ++pieces)
      EXPECT_EQ(failure_of([&] { in_pieces(broken, maps, pieces); }), expected)
          << at << ' ' << pieces;
  }
}

TEST(PoToMsg, EscapesAndOctalBytesDecode) {
  const Lookups maps = make_lookups(FontBuilder().ascii().set(0x80, 0x00E9));
  // "\303\251" is the UTF-8 of 'é' in octal escapes, as gettext reads them.
  const ByteBuffer msg = convert_po_to_msg(
      text_bytes("msgctxt \"00000001\"\nmsgid \"x\"\nmsgstr \"\\\"\\\\\\101\\303\\251\"\n"), maps);
  EXPECT_EQ(msg, bytes({12, 0, 0, 0, 1,   0,    0,   0,    0,    0, 0, 0,
                        0,  0, 0, 0, '"', '\\', 'A', 0x80, 0xFF, 0, 0, 0}));
}

// A message comes out exactly as the same body in a script text does, whether
// the reader writes its bytes in its own pass or leaves them to the encoder.
TEST(PoToMsg, MessagesEncodeAsTheirScriptBodies) {
  const Lookups maps = make_lookups(FontBuilder().ascii().set(0x80, 0x00E9).set(0x81, 0x3042));
  std::string long_text;
  std::u16string long_body;
  for (int i = 0; i < 60; ++i) {
    long_text += "a\xC3\xA9{FD02}\xE3\x81\x82";
    long_body += u"aé{FD02}あ";
  }
  // A message of many strings, as gettext writes a long one: the units of
  // each string are added to those before it.
  std::string many_strings = "msgid \"\"\n";
  std::u16string many_body;
  for (int i = 0; i < 3000; ++i) {
    many_strings += "\"line " + std::to_string(i) + " \xC3\xA9{{\\n\"\n";
    const std::string ascii = "line " + std::to_string(i) + " ";
    many_body += std::u16string(ascii.begin(), ascii.end()) + u"é{{\r\n";
  }
  many_strings += "msgstr \"\"\n";
  const struct {
    std::string entry;  // from msgid on
    std::u16string body;
    bool fuzzy = false;
  } cases[] = {
      {"msgid \"a\xC3\xA9 \xE3\x81\x82\"\nmsgstr \"\"\n", u"aé あ"},
      {"msgid \"\"\n\"a\\n\"\n\"\\\"b\\\\\"\nmsgstr \"\"\n", u"a\r\n\"b\\"},
      {"msgid \"{FD02}x{fd0c}{{y{0041}\"\nmsgstr \"\"\n", u"{FD02}x{fd0c}{{y{0041}"},
      {"msgid \"{FD\" \"02}z{\"\n\"{\"\nmsgstr \"\"\n", u"{FD02}z{{"},
      {"msgid \"\\173\\173a\\173FD02}\"\nmsgstr \"\"\n", u"{{a{FD02}"},
      {"msgid \"old\"\nmsgstr \"n\\\"{{\"\n", u"n\"{{"},
      {"msgid \"old\"\nmsgstr \"\" \"\"\n", u"old"},
      {"msgid \"old\"\nmsgstr \"new\"\n", u"old", true},
      {"msgid \"old\"\r\nmsgstr \"new{FD02}\"\r\n", u"new{FD02}"},
      {"msgid \"" + long_text + "\"\nmsgstr \"\"\n", long_body},
      {"msgid \"x\"\nmsgstr \"" + long_text + "\"\n", long_body},
      {many_strings, many_body},
  };
  for (const auto& c : cases) {
    const Bytes po = text_bytes(std::string("msgid \"\"\nmsgstr \"\"\n\n") +
                                (c.fuzzy ? "#, fuzzy\n" : "") + "msgctxt \"00000001\"\n" + c.entry);
    const Bytes txt = unicode_file(u":00000001:\r\n[00000001]\r\n" + c.body + u"{end}\r\n");
    EXPECT_EQ(convert_po_to_msg(po, maps), convert_txt_to_msg(txt, maps)) << c.entry;
  }
}

// The reader lets go of the units of a message's strings that it has written
// as bytes; where the writing stops in a later string (a HEX code cut between
// two strings, a character without bytes, a CR alone), it reads the strings
// before it again: the message and each fault's line and column are those of
// the text read whole, in the msgid and in the msgstr, after empty strings
// and blank lines too.
TEST(PoToMsg, MessagesWrittenAsReadStopInAnyString) {
  const Lookups maps = make_lookups(FontBuilder().ascii().set(0x80, 0x00E9));
  std::string lines;
  std::u16string body;
  for (int i = 0; i < 40; ++i) {
    const std::string ascii = "line " + std::to_string(i) + " ";
    lines += "\"" + ascii + "\xC3\xA9\\n\"\n";
    body += std::u16string(ascii.begin(), ascii.end()) + u"é\r\n";
  }
  // A line longer than the room the units are let go from, an empty string
  // and a blank line among them.
  const std::string long_line(9000, 'c');
  lines += "\"" + long_line + "\"\n\"\"\n\n";
  body += std::u16string(long_line.begin(), long_line.end());
  const std::string head = "msgid \"\"\nmsgstr \"\"\n\nmsgctxt \"00000001\"\n";
  // The catalog with the text's strings in its msgid or in its msgstr.
  const auto catalog = [&](bool in_msgid, const std::string& last) {
    return head + (in_msgid ? "msgid \"\"\n" + lines + last + "msgstr \"\"\n"
                            : "msgid \"x\"\nmsgstr \"\"\n" + lines + last);
  };
  for (const bool in_msgid : {true, false}) {
    // The writing stops in a later string, and in a long one near its end.
    for (const std::string& stop : {std::string(), long_line}) {
      const Bytes po = text_bytes(catalog(in_msgid, "\"" + stop + "{FD\"\n\"02}!\"\n\"ok\"\n"));
      const Bytes txt =
          unicode_file(u":00000001:\r\n[00000001]\r\n" + body +
                       std::u16string(stop.begin(), stop.end()) + u"{FD02}!ok{end}\r\n");
      EXPECT_EQ(convert_po_to_msg(po, maps), convert_txt_to_msg(txt, maps)) << in_msgid;
    }
    const struct {
      std::string line;  // the faulty string, after the others
      int column;
      std::string_view message;
    } faults[] = {
        {"\"zz\xE3\x81\x82\"", 4, st::kNotInTable},
        {"\"ab\\r\"", 4, st::kExpectedLineFeed},
        {"\"{FD\"\n\"0G}\"", 2, st::kWrongHexCode},
        {"\"" + long_line + "\xE3\x81\x82\"", 9002, st::kNotInTable},
    };
    for (const auto& f : faults) {
      const std::string text = catalog(in_msgid, "\"ok\"\n" + f.line + "\n");
      const auto line =
          1 + std::count(text.begin(),
                         text.begin() + static_cast<std::ptrdiff_t>(text.find(f.line)), '\n');
      Keeper kept;
      convert_po_to_msg(text_bytes(text), maps, kept, nullptr, cut_into(1));
      const std::string_view message = f.message.substr(0, f.message.size() - 1);
      EXPECT_EQ(kept.faults,
                std::vector<std::string>{std::to_string(line) + ":" + std::to_string(f.column) +
                                         " error " + std::string(message)})
          << f.line;
    }
  }
}

// A message file of the given (ID, message codes with end byte), laid out in order.
Bytes laid_out(const std::vector<std::pair<std::uint32_t, Bytes>>& messages) {
  MessageFileBuilder builder;
  for (const auto& [id, codes] : messages)
    builder.message(id, codes);
  return builder.pad_to_word().file();
}

// Over its original, a catalog gives the original's index, order and IDs;
// each message takes the translation its msgctxt names, or keeps its own
// bytes: a code without a character (0x05) and a two-byte code of a
// character that has a one-byte one (FA 41) stay as they were.
TEST(PoOverMsg, OriginalIsTheSkeleton) {
  const Lookups maps = make_lookups(FontBuilder().ascii());
  const Bytes msg = laid_out({{1, bytes({'a', 0x05, 0xFF})},
                              {2, bytes({0xFA, 0x41, 0xFF})},
                              {1, bytes({'b', 0xFF})},
                              {3, bytes({'c', 0xFF})},
                              {4, bytes({'d', 0xFF})}});
  // Sorted as msgcat --sort-output leaves it; 00000002 is missing, 00000003
  // fuzzy with a translation, 00000004 untranslated.
  const Bytes po = text_bytes(
      "msgid \"\"\nmsgstr \"\"\n\"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
      "msgctxt \"00000001\"\nmsgid \"a{0005}\"\nmsgstr \"A1\"\n\n"
      "msgctxt \"00000001#2\"\nmsgid \"b\"\nmsgstr \"B2\"\n\n"
      "#, fuzzy\nmsgctxt \"00000003\"\nmsgid \"c\"\nmsgstr \"C3\"\n\n"
      "msgctxt \"00000004\"\nmsgid \"d\"\nmsgstr \"\"\n");
  PassedOver passed;
  const ByteBuffer got = convert_po_over_msg(po, msg, "a.msg", maps, &passed);
  const Bytes expected = laid_out({{1, bytes({'A', '1', 0xFF})},
                                   {2, bytes({0xFA, 0x41, 0xFF})},
                                   {1, bytes({'B', '2', 0xFF})},
                                   {3, bytes({'c', 0xFF})},
                                   {4, bytes({'d', 0xFF})}});
  EXPECT_EQ(Bytes(got.begin(), got.end()), expected);
  EXPECT_EQ(passed.fuzzy_translations, 1u);
  EXPECT_EQ(passed.originals_kept, 3u);

  // Refusals name the catalog's line (both lines for a repeat), over the
  // original and without it alike.
  const std::string head = "msgid \"\"\nmsgstr \"\"\n\n";  // lines 1-3
  const struct {
    std::string entries;  // from line 4 on
    std::string over, alone;
  } refusals[] = {
      {"msgctxt \"00000001\"\nmsgid \"a\"\nmsgstr \"x\"\n\nmsgctxt \"00000001\"\nmsgid \"a\"\n"
       "msgstr \"y\"\n",
       "\nline 8: Repeated msgctxt, first on line 4\n",
       "\nline 8: Repeated msgctxt, first on line 4\n"},
      {"msgctxt \"00000003\"\nmsgid \"a\"\nmsgstr \"\"\n\nmsgctxt \"00000003#1\"\nmsgid \"a\"\n"
       "msgstr \"\"\n",
       "\nline 8: Repeated msgctxt, first on line 4\n",
       "\nline 8: Repeated msgctxt, first on line 4\n"},
      {"msgctxt \"00000001#3\"\nmsgid \"a\"\nmsgstr \"\"\n",
       "\nline 4: No such message in the original\n", ""},
      {"msgctxt \"00000009\"\nmsgid \"a\"\nmsgstr \"\"\n",
       "\nline 4: No such message in the original\n", ""},
  };
  for (const auto& r : refusals) {
    const Bytes bad = text_bytes(head + r.entries);
    EXPECT_EQ(failure_of([&] { convert_po_over_msg(bad, msg, "a.msg", maps); }), r.over)
        << r.entries;
    if (!r.alone.empty()) {
      EXPECT_EQ(failure_of([&] { convert_po_to_msg(bad, maps); }), r.alone) << r.entries;
    }
  }

  // Under a sink that keeps faults, a message named twice keeps its first
  // translation, the repeat being refused, and an untranslated repeat
  // leaves it translated, out of the original's order as in it.
  const Bytes twice = text_bytes(head +
                                 "msgctxt \"00000004\"\nmsgid \"d\"\nmsgstr \"D\"\n\n"
                                 "msgctxt \"00000003\"\nmsgid \"c\"\nmsgstr \"X\"\n\n"
                                 "msgctxt \"00000003\"\nmsgid \"c\"\nmsgstr \"Y\"\n\n"
                                 "msgctxt \"00000004\"\nmsgid \"d\"\nmsgstr \"\"\n");
  PassedOver twice_passed;
  const ByteBuffer kept =
      convert_po_over_msg(twice, msg, "a.msg", maps, &twice_passed, discarding_sink());
  EXPECT_EQ(Bytes(kept.begin(), kept.end()), laid_out({{1, bytes({'a', 0x05, 0xFF})},
                                                       {2, bytes({0xFA, 0x41, 0xFF})},
                                                       {1, bytes({'b', 0xFF})},
                                                       {3, bytes({'X', 0xFF})},
                                                       {4, bytes({'D', 0xFF})}}));
  EXPECT_EQ(twice_passed.originals_kept, 3u);
}

// A repeat that falls into two pieces of a catalog read at once is found as
// in the whole.
TEST(PoToMsg, RepeatAcrossPieces) {
  const Lookups maps = make_lookups(FontBuilder().ascii());
  std::string text = "msgid \"\"\nmsgstr \"\"\n\n";
  for (int i = 0; i < 200; ++i)
    text += "msgctxt \"" + std::string(i == 199 ? "00000007" : "1000" + std::to_string(1000 + i)) +
            "\"\nmsgid \"x\"\nmsgstr \"\"\n\n";
  text += "msgctxt \"00000007\"\nmsgid \"x\"\nmsgstr \"\"\n";
  const Bytes po = text_bytes(text);
  const std::string expected = failure_of([&] { in_pieces(po, maps, 1); });
  EXPECT_NE(expected.find("Repeated msgctxt, first on line"), std::string::npos);
  for (unsigned pieces = 2; pieces <= 4; ++pieces)
    EXPECT_EQ(failure_of([&] { in_pieces(po, maps, pieces); }), expected);

  // Entries of ascending IDs in each piece: a repeat next to its first, and
  // a second half that names the first's IDs again, are refused as in the
  // whole; a second half of lower IDs that repeats none is no fault.
  const auto catalog = [](auto id_of) {
    std::string entries = "msgid \"\"\nmsgstr \"\"\n\n";
    for (int i = 0; i < 200; ++i)
      entries += "msgctxt \"" + std::to_string(10000000 + id_of(i)) + "\"\nmsgid \"x\"\nmsgstr \"" +
                 std::to_string(i) + "\"\n\n";
    return text_bytes(entries);
  };
  const struct {
    const char* name;
    Bytes po;
    bool refused;
  } orders[] = {
      {"a repeat next to its first", catalog([](int i) { return i == 120 ? 119 : i; }), true},
      {"the first half again", catalog([](int i) { return i % 100; }), true},
      {"a lower second half", catalog([](int i) { return i < 100 ? i + 500 : i; }), false}};
  for (const auto& o : orders) {
    if (!o.refused) {
      const ByteBuffer whole = in_pieces(o.po, maps, 1);
      for (unsigned pieces = 2; pieces <= 5; ++pieces)
        EXPECT_EQ(in_pieces(o.po, maps, pieces), whole) << o.name << pieces;
      continue;
    }
    const std::string whole = failure_of([&] { in_pieces(o.po, maps, 1); });
    EXPECT_NE(whole.find("Repeated msgctxt"), std::string::npos) << o.name;
    for (unsigned pieces = 2; pieces <= 5; ++pieces)
      EXPECT_EQ(failure_of([&] { in_pieces(o.po, maps, pieces); }), whole) << o.name << pieces;
  }
}

// A UTF-8 byte-order mark is passed over, whole or in pieces, and the
// charset may be written without its dash; any other charset is refused.
TEST(PoToMsg, ByteOrderMarkAndCharsetNames) {
  const Lookups maps = make_lookups(FontBuilder().ascii());
  const auto catalog = [](std::string_view mark, std::string_view charset) {
    std::string text(mark);
    text += "msgid \"\"\nmsgstr \"\"\n\"Content-Type: text/plain; charset=" + std::string(charset) +
            "\\n\"\n\nmsgctxt \"00000001\"\nmsgid \"a\"\nmsgstr \"b\"\n";
    return text_bytes(text);
  };
  const ByteBuffer plain = convert_po_to_msg(catalog("", "UTF-8"), maps);
  for (const std::string_view charset : {"UTF-8", "utf-8", "utf8", "UTF8", "Utf8"}) {
    EXPECT_EQ(convert_po_to_msg(catalog("\xEF\xBB\xBF", charset), maps), plain) << charset;
    EXPECT_EQ(in_pieces(catalog("\xEF\xBB\xBF", charset), maps, 2), plain);
    EXPECT_EQ(convert_po_to_msg(catalog("", charset), maps), plain) << charset;
  }
  for (const std::string_view charset : {"UTF-16", "utf88", "utf", "UTF-8-x"})
    EXPECT_EQ(failure_of([&] { convert_po_to_msg(catalog("", charset), maps); }),
              "\nline 3: Charset is not UTF-8\n")
        << charset;
  // A mark that is not at the start is no mark.
  EXPECT_EQ(failure_of([&] { convert_po_to_msg(catalog("\n\xEF\xBB\xBF", "UTF-8"), maps); }),
            "\nline 2: Unknown keyword\n");
}

// A large catalog over its original is read in pieces at once where the
// system has more than one processor: it gives what the reading in one
// piece gives, and a repeat or an unknown message in a late entry is
// reported with the lines the reading in one piece finds.
TEST(PoOverMsg, LargeCatalogInPieces) {
  const Lookups maps = make_lookups(FontBuilder().ascii());
  constexpr std::uint32_t kCount = 30000;
  std::vector<std::pair<std::uint32_t, Bytes>> messages;
  for (std::uint32_t i = 0; i < kCount; ++i)
    messages.push_back({i % 1000, bytes({'a' + static_cast<int>(i % 26), 0xFF})});
  const Bytes msg = laid_out(messages);
  // Entries in another order than the original's, as a sort leaves them:
  // by occurrence, then ID; one in three translated, one in three fuzzy.
  std::string text = "msgid \"\"\nmsgstr \"\"\n\n";
  std::vector<int> lines;
  int line = 4;
  for (std::uint32_t n = 0; n < kCount; ++n) {
    const std::uint32_t id = n % 1000;
    const std::uint32_t occurrence = n / 1000 + 1;
    char context[32];
    std::snprintf(context, sizeof context, occurrence == 1 ? "%08X" : "%08X#%u", id, occurrence);
    const bool fuzzy = n % 3 == 1;
    if (fuzzy) {
      text += "#, fuzzy\n";
      ++line;
    }
    lines.push_back(line);
    std::string translation;
    if (n % 3 != 2) translation = 'T' + std::to_string(n);
    text += "msgctxt \"";
    text += context;
    text += "\"\nmsgid \"x\"\nmsgstr \"";
    text += translation;
    text += "\"\n\n";
    line += 4;
  }
  ASSERT_GT(text.size(), std::size_t{1} << 20);
  const Bytes po = text_bytes(text);
  PassedOver whole_passed, passed;
  const ByteBuffer whole =
      convert_po_over_msg(po, msg, "a.msg", maps, &whole_passed, discarding_sink());
  EXPECT_EQ(convert_po_over_msg(po, msg, "a.msg", maps, &passed, throwing_sink(), Pieces{4}),
            whole);
  EXPECT_EQ(passed.fuzzy_translations, whole_passed.fuzzy_translations);
  EXPECT_EQ(passed.originals_kept, whole_passed.originals_kept);
  EXPECT_EQ(passed.originals_kept, 2 * kCount / 3);

  const Bytes repeated = text_bytes(text + "msgctxt \"00000007#3\"\nmsgid \"x\"\nmsgstr \"\"\n");
  EXPECT_EQ(failure_of([&] {
              convert_po_over_msg(repeated, msg, "a.msg", maps, nullptr, throwing_sink(),
                                  Pieces{4});
            }),
            "\nline " + std::to_string(line) + ": Repeated msgctxt, first on line " +
                std::to_string(lines[2007]) + "\n");
  const Bytes unknown = text_bytes(text + "msgctxt \"00000007#31\"\nmsgid \"x\"\nmsgstr \"\"\n");
  EXPECT_EQ(failure_of([&] {
              convert_po_over_msg(unknown, msg, "a.msg", maps, nullptr, throwing_sink(), Pieces{4});
            }),
            "\nline " + std::to_string(line) + ": No such message in the original\n");
}

}  // namespace
}  // namespace kalvo::testing
