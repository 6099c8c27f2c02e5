/*
 * Drives a run from the parsed options to the closing line. Help, version and unknown options are
 * answered first; then the command line is judged before any file is read, and --check branches
 * off to run_check. A conversion run loads the tables once, shares the derived lookups between the
 * files and converts these one after another in the order given. A failure leaves run as an
 * exception, so outputs saved for earlier files stay.
 */
#include "cli/run.hpp"

#include <cstddef>

#include "base/console.hpp"
#include "base/failure.hpp"
#include "base/file_services.hpp"
#include "base/processor.hpp"
#include "cli/check_run.hpp"
#include "cli/file_steps.hpp"
#include "cli/options.hpp"
#include "cli/table_files.hpp"
#include "convert/file_jobs.hpp"
#include "convert/lookups.hpp"
#include "convert/pieces.hpp"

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
      "  --column-unit=utf16|utf8|char\n"
      "              how --check counts columns: UTF-16 units (the default), UTF-8 bytes, "
      "characters\n"
      "  --help      show this text\n"
      "  --language=LL  with --po, the language of the catalogs made ('fr', 'pt_BR')\n"
      "  --max-line=N, --max-lines=N\n"
      "              with --check, warn where a line of a message holds more than N characters,\n"
      "              or a message more than N lines; with --po, both give each entry the\n"
      "              max-length flag that Weblate checks\n"
      "  --po        make a '.po' catalog from each '.msg' file, a '.new' file from each '.po'\n"
      "  --version   show the version\n");
}

#ifndef _WIN32
// True for anything that exists under the name, a folder too.
bool names_a_file(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0;
}
#endif

}  // namespace

std::vector<std::string> expand_wildcards(std::span<const std::string> words) {
  std::vector<std::string> expanded;
  expanded.reserve(words.size());
  for (const std::string& word : words) {
#ifndef _WIN32
    // An existing file whose own name holds '*' or '?' is taken as it stands, not as a pattern.
    if (word.find_first_of("*?") != std::string::npos && !names_a_file(word)) {
      glob_t matches{};
      // With flags 0 glob sorts the names. Any nonzero result, no match included, falls through to
      // push_back, so the pattern itself stays as the file word and is not silently dropped.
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
  // From here words[0] is the font and words[1] the table: for "--po font tbl a.msg" one word is
  // cut off.
  const std::span<const std::string> words = all_words.subspan(options.words_used);
  print_banner();
  // file_words is empty for fewer than three words too, so past this test words[0], words[1] and
  // files[0] exist.
  if (file_words(words, options).empty() || misplaced_option(words, options)) {
    print_usage();
    return 1;
  }
  // Not expanded yet: files[0] may still be a pattern.
  const std::span<const std::string> files = file_words(words, options);
  // Leaves before the steps that prepare for outputs, since a check writes none. The braces fill
  // CheckMode in the order of its members; max_line and max_lines have the same type, so swapping
  // them would still compile.
  if (options.check)
    return run_check(words[0], words[1], expand_wildcards(files),
                     {options.po, options.column_unit, options.max_line, options.max_lines});
  // The outputs go beside their inputs: the first one's folder is read for
  // stale temporaries while the tables load.
  expect_outputs_beside(files[0]);
  // The sinks are left at their throwing defaults, so a fault in either table ends the run before
  // a file is converted.
  Lookups lookups = derive_lookups(load_tables(words[0], words[1]));
  lookups.kernel = fastest_kernel(processor_has_avx2() && !portable_loops_forced());
  // Takes the kernel just chosen, so it must come second; forced portable loops reach this choice
  // only through that kernel.
  lookups.script_avx512 = fastest_script_avx512(lookups.kernel, processor_has_avx512());
  // A large file is converted in pieces at once, one per processor the run
  // may use.
  const Pieces pieces{processor_count()};
  // Expanded once, before the first output is saved, so files made by this run cannot join its own
  // list.
  const std::vector<std::string> inputs = expand_wildcards(files);
  // No output is ever written into a file that the run reads.
  note_input(words[0], true);
  note_input(words[1], true);
  // All inputs are noted before the first conversion, not each in its turn: with "a.msg a.txt" the
  // first file's output would be a.txt, which is still to be read as the second input.
  for (const std::string& word : inputs)
    note_input(word);
  for (const std::string& word : inputs) {
    // The kind depends on the word and on --po together.
    const FileJob job = file_job(word, options.po);
    say_progress(job.label, word);
    switch (job.kind) {
      case FileJob::Kind::kMsgToPo:
        // The language and the text box matter only in this direction; the way back takes just the
        // pieces.
        msg_to_po(word, lookups, options.language, pieces, {options.max_line, options.max_lines});
        break;
      case FileJob::Kind::kPoToMsg:
        po_to_msg(word, lookups, pieces);
        break;
      case FileJob::Kind::kMsgToTxt:
        msg_to_txt(word, lookups);
        break;
      case FileJob::Kind::kTxtToMsg:
        txt_to_msg(word, lookups);
        break;
      case FileJob::Kind::kUnknown:
        // Ends the run at this word, after its progress line: files before it are already
        // converted, those after it are not touched.
        fail(kExtensionNotAllowed);
    }
  }
  // Reached only when every file word was converted, since a failure leaves the loop by exception.
  say(kDoneLine);
  return 0;
}

}  // namespace kalvo
