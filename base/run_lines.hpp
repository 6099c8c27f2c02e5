// The texts of the lines a run shows, as pure strings: the console tool
// prints them, the web page shows them in its log, both from here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/fault.hpp"

namespace kalvo {

// The labels of the progress lines, one per step of a run.
inline constexpr std::string_view kReadingFont = "reading font";
inline constexpr std::string_view kReadingTable = "reading table";
inline constexpr std::string_view kMsgToTxtLabel = "MSG->TXT";
inline constexpr std::string_view kTxtToMsgLabel = "TXT->MSG";
inline constexpr std::string_view kMsgToPoLabel = "MSG->PO";
inline constexpr std::string_view kPoToMsgLabel = "PO->MSG";
inline constexpr std::string_view kUnknownLabel = "????????";
inline constexpr std::string_view kCheckingLabel = "checking";

// What a conversion run prints after its last file.
inline constexpr std::string_view kDoneLine = "\nDone\n";

// The message for a file word that ends in none of the known extensions.
inline constexpr std::string_view kExtensionNotAllowed = "File extension not allowed";

// The detail of the check's report on a file of another extension.
inline constexpr std::string_view kNotCheckedDetail = "only .msg, .txt and .po files are checked";

// What a failure the conversions did not foresee (out of memory) prints.
inline constexpr std::string_view kMemoryError = "Memory error\n";

// The line under a catalog's progress line where no original message file
// lies beside it.
inline constexpr std::string_view kOrderFromCatalogLine =
    "  no original message file beside the catalog: order and IDs come from the catalog\n";

// The line under a catalog's progress line where messages kept their
// original text: how many entries were fuzzy with a translation, how many
// messages kept theirs. Empty where none did.
std::string passed_over_line(std::uint32_t fuzzy_translations, std::uint32_t originals_kept);

// "- <label>: '<path>'\n", the line printed before each file is handled.
std::string progress_line(std::string_view label, std::string_view path);

// "FILE:LINE:COLUMN: error: TEXT", TEXT the message as the normal run spells
// it (without its line feed), then ": " and the detail where there is one.
std::string report_line(std::string_view file, const Fault& fault);

// "1 error", "2 warnings": n and what, with an "s" unless n is 1.
std::string counted(int n, std::string_view what);

// The closing line of a check whose tables hold errors.
std::string checked_tables_line(int errors, int warnings);

// The closing line of a check of files.
std::string checked_files_line(int files, int errors, int warnings);

}  // namespace kalvo
