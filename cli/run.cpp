#include "cli/run.hpp"

#include <cstddef>

#include "base/console.hpp"
#include "base/failure.hpp"
#include "base/file_services.hpp"
#include "base/processor.hpp"
#include "cli/check_run.hpp"
#include "cli/file_steps.hpp"
#include "cli/options.hpp"
#include "convert/lookups.hpp"
#include "tables/conversion_table.hpp"

#ifndef _WIN32
#include <glob.h>
#include <sys/stat.h>
#endif

namespace kalvo {
namespace {

void print_banner() {
  say("\n"
      "KALVO " KALVO_SHORT_VERSION
      " - message script tool\n"
      "Converts the messages of a Nintendo DS game to editable script text and back\n"
      "\n");
}

void print_usage() {
  say("Usage: KALVO fonttbl tablename filename [filename [...]]\n"
      "\n"
      "* 'fonttbl' is the font table used by the game\n"
      "* 'tablename' is the table of conversion\n"
      "* create the '.txt' file from the '.msg' file\n"
      "* create the '.new' file from the '.txt' file\n"
      "* multiple filenames and wildcards are permitted\n");
}

// The options, one line each, shown by --help under the usage text.
void print_option_list() {
  say("\n"
      "Options, before 'fonttbl':\n"
      "  --check     report every fault of the files, write nothing\n"
      "  --help      show this text\n"
      "  --po        make a '.po' catalog from each '.msg' file, a '.new' file from each '.po'\n"
      "  --version   show the version\n");
}

#ifndef _WIN32
bool names_a_file(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0;
}
#endif

}  // namespace

bool has_extension(std::string_view name, std::string_view suffix) {
  if (suffix.empty() || name.size() < suffix.size()) return false;
  const std::string_view tail = name.substr(name.size() - suffix.size());
  for (std::size_t i = suffix.size(); i-- > 0;) {
    if ((static_cast<unsigned char>(tail[i]) & 0xDF) !=
        (static_cast<unsigned char>(suffix[i]) & 0xDF))
      return false;
  }
  return true;
}

std::vector<std::string> expand_wildcards(std::span<const std::string> words) {
  std::vector<std::string> expanded;
  expanded.reserve(words.size());
  for (const std::string& word : words) {
#ifndef _WIN32
    if (word.find_first_of("*?") != std::string::npos && !names_a_file(word)) {
      glob_t matches{};
      if (::glob(word.c_str(), 0, nullptr, &matches) == 0) {
        for (std::size_t i = 0; i < matches.gl_pathc; ++i)
          expanded.emplace_back(matches.gl_pathv[i]);
        ::globfree(&matches);
        continue;
      }
      ::globfree(&matches);
    }
#endif
    expanded.push_back(word);
  }
  return expanded;
}

int run(std::span<const std::string> all_words) {
  const Options options = parse_options(all_words);
  switch (options.action) {
    case Options::Action::kVersion:
      say("KALVO " + std::string(tool_version()) + "\n");
      return 0;
    case Options::Action::kHelp:
      print_banner();
      print_usage();
      print_option_list();
      return 0;
    case Options::Action::kUnknown:
      print_banner();
      say("Unknown option '" + options.unknown + "'\n\n");
      print_usage();
      return 1;
    case Options::Action::kConvert:
      break;
  }
  const std::span<const std::string> words = all_words.subspan(options.words_used);
  print_banner();
  if (file_words(words, options).empty() || misplaced_option(words, options)) {
    print_usage();
    return 1;
  }
  const std::span<const std::string> files = file_words(words, options);
  if (options.check) return run_check(words[0], words[1], expand_wildcards(files));
  Lookups lookups = derive_lookups(load_tables(words[0], words[1]));
  lookups.kernel = fastest_kernel(processor_has_avx2() && !portable_loops_forced());
  const std::vector<std::string> inputs = expand_wildcards(files);
  // No output is ever written into a file that the run reads.
  note_input(words[0], true);
  note_input(words[1], true);
  for (const std::string& word : inputs)
    note_input(word);
  for (const std::string& word : inputs) {
    if (options.po && has_extension(word, ".msg")) {
      say_progress("MSG->PO", word);
      msg_to_po(word, lookups);
    } else if (options.po && has_extension(word, ".po")) {
      say_progress("PO->MSG", word);
      po_to_msg(word, lookups);
    } else if (has_extension(word, ".msg")) {
      say_progress("MSG->TXT", word);
      msg_to_txt(word, lookups);
    } else if (has_extension(word, ".txt")) {
      say_progress("TXT->MSG", word);
      txt_to_msg(word, lookups);
    } else {
      say_progress("????????", word);
      fail(kExtensionNotAllowed);
    }
  }
  say("\nDone\n");
  return 0;
}

}  // namespace kalvo
