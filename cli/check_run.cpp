#include "cli/check_run.hpp"

#include <optional>

#include "base/console.hpp"
#include "base/file_names.hpp"
#include "base/file_services.hpp"
#include "base/mapped_input.hpp"
#include "base/processor.hpp"
#include "base/run_lines.hpp"
#include "base/side_task.hpp"
#include "cli/file_steps.hpp"
#include "cli/table_files.hpp"
#include "convert/check.hpp"
#include "convert/check_compare.hpp"
#include "convert/check_txt.hpp"
#include "convert/lookups.hpp"
#include "convert/message_codes.hpp"
#include "convert/po_to_msg.hpp"
#include "formats/po_format.hpp"

namespace kalvo {
namespace {

// What the check counts over the whole run.
struct Totals {
  int errors = 0;
  int warnings = 0;
};

// Prints each fault of one file as its report line.
class FileReport final : public FaultSink {
 public:
  FileReport(std::string_view file, Totals& totals) : file_(file), totals_(totals) {}
  void take(Fault fault) override {
    if (fault.severity == Fault::Severity::kError) ++totals_.errors;
    if (fault.severity == Fault::Severity::kWarning) ++totals_.warnings;
    say(report_line(file_, fault));
  }

 private:
  std::string_view file_;
  Totals& totals_;
};

// The detail of a catalog word checked without --po, which the conversion
// refuses too.

// side_thread: whether an original may be read on a thread of its own.
void check_file(const std::string& word, const Lookups& lookups, const CheckLookups& check,
                const CheckMode& mode, bool side_thread, Totals& totals) {
  FileReport report(word, totals);
  const bool is_msg = has_extension(word, ".msg");
  const bool is_po = has_extension(word, ".po");
  if (!is_msg && !is_po && !has_extension(word, ".txt")) {
    say_progress(kUnknownLabel, word);
    report.take(Fault::error(kExtensionNotAllowed, std::string(kNotCheckedDetail)));
    return;
  }
  if (is_po && !mode.po) {
    say_progress(kUnknownLabel, word);
    report.take(Fault::error(kExtensionNotAllowed, std::string(check_messages::kHintAddPo)));
    return;
  }
  say_progress(kCheckingLabel, word);
  try {
    if (is_po) {
      // A catalog is checked as its conversion reads it: each broken entry
      // once, and the first fault of the catalog's own form; in one piece.
      check_po(load_file(word, report, po_file::kMaxCatalogSize), lookups, check, report,
               Pieces{1});
      return;
    }
    const std::string original_name = is_msg ? std::string() : original_beside(word);
    // Each file mapped, as the conversions take it, so that a large script
    // costs no copy; where it cannot be read, map_input hands why to the
    // report (StopReading follows).
    if (original_name.empty()) {
      const MappedInput data = map_input(word, report);
      if (!is_msg)
        report.take(Fault::note_at(check_messages::kNotCompared, 1, 1,
                                   std::string(check_messages::kHintNoOriginal)));
      if (is_msg)
        check_msg(data.bytes(), lookups, check, report);
      else
        check_txt(data.bytes(), lookups, check, report);
      data.check_whole();
      return;
    }
    // The original's codes are read on a thread of their own while the
    // script is read, and compared once both are (only where the script
    // has no error). The script is mapped first: a new mapping waits while
    // another thread's mapping is being filled in, and the script mapped
    // after the original was seen to wait for most of the original's pages.
    const MappedInput data = map_input(word, report);
    MessageCodes original;
    const auto read_original = [&] {
      try {
        const MappedInput bytes = map_input(original_name, discarding_sink());
        original = read_message_codes(bytes.bytes(), check);
        bytes.check_whole();
      } catch (const StopReading&) {
        // An original that cannot be read is not compared.
        original = {};
      }
    };
    // On one processor a thread of its own gains nothing: the original is
    // then read after the script, and only where it is compared.
    std::optional<SideTask> reading;
    if (side_thread) reading.emplace(read_original);
    ScriptRead read = check_txt(data.bytes(), lookups, check);
    if (read.comparable) {
      if (reading)
        reading->join();
      else
        read_original();
      compare_with_original(read, original, original_name);
    }
    report_script(read, report);
    data.check_whole();
  } catch (const StopReading&) {
    // The file could not be loaded: its report is printed.
  }
}

}  // namespace

int run_check(const std::string& font_path, const std::string& table_path,
              std::span<const std::string> files, CheckMode mode) {
  Totals totals;
  FileReport font_report(font_path, totals);
  FileReport table_report(table_path, totals);
  const CharacterMaps maps = load_tables(font_path, table_path, font_report, table_report);
  if (totals.errors > 0) {
    say(checked_tables_line(totals.errors, totals.warnings));
    return 1;
  }
  Lookups lookups = derive_lookups(maps);
  lookups.kernel = fastest_kernel(processor_has_avx2() && !portable_loops_forced());
  CheckLookups check = derive_check_lookups(maps, lookups);
  check.column_unit = mode.column_unit;
  if (mode.max_line > 0) check.max_line = mode.max_line;
  if (mode.max_lines > 0) check.max_lines = mode.max_lines;
  const bool side_thread = processor_count() > 1;
  for (const std::string& word : files)
    check_file(word, lookups, check, mode, side_thread, totals);
  say(checked_files_line(static_cast<int>(files.size()), totals.errors, totals.warnings));
  return totals.errors > 0 ? 1 : 0;
}

}  // namespace kalvo
