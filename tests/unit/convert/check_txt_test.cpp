// The check: the faults a keeping sink collects, where the normal sink
// throws the first.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "convert/check.hpp"
#include "convert/check_compare.hpp"
#include "convert/check_txt.hpp"
#include "convert/txt_to_msg.hpp"
#include "test_support.hpp"

namespace kalvo::testing {
namespace {

TEST(ScriptCheck, FaultsOfAFileThatConvertsAreWarningsOnly) {
  // 'a' is written for 'A' and 'a' both, and read back as 'A'.
  const CharacterMaps maps = make_maps(FontBuilder().ascii(), u"0041=0061\r\n");
  const Lookups lookups = derive_lookups(maps);
  const CheckLookups check = derive_check_lookups(maps, lookups);
  EXPECT_TRUE(check.flagged('a'));
  EXPECT_FALSE(check.flagged('A'));  // read back as itself, and written for no other code
  EXPECT_FALSE(check.flagged('b'));

  Keeper keeper;
  const CheckCounts counts =
      check_txt(unicode_file(u":00000001:\r\n[00000001]\r\nxa\r\na{{{end}\r\n\r\n[00000002]\r\n"),
                lookups, check, keeper);
  const std::vector<std::string> expected = {
      "3:2 warning Character comes back as another message code",
      "6:1 warning ID lines after the last counted message"};
  EXPECT_EQ(keeper.faults, expected);
  EXPECT_EQ(counts.errors, 0);
  EXPECT_EQ(counts.warnings, 2);
}

TEST(ScriptCheck, ColumnsCountUnitsAfterABodyLineBreak) {
  const CharacterMaps maps = make_maps(FontBuilder().ascii());
  const Lookups lookups = derive_lookups(maps);
  Keeper keeper;
  check_txt(unicode_file(u":00000002:\r\n[00000001]\r\nab\r\ncd\u00e9{end}\r\n"
                         u"[00000002]\r\n{FD0x}{end}\r\n"),
            lookups, derive_check_lookups(maps, lookups), keeper);
  const std::vector<std::string> expected = {"4:3 error Character not found in table",
                                             "6:5 error Wrong HEX code"};
  EXPECT_EQ(keeper.faults, expected);
}

TEST(ScriptCheck, GivesWhatItReadAndTheComparisonStandsAmongItsFaultsByPlace) {
  // 'a' is written for 'A' and 'a' both, and read back as 'A'.
  const CharacterMaps maps = make_maps(FontBuilder().ascii(), u"0041=0061\r\n");
  const Lookups lookups = derive_lookups(maps);
  const CheckLookups check = derive_check_lookups(maps, lookups);
  const Bytes script = unicode_file(
      u":00000002:\r\n[00000001]\r\nx{FD01}y{0041}{FD03}{end}\r\n\r\n[00000003]\r\na{end}\r\n");
  ScriptRead read = check_txt(script, lookups, check);
  ASSERT_TRUE(read.comparable);
  EXPECT_EQ(read.count, 2u);
  EXPECT_EQ(read.ids, (std::vector<std::uint32_t>{1, 3}));
  EXPECT_EQ(read.codes, (std::vector<std::uint16_t>{0xFD01, 0xFD03}));
  EXPECT_EQ(read.codes_end, (std::vector<std::size_t>{2, 2}));
  // Each place is a unit of the text (the mark is unit 0).
  const auto unit = [&](std::size_t place) {
    return script[2 * place] | script[2 * place + 1] << 8;
  };
  for (const std::size_t place : read.id_places)
    EXPECT_EQ(unit(place), '[');
  ASSERT_EQ(read.code_places.size(), 2u);
  EXPECT_EQ(unit(read.code_places[0] + 4), '1');
  EXPECT_EQ(unit(read.code_places[1] + 4), '3');
  for (const std::size_t place : read.end_places)
    EXPECT_EQ(unit(place + 1), 'e');

  MessageCodes original;
  original.readable = true;
  original.count = 3;
  original.ids = {1, 2, 3};
  original.codes = {0xFD01, 0xFD02};
  original.codes_end = {2, 2, 2};
  compare_with_original(read, original, "x.msg");
  Keeper keeper;
  const CheckCounts counts = report_script(read, keeper);
  const std::vector<std::string> expected = {
      "1:1 warning Number of messages differs from the original",
      "3:15 warning Control codes differ from the original",
      "5:1 warning ID differs from the original",
      "6:1 warning Character comes back as another message code"};
  EXPECT_EQ(keeper.faults, expected);
  EXPECT_EQ(counts.warnings, 4);

  // With fewer codes than the original's, the place is the END MARK's; a
  // script with an error is not compared.
  read = check_txt(script, lookups, check);
  original.codes = {0xFD01, 0xFD03, 0xFD04};
  original.codes_end = {3, 3, 3};
  original.count = 2;
  original.ids = {1, 3};
  compare_with_original(read, original, "x.msg");
  Keeper fewer;
  report_script(read, fewer);
  EXPECT_EQ(fewer.faults,
            (std::vector<std::string>{"3:21 warning Control codes differ from the original",
                                      "6:1 warning Character comes back as another message code"}));
  const Bytes broken = unicode_file(u":00000001:\r\n[00000001]\r\n{FD0x}{end}\r\n");
  read = check_txt(broken, lookups, check);
  EXPECT_FALSE(read.comparable);
  compare_with_original(read, original, "x.msg");
  EXPECT_EQ(read.counts.warnings, 0);
}

// Random scripts with faults in two to four different messages: the check
// reports exactly the error that the conversion ends with for each fault
// alone, at the same line, with the same message.
struct ScriptMessage {
  std::u16string id_line;
  std::vector<std::vector<std::u16string>> lines;  // each a list of body elements
  std::u16string end_mark = u"{end}";
};

std::u16string render(const std::vector<ScriptMessage>& messages) {
  char count[16];
  std::snprintf(count, sizeof count, ":%08X:", static_cast<unsigned>(messages.size()));
  std::u16string text(count, count + 10);
  text += u"\r\n";
  for (const ScriptMessage& m : messages) {
    text += u"\r\n";
    text += m.id_line;
    text += u"\r\n";
    for (std::size_t k = 0; k < m.lines.size(); ++k) {
      if (k > 0) text += u"\r\n";
      for (const std::u16string& element : m.lines[k])
        text += element;
    }
    text += m.end_mark;
    text += u"\r\n";
  }
  return text;
}

TEST(ScriptCheck, ManyFaultsAreEachTheConversionsErrorForThatFaultAlone) {
  const CharacterMaps maps = make_maps(FontBuilder().ascii());
  const Lookups lookups = derive_lookups(maps);
  const CheckLookups check = derive_check_lookups(maps, lookups);
  std::uint32_t seed = 20261221;
  const auto next = [&seed](std::uint32_t n) {
    seed = seed * 1103515245 + 12345;
    return (seed >> 16) % n;
  };
  const std::u16string plain = u"abcdefgh XYZ.,!?;[]}";
  const std::u16string pieces[] = {u"{FD05}", u"{{", u"{0041}"};
  const std::u16string bad_characters[] = {u"\u2019", u"\u00a0", u"\U0001F600", u"\u2026"};
  const std::u16string bad_hex[] = {u"{FZ01}", u"{FD0}", u"{12}", u"{End}"};
  for (int round = 0; round < 2000; ++round) {
    std::vector<ScriptMessage> messages(4 + next(5));
    for (std::size_t m = 0; m < messages.size(); ++m) {
      char id[16];
      std::snprintf(id, sizeof id, "[%08X]", static_cast<unsigned>(m * 7 + next(5)));
      messages[m].id_line.assign(id, id + 10);
      // Two lines at least, so that a brace can stand at the end of one.
      for (std::uint32_t n = 2 + next(2); n > 0; --n) {
        std::vector<std::u16string> line;
        for (std::uint32_t k = next(12); k > 0; --k)
          line.push_back(next(6) == 0 ? pieces[next(3)] : std::u16string(1, plain[next(20)]));
        messages[m].lines.push_back(line);
      }
    }
    // Two to four different messages, each with one fault.
    std::vector<std::size_t> chosen;
    for (std::size_t m = 0; m < messages.size(); ++m)
      chosen.push_back(m);
    for (std::size_t k = chosen.size(); k > 1; --k)
      std::swap(chosen[k - 1], chosen[next(static_cast<std::uint32_t>(k))]);
    chosen.resize(2 + next(3));
    std::vector<ScriptMessage> faulty = messages;
    std::vector<std::string> alone;
    for (const std::size_t m : chosen) {
      ScriptMessage broken = messages[m];
      std::vector<std::u16string>& line =
          broken.lines[next(static_cast<std::uint32_t>(broken.lines.size()))];
      const auto at = line.begin() + next(static_cast<std::uint32_t>(line.size() + 1));
      switch (next(6)) {
        case 0:
          line.insert(at, bad_characters[next(4)]);
          break;
        case 1:
          line.insert(at, bad_hex[next(4)]);
          break;
        case 2:  // a brace at the end of a line that is not the last
          broken.lines.front().push_back(next(2) == 0 ? u"{" : u"{FD01");
          break;
        case 3:
          broken.id_line[1 + next(8)] = u'G';
          break;
        case 4:
          broken.id_line.pop_back();
          break;
        default:
          broken.end_mark = u"{end";
          break;
      }
      std::vector<ScriptMessage> one = messages;
      one[m] = broken;
      faulty[m] = broken;
      const std::string text =
          failure_of([&] { convert_txt_to_msg(unicode_file(render(one)), lookups); });
      // "\nline N: message\n" as "N message".
      const std::size_t colon = text.find(": ");
      ASSERT_TRUE(text.starts_with("\nline ") && colon != std::string::npos) << text;
      alone.push_back(text.substr(6, colon - 6) + " " +
                      text.substr(colon + 2, text.size() - colon - 3));
    }
    std::sort(alone.begin(), alone.end(), [](const std::string& a, const std::string& b) {
      return std::stoi(a) < std::stoi(b);
    });
    class Errors final : public FaultSink {
     public:
      std::vector<std::string> lines;
      void take(Fault fault) override {
        if (fault.severity != Fault::Severity::kError) return;
        std::string_view message = fault.message;
        if (message.ends_with('\n')) message.remove_suffix(1);
        lines.push_back(std::to_string(fault.line) + " " + std::string(message));
      }
    } errors;
    const Bytes script = unicode_file(render(faulty));
    check_txt(script, lookups, check, errors);
    std::string shown;  // the script, its ASCII units as they are, every other unit as '?'
    for (const char16_t unit : render(faulty))
      shown += unit < 0x80 ? static_cast<char>(unit) : '?';
    ASSERT_EQ(errors.lines, alone) << "round " << round << ":\n" << shown;
  }
}

TEST(ScriptCheck, LinesAreTheEditorsAndColumnsInTheUnitAsked) {
  const CharacterMaps maps = make_maps(FontBuilder().ascii().set(256, 0x3042));
  const Lookups lookups = derive_lookups(maps);
  // A lone CR ends a line for an editor (and breaks the message); the next
  // message's faults stand one line lower than the conversion counts.
  const Bytes script = unicode_file(
      u":00000002:\r\n\r\n[00000001]\r\nA\rB{end}\r\n"
      u"\r\n[00000002]\r\n\u3042\U0001F600x\u00e9{FD0x}{end}\r\n");
  const struct {
    ColumnUnit unit;
    std::vector<std::string> expected;
  } rows[] = {
      {ColumnUnit::kUtf16,
       {"4:2 error Expected LINE FEED not found", "8:2 error Character not found in table",
        "8:5 error Character not found in table", "8:10 error Wrong HEX code"}},
      {ColumnUnit::kUtf8,
       {"4:2 error Expected LINE FEED not found", "8:4 error Character not found in table",
        "8:9 error Character not found in table", "8:15 error Wrong HEX code"}},
      {ColumnUnit::kChar,
       {"4:2 error Expected LINE FEED not found", "8:2 error Character not found in table",
        "8:4 error Character not found in table", "8:9 error Wrong HEX code"}},
  };
  for (const auto& row : rows) {
    CheckLookups check = derive_check_lookups(maps, lookups);
    check.column_unit = row.unit;
    Keeper keeper;
    check_txt(script, lookups, check, keeper);
    EXPECT_EQ(keeper.faults, row.expected) << static_cast<int>(row.unit);
  }
  EXPECT_EQ(failure_of([&] { convert_txt_to_msg(script, lookups); }),
            "\nline 4: Expected LINE FEED not found\n");
}

// The check reads a body whose lines end in CR LF with line breaks as plain
// units, and one with a lone LF somewhere by its lines: an ID line read as
// text, a character fault and a broken HEX code are the same reports at the
// same lines in both.
TEST(ScriptCheck, ReportsAreTheSameWhereTheLinesAreNotCounted) {
  const CharacterMaps maps = make_maps(FontBuilder().ascii());
  const Lookups lookups = derive_lookups(maps);
  const CheckLookups check = derive_check_lookups(maps, lookups);
  const std::u16string script =
      u":00000002:\r\n\r\n[00000001]\r\nab\r\nc\u2019d{{end}\r\n\r\n[00000002]\r\n"
      u"e{FZ01}f{end}\r\n\r\n[00000003]\r\nx{end}\r\n";
  const auto reports = [&](std::u16string_view text) {
    struct Lines final : FaultSink {
      std::vector<std::string> lines;
      void take(Fault f) override {
        lines.push_back(std::to_string(f.line) + ":" + std::to_string(f.column) + " " +
                        std::string(f.message.substr(0, f.message.find('\n'))));
      }
    } sink;
    check_txt(unicode_file(text), lookups, check, sink);
    return sink.lines;
  };
  const std::vector<std::string> paired = reports(script);
  const std::vector<std::string> expected = {
      "5:2 " + std::string(script_text::kNotInTable.substr(0, script_text::kNotInTable.size() - 1)),
      "7:1 ID line read as message text",
      "8:4 " +
          std::string(script_text::kWrongHexCode.substr(0, script_text::kWrongHexCode.size() - 1)),
  };
  EXPECT_EQ(paired, expected);
  // A remark after the last message with a lone LF in it: the file's line
  // ends are no longer paired, and nothing is reported after it.
  EXPECT_EQ(reports(script + u";x\ny\r\n"), expected);
}

// A script whose message file would be too big is told so, though the text
// is within the size that the tool reads: with two-byte characters, where
// the text alone cannot show that the message file fits.
TEST(ScriptCheck, CountsTheBytesOfAMessageFileThatMayNotFit) {
  const CharacterMaps maps = make_maps(FontBuilder().ascii().set(256, 0x3042));
  const Lookups lookups = derive_lookups(maps);
  const CheckLookups check = derive_check_lookups(maps, lookups);
  struct Errors final : FaultSink {
    std::vector<std::string> seen;
    void take(Fault f) override { seen.push_back(f.detail); }
  };
  // One message of n characters: 16 bytes of header, 2 n and the end byte.
  const auto errors = [&](std::size_t n) {
    Bytes text = unicode_file(u":00000001:\r\n\r\n[00000001]\r\n");
    const std::size_t body = text.size();
    text.resize(body + 2 * n);
    for (std::size_t k = body; k < text.size(); k += 2) {
      text[k] = 0x42;
      text[k + 1] = 0x30;
    }
    const Bytes end = utf16(u"{end}\r\n");
    text.insert(text.end(), end.begin(), end.end());
    Errors sink;
    check_txt(text, lookups, check, sink);
    return sink.seen;
  };
  EXPECT_EQ(errors(8388600),
            std::vector<std::string>{
                "the message file would take 16777217 bytes: split the script into smaller files"});
  EXPECT_TRUE(errors(8388590).empty());
}

}  // namespace
}  // namespace kalvo::testing
