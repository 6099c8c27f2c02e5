/*
 * Turns the leading "--" words into one Options value and tells which of the remaining words are
 * files. parse_options comes first: its words_used says how many words the caller cuts off, and
 * misplaced_option and file_words then expect the font word at index 0. Nothing is printed here; a
 * word that is not understood comes back as an action for the caller to act on.
 */
#include "cli/options.hpp"

#include <algorithm>
#include <charconv>

namespace kalvo {
namespace {

constexpr std::string_view kLanguageOption = "--language=";

// A language code as catalogs give it: two or three lower-case letters, then
// perhaps "_" and a region of two upper-case letters or three digits, then
// perhaps "@" and a variant of lower-case letters ("fr", "pt_BR", "sr@latin").
bool is_language(std::string_view code) {
  // Counts the characters from at on that satisfy is_char; 0 where at is already the end of the
  // code.
  const auto run = [&](std::size_t at, auto is_char) {
    std::size_t end = at;
    while (end < code.size() && is_char(code[end]))
      ++end;
    return end - at;
  };
  const auto lower = [](char ch) { return ch >= 'a' && ch <= 'z'; };
  const auto upper = [](char ch) { return ch >= 'A' && ch <= 'Z'; };
  const auto digit = [](char ch) { return ch >= '0' && ch <= '9'; };
  std::size_t at = run(0, lower);
  if (at < 2 || at > 3) return false;
  if (at < code.size() && code[at] == '_') {
    const std::size_t letters = run(at + 1, upper);
    // Digits are counted only where no letter stands, so one of the two counts is always 0 and
    // their sum is the region's length: "pt_BR" gives 2 + 0, "es_419" gives 0 + 3.
    const std::size_t digits = letters == 0 ? run(at + 1, digit) : 0;
    if (letters != 2 && digits != 3) return false;
    at += 1 + letters + digits;
  }
  if (at < code.size() && code[at] == '@') {
    const std::size_t variant = run(at + 1, lower);
    if (variant == 0) return false;
    at += 1 + variant;
  }
  // Whatever is left over refuses the code: "pt_BRA" stops at "pt_" with three letters, "fr-CA"
  // stops here with at 2 of 5.
  return at == code.size();
}

}  // namespace

namespace {

// The number N of a word "name=N", N a decimal from 1; 0 where the word is
// not that.
std::size_t number_after(const std::string& word, std::string_view name) {
  if (!word.starts_with(name)) return 0;
  const char* const first = word.data() + name.size();
  const char* const last = word.data() + word.size();
  std::size_t value = 0;
  const auto [end, error] = std::from_chars(first, last, value);
  // The whole rest must be digits: "12x" leaves end before last, and a number too large for size_t
  // sets error. A plain "0" also gives 0, so the caller cannot tell it from a bad word.
  if (error != std::errc() || end != last || first == last || *first == '+') return 0;
  return value;
}

}  // namespace

Options parse_options(std::span<const std::string> words) {
  Options options;
  for (const std::string& word : words) {
    if (!word.starts_with("--")) break;
    // Counted before the word is looked at, so that "--" is included: "--po -- font tbl a.msg"
    // gives 2.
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
    // A 0 falls through to the unknown option below, so "--max-line=0" ends the run instead of
    // meaning no limit. Of a repeated option the last one holds.
    if (const std::size_t n = number_after(word, "--max-line="); n > 0) {
      options.max_line = n;
      continue;
    }
    if (const std::size_t n = number_after(word, "--max-lines="); n > 0) {
      options.max_lines = n;
      continue;
    }
    if (word.starts_with(kLanguageOption) && is_language(word.substr(kLanguageOption.size()))) {
      options.language = word.substr(kLanguageOption.size());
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
  // Fewer than three words leave no file word, and front() below needs one.
  if (options.ended || words.size() < 3) return false;
  const std::span<const std::string> files = words.subspan(2);
  if (files.front() == "--") return false;
  return std::ranges::any_of(files, [](const std::string& word) { return word.starts_with("--"); });
}

std::span<const std::string> file_words(std::span<const std::string> words,
                                        const Options& options) {
  if (words.size() < 3) return {};
  std::span<const std::string> files = words.subspan(2);
  // Only one "--" is dropped, and none where the options were already ended by one: there it is a
  // file name. "font tbl --" leaves an empty span. The span points into the caller's words, which
  // must outlive it.
  if (!options.ended && files.front() == "--") files = files.subspan(1);
  return files;
}

std::string_view tool_version() {
  return KALVO_VERSION;
}

}  // namespace kalvo
