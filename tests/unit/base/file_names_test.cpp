/*
 * Checks how an output name is made from an input name, and which names are tried when a script's
 * original is looked for.
 */
#include "base/file_names.hpp"
#include "test_support.hpp"

namespace kalvo::testing {
namespace {

TEST(OutputName, CutsTheOldSuffixWhateverItsCase) {
  struct Case {
    const char *input, *drop, *add, *expected;
  } cases[] = {{"dir/A.MSG", ".msg", ".txt", "dir/A.txt"},
               {"x.txt", ".txt", ".new", "x.new"},
               {".msg", ".msg", ".txt", ".txt"},
               {"a.b/c.Txt", ".txt", ".new", "a.b/c.new"}};
  for (const Case& c : cases)
    EXPECT_EQ(output_name(c.input, c.drop, c.add), c.expected);
  // A result cut to some fixed length would show here.
  const std::string long_name = std::string(300, 'n') + ".msg";
  EXPECT_EQ(output_name(long_name, ".msg", ".txt"), std::string(300, 'n') + ".txt");
}

// The names of a script's original: every letter case once, the script's own first.
TEST(FileNames, OriginalNamesTryTheScriptsOwnCaseFirst) {
  const std::vector<std::string> names = original_names("dir/a.TxT");
  // Three letters in two cases each give 2 * 2 * 2 = 8 names, from the script's own pattern to its
  // exact opposite.
  ASSERT_EQ(names.size(), 8u);
  EXPECT_EQ(names.front(), "dir/a.MsG");
  EXPECT_EQ(names.back(), "dir/a.mSg");
  std::vector<std::string> sorted = names;
  std::sort(sorted.begin(), sorted.end());
  // std::unique finds equal neighbours only, hence the sort; getting the end back means that no
  // name comes twice.
  EXPECT_EQ(std::unique(sorted.begin(), sorted.end()), sorted.end());
  EXPECT_EQ(original_names("x.txt").front(), "x.msg");
}

}  // namespace
}  // namespace kalvo::testing
