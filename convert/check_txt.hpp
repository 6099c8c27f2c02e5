// The check of a script text: read as the conversion to a message file
// reads it, every character fault reported and the reading going on, and
// what it read of each message given back, so that a separate step may
// compare it with the original (check_compare.hpp). Its faults are kept at
// their places in the text until report_script passes them on in the order
// of the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "base/byte_buffer.hpp"
#include "base/fault.hpp"
#include "convert/check.hpp"
#include "convert/check_lookups.hpp"
#include "convert/lookups.hpp"

namespace kalvo {

// A fault of a script text and its place: the unit it points at.
struct PlacedFault {
  Fault fault;
  std::size_t place;
};

// What the check read of a script text: its faults, and each message read
// whole with its ID and control codes, and the places of its ID line's '[',
// of each control code's '{' and of its END MARK's '{'. Places are units of
// text, which must outlive this. The lists are reserved for the most
// messages the text can hold and lie in huge pages where the system has
// them, so that filling them takes few page faults.
struct ScriptRead {
  std::span<const std::uint8_t> text;
  ColumnUnit column_unit = ColumnUnit::kUtf16;
  CheckCounts counts;
  // Whether the script was read to its end without an error: only then does
  // it say what the conversion would write, and is compared.
  bool comparable = false;
  std::uint32_t count = 0;  // the number of messages line 1 counts
  LargeList<std::uint32_t> ids;
  LargeList<std::size_t> id_places;
  LargeList<std::size_t> end_places;
  // The control codes of all messages in one list, codes_end[i] closing
  // message i's.
  LargeList<std::size_t> codes_end;
  LargeList<std::uint16_t> codes;
  LargeList<std::size_t> code_places;
  // In the order found; report_script sorts them by place.
  std::vector<PlacedFault> faults;

  std::span<const std::uint16_t> codes_of(std::size_t i) const {
    const std::size_t begin = i == 0 ? 0 : codes_end[i - 1];
    return {codes.data() + begin, codes_end[i] - begin};
  }
  std::size_t first_code_of(std::size_t i) const { return i == 0 ? 0 : codes_end[i - 1]; }
  // Keeps fault at place, and counts it.
  void add(Fault fault, std::size_t place) {
    if (fault.severity == Fault::Severity::kError) ++counts.errors;
    if (fault.severity == Fault::Severity::kWarning) ++counts.warnings;
    faults.push_back({std::move(fault), place});
  }
};

// Reads a script text as the conversion to a message file reads it. Every
// character fault is kept and the reading goes on; after a broken piece it
// resumes at the next message start (an ID line after a blank line, a
// remark or an END MARK).
ScriptRead check_txt(std::span<const std::uint8_t> txt, const Lookups& lookups,
                     const CheckLookups& check);

// Passes the faults of read on to sink in the order of the file (faults
// at one place in the order found), at their lines and columns as editors
// count them (every LF ends a line, a lone CR too; columns in
// read.column_unit); gives the counts.
CheckCounts report_script(ScriptRead& read, FaultSink& sink);

// A script text checked and reported, not compared with an original.
CheckCounts check_txt(std::span<const std::uint8_t> txt, const Lookups& lookups,
                      const CheckLookups& check, FaultSink& sink);

}  // namespace kalvo
