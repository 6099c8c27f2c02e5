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
  std::size_t words_used = 0;  // how many leading words were options
};

// Reads the leading option words. The first word that does not begin with
// "--" ends the options: it is the font word, even where a later word begins
// with "--".
Options parse_options(std::span<const std::string> words);

// The version from the build, as CMake's project() holds it ("1.1.0").
std::string_view tool_version();

}  // namespace kalvo
