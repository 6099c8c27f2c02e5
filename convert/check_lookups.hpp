// The check's own lookups: what the check needs beside the conversions'
// lookups (which characters come back as another code, which codes are
// control codes, the text box and how reports count columns), derived once
// per run from the maps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/table_memory.hpp"

#include "convert/lookups.hpp"
#include "formats/message_format.hpp"
#include "tables/character_maps.hpp"

namespace kalvo {

// The HEX codes of two-byte codes other than the line break: the control
// codes a translator must keep.
constexpr bool is_control_code(std::uint32_t code) {
  return code > 0xFF && code != message_file::kNewLineCode;
}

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
  // The tables of the check's body walk (formats/script_walk.hpp): for each
  // script unit the number of bytes the conversion writes for it as a plain
  // character, or kStop where it stops a run of plain characters (every unit
  // that Lookups::text_to_bytes does not give bytes for, and every flagged
  // character), so that a run takes one small lookup a unit.
  static constexpr std::int8_t kStop = -1;
  TableList<std::int8_t> run_sizes;
  // The same for a text whose line ends are all paired (CR LF): a CR is the
  // line break's bytes and LF none, and '[' stops the run, so that an ID line
  // read as text is still noticed where the lines of a body are not counted.
  TableList<std::int8_t> paired_run_sizes;
  // Script character to font character, for the detail of "Character not
  // found in font".
  TableList<std::int32_t> text_to_font;

  // Bit b set where b is the end byte, or the bytes of a control code, read
  // with the first byte low (message_file::bytes_of_code): a two-byte code
  // without a font character other than the line break, written as a HEX
  // code. 8 KB, so that a walk over a message file tests each code in the
  // first-level cache.
  std::vector<std::uint64_t> end_or_control;

  // The lowest lead byte of a control code (0xFF where there is none): a
  // message file read 64 bytes at a time is looked at only at lead bytes
  // from it on.
  unsigned first_control_lead = 0xFF;
  // The conversions' loops, for the reading of an original.
  Kernel kernel = Kernel::kPortable;

  bool is_end_or_control(unsigned bytes) const {
    return (end_or_control[bytes >> 6] >> (bytes & 63) & 1) != 0;
  }
  bool flagged(std::uint32_t u) const { return (comes_back_other[u >> 6] >> (u & 63) & 1) != 0; }
};

CheckLookups derive_check_lookups(const CharacterMaps& maps, const Lookups& lookups);

}  // namespace kalvo
