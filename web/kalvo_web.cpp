// The page's engine: the same conversions and checks as the console tool,
// on bytes the page hands over, each step's console lines written to a log
// the page shows. Where the console tool stops at a failing file, the page
// goes on with the next one: each file gets its own outcome.
#include <cstdint>
#include <cstdlib>
#include <new>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>

#include "base/byte_buffer.hpp"
#include "base/failure.hpp"
#include "base/fault.hpp"
#include "base/file_names.hpp"
#include "base/processor.hpp"
#include "base/run_lines.hpp"
#include "convert/check.hpp"
#include "convert/check_compare.hpp"
#include "convert/check_txt.hpp"
#include "convert/file_jobs.hpp"
#include "convert/lookups.hpp"
#include "convert/message_codes.hpp"
#include "convert/msg_to_po.hpp"
#include "convert/msg_to_txt.hpp"
#include "convert/pieces.hpp"
#include "convert/po_to_msg.hpp"
#include "convert/txt_to_msg.hpp"
#include "formats/po_format.hpp"
#include "tables/conversion_table.hpp"
#include "tables/font_table.hpp"

namespace kalvo {
namespace {

using Bytes = std::span<const std::uint8_t>;

// What the page reads after each call.
struct Session {
  std::string log;          // the console lines of the last call
  ByteBuffer output;        // the last conversion's output
  std::string output_name;  // and its file name
  std::optional<Lookups> lookups;
  std::optional<CheckLookups> check;
  int errors = 0;  // the check's totals over the run
  int warnings = 0;
  int files = 0;
};

Session& session() {
  static Session s;
  return s;
}

// Each fault of one file as its report line, counted in the run's totals.
class FileReport final : public FaultSink {
 public:
  explicit FileReport(std::string_view file) : file_(file) {}
  void take(Fault fault) override {
    if (fault.severity == Fault::Severity::kError) ++session().errors;
    if (fault.severity == Fault::Severity::kWarning) ++session().warnings;
    session().log += report_line(file_, fault);
  }

 private:
  std::string_view file_;
};

// A file's bytes as the console tool takes them from load_file: the same
// size limits (a catalog's larger), the same faults.
Bytes file_bytes(const std::uint8_t* data, std::size_t size, FaultSink& sink,
                 std::size_t max_size = kMaxFileSize) {
  check_file_size(size, sink, max_size);
  return {data, size};
}

// Runs step; a failure's console text (or the memory error) goes to the
// log. Gives whether the step completed.
template <class Step>
bool guarded(Step step) {
  try {
    step();
    return true;
  } catch (const Failure& failure) {
    session().log += failure.console_text();
  } catch (const std::bad_alloc&) {
    session().log += kMemoryError;
  } catch (const std::length_error&) {
    session().log += kMemoryError;
  }
  return false;
}

// Reads both tables into maps, as the console tool does after its banner.
// Where a sink keeps a fault of the font, the table is still read.
CharacterMaps read_tables(Bytes font, const char* font_name, Bytes table, const char* table_name,
                          FaultSink& font_sink, FaultSink& table_sink) {
  CharacterMaps maps;
  session().log += progress_line(kReadingFont, font_name);
  try {
    build_font_maps(file_bytes(font.data(), font.size(), font_sink), maps, font_sink);
  } catch (const StopReading&) {
    // The font's fault is with its sink.
  }
  session().log += progress_line(kReadingTable, table_name);
  try {
    apply_conversion_table(file_bytes(table.data(), table.size(), table_sink), maps, table_sink);
  } catch (const StopReading&) {
    // The table's fault is with its sink.
  }
  return maps;
}

Lookups lookups_of(const CharacterMaps& maps) {
  Lookups lookups = derive_lookups(maps);
  lookups.kernel = fastest_kernel(processor_has_avx2() && !portable_loops_forced());
  lookups.script_avx512 = fastest_script_avx512(lookups.kernel, processor_has_avx512());
  return lookups;
}

}  // namespace
}  // namespace kalvo

using namespace kalvo;

