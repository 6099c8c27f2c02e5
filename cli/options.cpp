#include "cli/options.hpp"

namespace kalvo {

Options parse_options(std::span<const std::string> words) {
  Options options;
  for (const std::string& word : words) {
    if (!word.starts_with("--")) break;
    ++options.words_used;
    if (word == "--check") {
      options.check = true;
      continue;
    }
    if (word == "--po") {
      options.po = true;
      continue;
    }
    if (word == "--column-unit=utf16") {
      options.column_unit = ColumnUnit::kUtf16;
      continue;
    }
    if (word == "--column-unit=utf8") {
      options.column_unit = ColumnUnit::kUtf8;
      continue;
    }
    if (word == "--column-unit=char") {
      options.column_unit = ColumnUnit::kChar;
      continue;
    }
    if (word == "--help") {
      options.action = Options::Action::kHelp;
    } else if (word == "--version") {
      options.action = Options::Action::kVersion;
    } else {
      options.action = Options::Action::kUnknown;
      options.unknown = word;
    }
    // --help and --version answer at once; an unknown option ends the run.
    break;
  }
  return options;
}

std::string_view tool_version() {
  return KALVO_VERSION;
}

}  // namespace kalvo
