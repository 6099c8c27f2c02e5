// The check mode (--check): the tables and every file word read and checked
// in memory, each fault printed as one line that editors and CI logs can
// jump to, nothing written.
#pragma once

#include <span>
#include <string>

namespace kalvo {

// Runs the check on the font word, the table word and the file words (with
// wildcards expanded); gives the exit status: 1 when an error was found.
int run_check(const std::string& font_path, const std::string& table_path,
              std::span<const std::string> files);

}  // namespace kalvo