extern "C" {

// Memory the page fills with a file's bytes before a call, and frees after.
std::uint8_t* kalvo_alloc(std::size_t size) {
  return static_cast<std::uint8_t*>(std::malloc(size == 0 ? 1 : size));
}
void kalvo_free(std::uint8_t* block) {
  std::free(block);
}

const char* kalvo_log() {
  return session().log.c_str();
}
const std::uint8_t* kalvo_output() {
  return session().output.data();
}
std::size_t kalvo_output_size() {
  return session().output.size();
}
const char* kalvo_output_name() {
  return session().output_name.c_str();
}
// The largest file a run takes (catalog: a .po read with --po, which may be
// larger): the page does not copy a larger one in.
std::size_t kalvo_max_file_size(int catalog) {
  return catalog != 0 ? po_file::kMaxCatalogSize : kMaxFileSize;
}
const char* kalvo_version() {
  return KALVO_VERSION;
}

// Reads the font and the table for conversions; gives 1 where both were read.
int kalvo_open_tables(const std::uint8_t* font, std::size_t font_size, const char* font_name,
                      const std::uint8_t* table, std::size_t table_size, const char* table_name) {
  Session& s = session();
  s.log.clear();
  s.lookups.reset();
  s.check.reset();
  return guarded([&] {
    s.lookups = lookups_of(read_tables({font, font_size}, font_name, {table, table_size},
                                       table_name, throwing_sink(), throwing_sink()));
  });
}

// Converts one file by its name's extension (po: as --po does); gives 1 and
// the output where it converted, else 0 and the failure in the log.
// modified is the file's time in seconds since 1970 (a catalog made from a
// message file takes its date); original (original_size bytes, named
// original_name) is the message file of a catalog's name, where the page has
// it: the catalog is then built over it, as beside its original.
int kalvo_convert(const char* name, const std::uint8_t* data, std::size_t size, int po,
                  double modified, const std::uint8_t* original, std::size_t original_size,
                  const char* original_name) {
  Session& s = session();
  s.log.clear();
  s.output = ByteBuffer();
  s.output_name.clear();
  const FileJob job = file_job(name, po != 0);
  s.log += progress_line(job.label, name);
  if (!s.lookups) return 0;
  const Lookups& lookups = *s.lookups;
  // The page's engine has no threads: every file is converted in one piece.
  const Pieces pieces{1};
  return guarded([&] {
    if (job.kind == FileJob::Kind::kUnknown) fail(kExtensionNotAllowed);
    const Bytes bytes =
        file_bytes(data, size, throwing_sink(),
                   job.kind == FileJob::Kind::kPoToMsg ? po_file::kMaxCatalogSize : kMaxFileSize);
    switch (job.kind) {
      case FileJob::Kind::kMsgToTxt:
        s.output = convert_msg_to_txt(bytes, lookups);
        break;
      case FileJob::Kind::kTxtToMsg:
        s.output = convert_txt_to_msg(bytes, lookups);
        break;
      case FileJob::Kind::kMsgToPo: {
        const std::string date = catalog_date(static_cast<std::int64_t>(modified));
        s.output = convert_msg_to_po(
            bytes, lookups, CatalogFields({date, {}, "KALVO " KALVO_VERSION}, file_name_of(name)),
            pieces);
        break;
      }
      case FileJob::Kind::kPoToMsg: {
        PassedOver passed;
        if (original == nullptr) {
          s.log += kOrderFromCatalogLine;
          s.output = convert_po_to_msg(bytes, lookups, throwing_sink(), &passed, pieces);
        } else {
          s.output =
              convert_po_over_msg(bytes, file_bytes(original, original_size, throwing_sink()),
                                  original_name, lookups, &passed, throwing_sink(), pieces);
        }
        s.log += passed_over_line(passed.fuzzy_translations, passed.originals_kept);
        break;
      }
      case FileJob::Kind::kUnknown:
        break;
    }
    s.output_name = output_name(name, job.drop, job.add);
  });
}

// The closing line of a conversion run.
const char* kalvo_done_line() {
  return kDoneLine.data();
}

// Reads the tables for a check, each fault a report line; gives 1 where
// they hold no error (the files can be checked), else 0 with the closing line.
int kalvo_open_check(const std::uint8_t* font, std::size_t font_size, const char* font_name,
                     const std::uint8_t* table, std::size_t table_size, const char* table_name) {
  Session& s = session();
  s.log.clear();
  s.lookups.reset();
  s.check.reset();
  s.errors = s.warnings = s.files = 0;
  FileReport font_report(font_name);
  FileReport table_report(table_name);
  const bool read = guarded([&] {
    const CharacterMaps maps = read_tables({font, font_size}, font_name, {table, table_size},
                                           table_name, font_report, table_report);
    if (s.errors > 0) return;
    s.lookups = lookups_of(maps);
    s.check = derive_check_lookups(maps, *s.lookups);
  });
  if (!read || s.errors > 0) {
    s.log += checked_tables_line(s.errors, s.warnings);
    return 0;
  }
  return 1;
}

// Checks one file; original (original_size bytes, named original_name) is
// the message file a script was made from, where the page has it. Gives the
// number of errors found in the file. po: as --po does (a .po word is a
// catalog, refused otherwise).
int kalvo_check(const char* name, const std::uint8_t* data, std::size_t size,
                const std::uint8_t* original, std::size_t original_size, const char* original_name,
                int po) {
  Session& s = session();
  s.log.clear();
  ++s.files;
  const int errors_before = s.errors;
  FileReport report(name);
  const bool is_msg = has_extension(name, ".msg");
  const bool is_po = has_extension(name, ".po");
  if (!is_msg && !is_po && !has_extension(name, ".txt")) {
    s.log += progress_line(kUnknownLabel, name);
    report.take(Fault::error(kExtensionNotAllowed, std::string(kNotCheckedDetail)));
    return s.errors - errors_before;
  }
  if (is_po && po == 0) {
    s.log += progress_line(kUnknownLabel, name);
    report.take(Fault::error(kExtensionNotAllowed, std::string(check_messages::kHintAddPo)));
    return s.errors - errors_before;
  }
  s.log += progress_line(kCheckingLabel, name);
  if (!s.lookups || !s.check) return 0;
  guarded([&] {
    try {
      const Bytes bytes =
          file_bytes(data, size, report, is_po ? po_file::kMaxCatalogSize : kMaxFileSize);
      if (is_po) {
        check_po(bytes, *s.lookups, *s.check, report, Pieces{1});
      } else if (is_msg) {
        check_msg(bytes, *s.lookups, *s.check, report);
      } else if (original != nullptr) {
        MessageCodes codes;
        try {
          codes =
              read_message_codes(file_bytes(original, original_size, discarding_sink()), *s.check);
        } catch (const StopReading&) {
          // An original that cannot be read is not compared.
          codes = {};
        }
        ScriptRead read = check_txt(bytes, *s.lookups, *s.check);
        compare_with_original(read, codes, original_name);
        report_script(read, report);
      } else {
        report.take(Fault::note_at(check_messages::kNotCompared, 1, 1,
                                   std::string(check_messages::kHintNoOriginal)));
        check_txt(bytes, *s.lookups, *s.check, report);
      }
    } catch (const StopReading&) {
      // The file could not be taken: its report is in the log.
    }
  });
  return s.errors - errors_before;
}

// The names of the message file a script or a catalog was made from may
// have, one a line, in the order the console tool tries them; none for
// other names.
const char* kalvo_original_names(const char* script) {
  Session& s = session();
  s.log.clear();
  if (!has_extension(script, ".txt") && !has_extension(script, ".po")) return s.log.c_str();
  for (const std::string& name : original_names(script)) {
    s.log += name;
    s.log += '\n';
  }
  return s.log.c_str();
}

// The closing line of a check of the files so far.
const char* kalvo_check_summary() {
  Session& s = session();
  s.log = checked_files_line(s.files, s.errors, s.warnings);
  return s.log.c_str();
}

}  // extern "C"
