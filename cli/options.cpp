#include "cli/options.hpp"

#include <charconv>

namespace kalvo {

namespace {

// The number N of a word "name=N", N a decimal from 1; 0 where the word is
// not that.
std::size_t number_after(const std::string& word, std::string_view name) {
  if (!word.starts_with(name)) return 0;
  const char* const first = word.data() + name.size();
  const char* const last = word.data() + word.size();
  std::size_t value = 0;
  const auto [end, error] = std::from_chars(first, last, value);
  if (error != std::errc() || end != last || first == last || *first == '+') return 0;
  return value;
}

}  // namespace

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
    if (const std::size_t n = number_after(word, "--max-line="); n > 0) {
      options.max_line = n;
      continue;
    }
    if (const std::size_t n = number_after(word, "--max-lines="); n > 0) {
      options.max_lines = n;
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
