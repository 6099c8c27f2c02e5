// The check mode (--check): the tables and every file word read and checked
// in memory, each fault printed as one line that editors and CI logs can
// jump to, nothing written.
#pragma once

#include <cstddef>
#include <span>
#include <string>

#include "convert/check.hpp"

namespace kalvo {

// What the options ask of the check: whether .po words are catalogs
// (--po), and how columns are counted.
struct CheckMode {
  bool po = false;
  ColumnUnit column_unit = ColumnUnit::kUtf16;
  std::size_t max_line = 0;  // the text box (0: no limit)
  std::size_t max_lines = 0;
};

// Runs the check on the font word, the table word and the file words (with
// wildcards expanded); gives the exit status: 1 when an error was found.
int run_check(const std::string& font_path, const std::string& table_path,
              std::span<const std::string> files, CheckMode mode = {});

}  // namespace kalvo
