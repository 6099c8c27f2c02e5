/*
 * Checks how names given to the program are sorted out: the test of a name's ending that
 * disregards letter case, and, except on Windows, the expansion of wildcards.
 */
#include <filesystem>

#include "cli/run.hpp"
#include "test_support.hpp"

namespace kalvo::testing {
namespace {

// The '.' is 0x2E, and 0x0E is the same byte without bit 0x20, so the last row matches. An empty
// suffix matches nothing, though every string ends in it.
TEST(HasExtension, IgnoresLetterCaseByBit0x20) {
  struct Case {
    const char *name, *suffix;
    bool expected;
  } cases[] = {{"DATA.MSG", ".msg", true},
               {"Data.Msg", ".msg", true},
               {"NOTES.TXT", ".txt", true},
               {".msg", ".msg", true},
               {"a.ms", ".msg", false},
               {"msg", ".msg", false},
               {"a.msg.bak", ".msg", false},
               {"", ".msg", false},
               {"a.msg", "", false},
               // Clearing bit 0x20 also pairs some non-letters, as the rule says.
               {"a\x0emsg", ".msg", true}};
  for (const Case& c : cases)
    EXPECT_EQ(has_extension(c.name, c.suffix), c.expected) << c.name;
}

#ifndef _WIN32
TEST(ExpandWildcards, ExpandsUnmatchedPatternsInSortedOrder) {
  TempDir dir;
  for (const char* name : {"b.msg", "a.msg", "c.txt", "star*.msg"})
    dir.write(name, {});
  const std::vector<std::string> words = {dir.path("*.msg"), dir.path("?.txt"),
                                          dir.path("none*.msg"), dir.path("star*.msg"),
                                          "plain.msg"};
  // The matches of a word take its place and are sorted among themselves only, so c.txt comes
  // after star*.msg. A pattern without a match, none*.msg, stays as written. The file star*.msg
  // fits two of the words and is listed twice.
  const std::vector<std::string> expected = {
      dir.path("a.msg"), dir.path("b.msg"),     dir.path("star*.msg"),
      dir.path("c.txt"), dir.path("none*.msg"), dir.path("star*.msg"),
      "plain.msg"};
  EXPECT_EQ(expand_wildcards(words), expected);
}
#endif

}  // namespace
}  // namespace kalvo::testing
