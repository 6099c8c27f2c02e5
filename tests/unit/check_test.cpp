// The check: the faults a keeping sink collects, where the normal sink
// throws the first.
#include <string>
#include <vector>

#include "convert/check.hpp"
#include "formats/text_hints.hpp"
#include "tables/conversion_table.hpp"
#include "tables/font_table.hpp"
#include "test_support.hpp"

namespace kalvo::testing {
namespace {

// Keeps every fault as "LINE:COLUMN severity message".
class Keeper final : public FaultSink {
 public:
  std::vector<std::string> faults;
  // Drops one newline at the end of the message, so that the expected lists hold the bare text. It
  // returns instead of throwing, which lets the reading go on to the next fault.
  void take(Fault fault) override {
    std::string_view message = fault.message;
    if (message.ends_with('\n')) message.remove_suffix(1);
    const char* severity = fault.severity == Fault::Severity::kError     ? "error"
                           : fault.severity == Fault::Severity::kWarning ? "warning"
                                                                         : "note";
    faults.push_back(std::to_string(fault.line) + ":" + std::to_string(fault.column) + " " +
                     severity + " " + std::string(message));
  }
};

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

TEST(OriginalCodes, FastReadingIsThePlainOne) {
  // 'A' and 'B' have characters, FA00 too; FA01 and every FDxx but FD00 are control codes.
  const CharacterMaps maps = make_maps(FontBuilder().set('A', 'A').set('B', 'B').set(256, 0x3042));
  const Lookups lookups = derive_lookups(maps);
  const CheckLookups check = derive_check_lookups(maps, lookups);
  EXPECT_EQ(check.first_control_lead, 0xFAu);
  // With every FAxx a character, the control codes start at FB: the fast
  // reading passes over FA lead bytes without looking at their codes.
  FontBuilder all_fa = FontBuilder().set('A', 'A').set('B', 'B');
  // Slot 256 + k is the code FA00 + k, so the loop leaves no FAxx code without a character.
  for (unsigned k = 0; k < 256; ++k)
    all_fa.set(256 + k, static_cast<std::uint16_t>(0x3042 + k));
  const CharacterMaps fa_maps = make_maps(all_fa);
  const Lookups fa_lookups = derive_lookups(fa_maps);
  const CheckLookups fa_check = derive_check_lookups(fa_maps, fa_lookups);
  EXPECT_EQ(fa_check.first_control_lead, 0xFBu);
  // Two pieces have a second byte that looks like something else: FA FF holds the value of the end
  // byte, FE FA that of a lead byte. A reading that falls out of step with the pairs would take
  // them wrongly.
  const std::uint8_t pieces[][2] = {{'A', 0},     {'B', 0},     {0xFA, 0x00},
                                    {0xFA, 0x01}, {0xFD, 0x00}, {0xFD, 0x05},
                                    {0xFA, 0xFF}, {0xFE, 0xFA}, {0xFF, 0}};
  std::uint32_t seed = 12345;
  // The fixed seed gives the same files in each run, so the round number in a failure leads back
  // to its file. The high half is used because the low bits of such a generator repeat after few
  // steps.
  const auto next = [&seed](std::uint32_t n) {
    seed = seed * 1103515245 + 12345;
    return (seed >> 16) % n;
  };
  for (int round = 0; round < 2000; ++round) {
    const std::uint32_t count = next(6);
    Bytes text;
    std::vector<std::uint32_t> offsets;
    for (std::uint32_t m = 0; m < count; ++m) {
      offsets.push_back(static_cast<std::uint32_t>(text.size()));
      for (std::uint32_t n = next(20); n > 0; --n) {
        const auto& piece = pieces[next(8)];
        text.push_back(piece[0]);
        // A byte below FA is a whole code; from FA up the second byte belongs to it.
        if (piece[0] >= 0xFA) text.push_back(piece[1]);
      }
      if (next(10) != 0) text.push_back(0xFF);  // now and then a message without its end
    }
    // Puts offsets out of file order, so a message need not end where the next entry's begins.
    // Without the test of count, count - 1 would wrap for an empty table.
    if (next(4) == 0 && count > 1) std::swap(offsets[0], offsets[count - 1]);
    Bytes msg;
    const auto u32 = [&msg](std::uint32_t v) {
      for (int k = 0; k < 4; ++k)
        msg.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
    };
    // One word for itself and two for each message: 28 for three messages. That is where the zero
    // word after the pairs stands; the text starts 4 bytes later, and the offsets count from
    // there.
    u32(4 + 8 * count);
    for (std::uint32_t m = 0; m < count; ++m) {
      u32(m + 1);
      u32(offsets[m]);
    }
    u32(0);
    msg.insert(msg.end(), text.begin(), text.end());
    // Up to two stray bytes after the text, which may look like a code or like half of one.
    for (std::uint32_t pad = next(3); pad > 0; --pad)
      msg.push_back(static_cast<std::uint8_t>(next(256)));
    ASSERT_EQ(read_message_codes(msg, check), read_message_codes_plain(msg, check)) << round;
    ASSERT_EQ(read_message_codes(msg, fa_check), read_message_codes_plain(msg, fa_check)) << round;
  }
}

TEST(TextHints, NamesWhatCannotBeSeen) {
  using text_hints::describe_unit;
  EXPECT_EQ(describe_unit(0x00A0), "U+00A0 NO-BREAK SPACE");
  EXPECT_EQ(describe_unit(0x0009), "U+0009 TAB");
  EXPECT_EQ(describe_unit(0x2019), "'\u2019' U+2019");
  // The pair joins as 0x10000 + (0x3D << 10) + 0x200 = 0x1F600; DE00 without its first half stays
  // a bare unit.
  EXPECT_EQ(describe_unit(0xD83D, 0xDE00), "'\U0001F600' U+1F600 (UTF-16 units D83D DE00)");
  EXPECT_EQ(describe_unit(0xDE00), "U+DE00 (a lone surrogate)");
  EXPECT_EQ(text_hints::encoding_detail(bytes({':', 0, '0', 0})),
            "the file is UTF-16 LE without a byte-order mark: save it as UTF-16 LE with a "
            "byte-order mark (\"Unicode\")");
}

}  // namespace
}  // namespace kalvo::testing
