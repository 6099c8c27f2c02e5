// The check: a conversion that writes nothing and hands every fault of a
// script text or message file to a sink, errors and warnings alike. It reads
// through the same readers as the conversions.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "base/fault.hpp"
#include "convert/lookups.hpp"
#include "convert/pieces.hpp"
#include "formats/message_format.hpp"
#include "tables/character_maps.hpp"

namespace kalvo {

// How a report counts the column of a character: UTF-16 units (VS Code and
// most editors that keep UTF-16), bytes of the line in UTF-8 (vim's %c),
// or characters, a surrogate pair one (emacs).
enum class ColumnUnit { kUtf16, kUtf8, kChar };

// What the check needs beside the conversions' lookups, derived once per run.
struct CheckLookups {
  // How the run's reports count columns.
  ColumnUnit column_unit = ColumnUnit::kUtf16;
  // The text box: characters a line, and lines a message (none: no limit).
  static constexpr std::size_t kNoLimit = static_cast<std::size_t>(-1);
  std::size_t max_line = kNoLimit;
  std::size_t max_lines = kNoLimit;

  // Bit u set where the script character u is written for a message code
  // that it does not read back as (the font holds its character in several
  // slots, or the table maps several font characters to it).
  std::vector<std::uint64_t> comes_back_other;
  // Lookups::text_to_bytes with every flagged character set to kComesBack,
  // so that a run of plain characters takes one lookup a unit.
  static constexpr std::int32_t kComesBack = -5;
  std::vector<std::int32_t> plain_bytes;
  // Script character to font character, for the detail of "Character not
  // found in font".
  std::vector<std::int32_t> text_to_font;

  // Bit b set where b is the end byte, or the bytes of a control code, read
  // with the first byte low (message_file::bytes_of_code): a two-byte code
  // without a font character other than the line break, written as a HEX
  // code. 8 KB, so that a walk over a message file tests each code in the
  // first-level cache.
  std::vector<std::uint64_t> end_or_control;

  // The lowest lead byte of a control code (0xFF where there is none): a
  // message file read eight bytes at a time is looked at only at lead bytes
  // from it on.
  unsigned first_control_lead = 0xFF;

  bool is_end_or_control(unsigned bytes) const {
    return (end_or_control[bytes >> 6] >> (bytes & 63) & 1) != 0;
  }
  bool flagged(std::uint32_t u) const { return (comes_back_other[u >> 6] >> (u & 63) & 1) != 0; }
};

CheckLookups derive_check_lookups(const CharacterMaps& maps, const Lookups& lookups);

// The IDs of a message file in index order and each message's control codes
// (in one list, codes_end[i] closing message i's), for the comparison of a
// script with its original. Not readable where the conversion would fail.
struct MessageCodes {
  bool readable = false;
  std::uint32_t count = 0;
  std::vector<std::uint32_t> ids;
  std::vector<std::size_t> codes_end;
  std::vector<std::uint16_t> codes;
  bool operator==(const MessageCodes&) const = default;
};

// One code at a time, message by message: the definition.
MessageCodes read_message_codes_plain(std::span<const std::uint8_t> msg, const CheckLookups& check);
// The same, eight bytes at a time where the messages lie back to back in
// index order, as the conversion writes them.
MessageCodes read_message_codes(std::span<const std::uint8_t> msg, const CheckLookups& check);

// Faults found in one file, by severity.
struct CheckCounts {
  int errors = 0;
  int warnings = 0;
};

// Checks a script text as the conversion to a message file reads it. Every
// character fault is reported and the reading goes on; after a broken piece
// it resumes at the next message start (an ID line after a blank line, a
// remark or an END MARK). Lines are counted as editors count them (every
// LF ends a line, a lone CR too), and the reports come in line order. Where original is
// readable (read_message_codes of the message file the script was made
// from, named original_name in reports) and the script has no error, the
// number of messages, the IDs and the control codes of each message are
// compared with it, message by message as the script is read.
CheckCounts check_txt(std::span<const std::uint8_t> txt, const Lookups& lookups,
                      const CheckLookups& check, FaultSink& sink, const MessageCodes& original,
                      std::string_view original_name);

// The same with the original's codes asked for once the script is read
// (and only where it has no error), so that they may be read meanwhile.
using OriginalCodes = std::function<const MessageCodes&()>;
CheckCounts check_txt(std::span<const std::uint8_t> txt, const Lookups& lookups,
                      const CheckLookups& check, FaultSink& sink, const OriginalCodes& original,
                      std::string_view original_name);

// The same with the original message file's bytes (none where original is
// empty).
CheckCounts check_txt(std::span<const std::uint8_t> txt, const Lookups& lookups,
                      const CheckLookups& check, FaultSink& sink,
                      std::span<const std::uint8_t> original = {},
                      std::string_view original_name = {});

// Checks a PO catalog as its conversion reads it (a repeated msgctxt
// included), every character named; then, entry by entry, a msgstr whose
// control codes differ from its msgid's (a warning). Columns are in
// check.column_unit. The catalog is read in as many pieces as pieces allows.
CheckCounts check_po(std::span<const std::uint8_t> po, const Lookups& lookups,
                     const CheckLookups& check, FaultSink& sink, Pieces pieces);

// The HEX codes of two-byte codes other than the line break: the control
// codes a translator must keep.
constexpr bool is_control_code(std::uint32_t code) {
  return code > 0xFF && code != message_file::kNewLineCode;
}

// Checks a message file as the conversion to a script text reads it; after
// a fault in one message the next index entry is read.
CheckCounts check_msg(std::span<const std::uint8_t> msg, const Lookups& lookups,
                      const CheckLookups& check, FaultSink& sink);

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
