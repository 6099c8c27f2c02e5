// The run from start to end: banner, command line, tables, one conversion per
// file word, the closing "Done".
#pragma once

#include <span>
#include <string>
#include <vector>

#include "base/file_names.hpp"
#include "base/run_lines.hpp"

namespace kalvo {

// Where the shell left a file word with '*' or '?' that names no file, the
// names that match it, in sorted order; a pattern that matches nothing stays.
// On Windows the C runtime has already expanded the words.
std::vector<std::string> expand_wildcards(std::span<const std::string> words);

// Runs the tool on the words after the program's name. Gives the exit status
// of a complete run or of the usage text; any other failure throws Failure.
int run(std::span<const std::string> words);

}  // namespace kalvo
