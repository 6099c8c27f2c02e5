#include "cli/check_run.hpp"

#include <filesystem>
#include <optional>
#include <system_error>

#include "base/console.hpp"
#include "base/file_names.hpp"
#include "base/file_services.hpp"
#include "base/mapped_input.hpp"
#include "base/run_lines.hpp"
#include "base/side_task.hpp"
#include "cli/file_steps.hpp"
#include "cli/table_files.hpp"
#include "convert/check.hpp"
#include "convert/lookups.hpp"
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

// A file's bytes for the check: mapped, as the conversions take them, where
// load_file would take the file (a readable regular file of an accepted
// size), so that a large script costs no copy; else read by load_file, which
// hands why it cannot be read to sink (StopReading follows).
class CheckInput {
 public:
  CheckInput(const std::string& path, FaultSink& sink) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (!error && size >= kMinFileSize && size <= kMaxFileSize && is_file(path))
      mapped_.emplace(map_input(path));
    else
      read_ = load_file(path, sink);
  }
  std::span<const std::uint8_t> bytes() const {
    return mapped_ ? mapped_->bytes() : std::span<const std::uint8_t>(read_);
  }
  // Fails with "File read error" where a mapped file became shorter while it was read.
  void check_whole() const {
    if (mapped_) mapped_->check_whole();
  }

 private:
  std::optional<MappedInput> mapped_;
  ByteBuffer read_;
};

// The detail of a catalog word checked without --po, which the conversion
// refuses too.

void check_file(const std::string& word, const Lookups& lookups, const CheckLookups& check,
                const CheckMode& mode, Totals& totals) {
  FileReport report(word, totals);
  const bool is_msg = has_extension(word, ".msg");
  const bool is_po = has_extension(word, ".po");
  if (!is_msg && !is_po && !has_extension(word, ".txt")) {
    say_progress(kUnknownLabel, word);
    report.take({Fault::Severity::kError, Fault::Form::kPlain, kExtensionNotAllowed, 1, 1,
                 std::string(kNotCheckedDetail)});
    return;
  }
  if (is_po && !mode.po) {
    say_progress(kUnknownLabel, word);
    report.take({Fault::Severity::kError, Fault::Form::kPlain, kExtensionNotAllowed, 1, 1,
                 std::string(check_messages::kHintAddPo)});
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
    if (original_name.empty()) {
      const CheckInput data(word, report);
      if (!is_msg)
        report.take({Fault::Severity::kNote, Fault::Form::kAtLine, check_messages::kNotCompared, 1,
                     1, std::string(check_messages::kHintNoOriginal)});
      if (is_msg)
        check_msg(data.bytes(), lookups, check, report);
      else
        check_txt(data.bytes(), lookups, check, report, std::span<const std::uint8_t>{});
      data.check_whole();
      return;
    }
    // The original's codes are read on a thread of their own while the
    // script is read, and compared once both are.
    MessageCodes original;
    SideTask reading([&] {
      try {
        const CheckInput bytes(original_name, discarding_sink());
        original = read_message_codes(bytes.bytes(), check);
        bytes.check_whole();
      } catch (const StopReading&) {
        // An original that cannot be read is not compared.
        original = {};
      }
    });
    const CheckInput data(word, report);
    check_txt(
        data.bytes(), lookups, check, report,
        [&]() -> const MessageCodes& {
          reading.join();
          return original;
        },
        original_name);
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
  const Lookups lookups = derive_lookups(maps);
  CheckLookups check = derive_check_lookups(maps, lookups);
  check.column_unit = mode.column_unit;
  if (mode.max_line > 0) check.max_line = mode.max_line;
  if (mode.max_lines > 0) check.max_lines = mode.max_lines;
  for (const std::string& word : files)
    check_file(word, lookups, check, mode, totals);
  say(checked_files_line(static_cast<int>(files.size()), totals.errors, totals.warnings));
  return totals.errors > 0 ? 1 : 0;
}

}  // namespace kalvo
