/*
 * Builds each text by appending to a string and returns it, with no printing and no state kept
 * between calls. The closing lines of a check take their numbers and plurals from counted, while
 * the passed-over line keeps a fixed plural wording.
 */
#include "base/run_lines.hpp"

namespace kalvo {

std::string progress_line(std::string_view label, std::string_view path) {
  std::string line = "- ";
  line += label;
  line += ": '";
  line += path;
  line += "'\n";
  return line;
}

std::string report_line(std::string_view file, const Fault& fault) {
  std::string line(file);
  line += ':';
  line += std::to_string(fault.line);
  line += ':';
  line += std::to_string(fault.column);
  switch (fault.severity) {
    case Fault::Severity::kError:
      line += ": error: ";
      break;
    case Fault::Severity::kWarning:
      line += ": warning: ";
      break;
    case Fault::Severity::kNote:
      line += ": note: ";
      break;
  }
  std::string_view message = fault.message;
  // Drops one line feed at most, so that a detail stays on the same line as its message.
  if (message.ends_with('\n')) message.remove_suffix(1);
  line += message;
  if (!fault.detail.empty()) {
    line += ": ";
    line += fault.detail;
  }
  line += '\n';
  return line;
}

std::string counted(int n, std::string_view what) {
  std::string out = std::to_string(n);
  out += ' ';
  out += what;
  // Zero takes the plural too: 0 and "error" give "0 errors".
  if (n != 1) out += 's';
  return out;
}

std::string checked_tables_line(int errors, int warnings) {
  return "\nChecked the tables: " + counted(errors, "error") + ", " + counted(warnings, "warning") +
         "; the files are not checked\n";
}

std::string checked_files_line(int files, int errors, int warnings) {
  return "\nChecked " + counted(files, "file") + ": " + counted(errors, "error") + ", " +
         counted(warnings, "warning") + "\n";
}

std::string passed_over_line(std::uint32_t fuzzy_translations, std::uint32_t originals_kept) {
  // The kept originals alone decide: with 5 fuzzy entries and 0 originals kept the result is
  // empty.
  if (originals_kept == 0) return {};
  return "  passed over: " + std::to_string(fuzzy_translations) +
         " fuzzy entries with a translation; " + std::to_string(originals_kept) +
         " messages keep their original text\n";
}

}  // namespace kalvo
