/*
 * Pins the exact wording of the hints that describe a character or a wrong encoding to the user.
 */
#include "formats/text_hints.hpp"
#include "test_support.hpp"

namespace kalvo::testing {
namespace {

TEST(TextHints, NamesWhatCannotBeSeen) {
  using text_hints::describe_unit;
  EXPECT_EQ(describe_unit(0x00A0), "U+00A0 NO-BREAK SPACE");
  EXPECT_EQ(describe_unit(0x0009), "U+0009 TAB");
  EXPECT_EQ(describe_unit(0x2019), "'\u2019' U+2019");
  // The pair joins as 0x10000 + (0x3D << 10) + 0x200 = 0x1F600; without its partner, DE00 has no
  // character to show.
  EXPECT_EQ(describe_unit(0xD83D, 0xDE00), "'\U0001F600' U+1F600 (UTF-16 units D83D DE00)");
  EXPECT_EQ(describe_unit(0xDE00), "U+DE00 (a lone surrogate)");
  EXPECT_EQ(text_hints::encoding_detail(bytes({':', 0, '0', 0})),
            "the file is UTF-16 LE without a byte-order mark: save it as UTF-16 LE with a "
            "byte-order mark (\"Unicode\")");
}

}  // namespace
}  // namespace kalvo::testing
