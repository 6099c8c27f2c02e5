// The options: words that begin with "--" before the font word, parsed once
// into a small value that the run flow reads.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "convert/check.hpp"

namespace kalvo {

struct Options {
  // What the run does after the options: the plain conversions unless an
  // option asks for something else.
  enum class Action { kConvert, kHelp, kVersion, kUnknown } action = Action::kConvert;
  bool check = false;  // --check: read and report every fault, write nothing
  bool po = false;     // --po: message files to PO catalogs, and PO catalogs back
  // --column-unit=utf16|utf8|char: how --check counts columns
  ColumnUnit column_unit = ColumnUnit::kUtf16;
  // --max-line=N, --max-lines=N: the text box --check warns past (0: none)
  std::size_t max_line = 0;
  std::size_t max_lines = 0;
  std::string language;        // --language=LL: the Language of the catalogs written
  std::string unknown;         // the word of an unknown option
  std::size_t words_used = 0;  // how many leading words were options, "--" included
  bool ended = false;          // "--" ended the options: later words are never options
};

// Reads the leading option words. The first word that does not begin with
// "--" ends the options: it is the font word, even where a later word begins
// with "--".
// "--" ends the options, so that a file name may begin with "--".
Options parse_options(std::span<const std::string> words);

// Whether a word after the two table words begins with "--" (an option put
// after the file names, such as "kalvo font tbl *.msg --po"): the run is
// refused before anything is read, so that no file is converted the wrong
// way. words are those after the options. A "--" of its own, among the
// options or right after the table words, lets file names begin with "--".
bool misplaced_option(std::span<const std::string> words, const Options& options);

// The file words of words (those after the options): all after the two
// table words, less a "--" that stands first among them.
std::span<const std::string> file_words(std::span<const std::string> words, const Options& options);

// The version from the build, as CMake's project() holds it ("1.1.0").
std::string_view tool_version();

}  // namespace kalvo
