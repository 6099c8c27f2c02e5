// The checks of a catalog and of a message file, what every check gives
// (its counts) and the texts of the check's own reports. A check is a
// conversion that writes nothing and hands every fault of a file to a sink,
// errors and warnings alike; it reads through the same readers as the
// conversions. The script check is in check_txt.hpp, its comparison with
// the original in check_compare.hpp.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/fault.hpp"
#include "convert/check_lookups.hpp"
#include "convert/lookups.hpp"
#include "convert/pieces.hpp"
#include "formats/text_hints.hpp"

namespace kalvo {

// Faults found in one file, by severity.
struct CheckCounts {
  int errors = 0;
  int warnings = 0;
};

// Checks a PO catalog as its conversion reads it (a repeated msgctxt
// included), every character named; then, entry by entry, a msgstr whose
// control codes differ from its msgid's (a warning). Columns are in
// check.column_unit. The catalog is read in as many pieces as pieces allows.
CheckCounts check_po(std::span<const std::uint8_t> po, const Lookups& lookups,
                     const CheckLookups& check, FaultSink& sink, Pieces pieces);

// Checks a message file as the conversion to a script text reads it; after
// a fault in one message the next index entry is read.
CheckCounts check_msg(std::span<const std::uint8_t> msg, const Lookups& lookups,
                      const CheckLookups& check, FaultSink& sink);

// An ID as reports write it: [IIIIIIII].
inline std::string id_text(std::uint32_t id) {
  std::string out(1, '[');
  out += text_hints::hex8(id);
  out += ']';
  return out;
}

}  // namespace kalvo

namespace kalvo::check_messages {

// Warnings: what a conversion accepts but is almost always a mistake.
inline constexpr std::string_view kUnreadIdLines = "ID lines after the last counted message";
inline constexpr std::string_view kSwallowedIdLine = "ID line read as message text";
inline constexpr std::string_view kCountDiffers = "Number of messages differs from the original";
inline constexpr std::string_view kIdDiffers = "ID differs from the original";
inline constexpr std::string_view kControlCodesDiffer = "Control codes differ from the original";
inline constexpr std::string_view kComesBackAsAnother =
    "Character comes back as another message code";
inline constexpr std::string_view kLineTooLong = "Line longer than the text box";
inline constexpr std::string_view kTooManyLines = "More lines than the text box";
// Errors of the check's own: what the conversion reports elsewhere, or not
// at all.
inline constexpr std::string_view kEndMarkMissing = "Message without its {end}";
inline constexpr std::string_view kMsgstrCodesDiffer = "Control codes differ from the msgid";
// Notes.
inline constexpr std::string_view kNotCompared = "IDs and control codes not compared";

// Hints, the detail of a fault where its cause is plain.
inline constexpr std::string_view kHintEndMarkCase =
    "the END MARK is written {end}, in lower case and without spaces";
inline constexpr std::string_view kHintLoneLineFeed =
    "a LINE FEED without CARRIAGE RETURN: a line break is CR LF; save the file with Windows CR LF "
    "line ends";
inline constexpr std::string_view kHintLastEndMarkLineEnd =
    "the last {end} needs a line end after it: add CR LF (press Enter after it)";
inline constexpr std::string_view kHintDoubledBraceEnd =
    "{{end} is the text '{end}', not the END MARK: write {end}";
inline constexpr std::string_view kHintAddPo =
    "a .po catalog is read with --po: add --po before the font word";
inline constexpr std::string_view kHintNoOriginal =
    "no message file of the same name lies beside the script";
inline constexpr std::string_view kHintUnreadableOriginal =
    "the message file beside the script cannot be read as the conversion reads it";

}  // namespace kalvo::check_messages
