#include "cli/options.hpp"

#include <algorithm>

namespace kalvo {

Options parse_options(std::span<const std::string> words) {
  Options options;
  for (const std::string& word : words) {
    if (!word.starts_with("--")) break;
    ++options.words_used;
    if (word == "--") {
      options.ended = true;
      break;
    }
    if (word == "--check") {
      options.check = true;
      continue;
    }
    if (word == "--po") {
      options.po = true;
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

bool misplaced_option(std::span<const std::string> words, const Options& options) {
  if (options.ended || words.size() < 3) return false;
  const std::span<const std::string> files = words.subspan(2);
  if (files.front() == "--") return false;
  return std::ranges::any_of(files, [](const std::string& word) { return word.starts_with("--"); });
}

std::span<const std::string> file_words(std::span<const std::string> words,
                                        const Options& options) {
  if (words.size() < 3) return {};
  std::span<const std::string> files = words.subspan(2);
  if (!options.ended && files.front() == "--") files = files.subspan(1);
  return files;
}

std::string_view tool_version() {
  return KALVO_VERSION;
}

}  // namespace kalvo
