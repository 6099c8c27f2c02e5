// The walk over the body of one message of a script text, after its ID
// line up to its END MARK: the one reading of a body, which the conversion
// to a message file and the check both run, each with its own action.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>

#include "formats/script_format.hpp"

namespace kalvo::script_text {

// A table of the walk: one signed entry per unit, a value from 0 up for a
// unit that a run of plain units takes (its packed bytes for the
// conversion, its size for the check), a negative one for a unit that
// stops the run. '{' must stop it, and CR too unless the text's line ends
// are all paired (line_ends_paired): then CR LF may be taken as plain
// units, and the reader does not count the lines of the body.
//
// The action is called, inline, with:
//   plain(packed)             a unit of a run, its table value;
//   run(from, to)             the units [from, to) just taken as one run;
//   line_break()              a CR LF in the body, the reader after it;
//   hex_code(value, at)       "{XXXX}" whose '{' is unit at;
//   open_brace(at)            "{{" from unit at;
//   stop_unit(u, value, at)   any other unit u at unit at that stopped a run,
//                             value its (negative) table value; taken, and the
//                             action may take more (the low half of a pair)
//                             or report it through the reader and stop.
// Faults of the reading go to the reader's sink. Gives the position of the
// END MARK's '{'; the reader is then on the line after it.
template <class Entry, class Action>
std::size_t walk_body(Reader& reader, const Entry* table, Action& action) {
  const std::uint8_t* const bytes = reader.bytes();
  const std::uint8_t* const text_end = bytes + 2 * reader.unit_count();
  for (;;) {
    // The run of plain units: one lookup each. Two units at a time take one
    // test for both; the unit loop below goes on from the first pair with a
    // unit that stops the run.
    const std::size_t run_start = reader.position();
    const std::uint8_t* p = bytes + 2 * run_start;
    for (; p + 4 <= text_end; p += 4) {
      const Entry first = table[p[0] | p[1] << 8];
      const Entry second = table[p[2] | p[3] << 8];
      if ((first | second) < 0) break;
      action.plain(first);
      action.plain(second);
    }
    for (; p < text_end; p += 2) {
      const Entry value = table[p[0] | p[1] << 8];
      if (value < 0) break;
      action.plain(value);
    }
    reader.seek(static_cast<std::size_t>(p - bytes) / 2);
    action.run(run_start, reader.position());
    // What stopped the run: a line break, a brace, a unit the table stops
    // at. The common, well-formed ones are read at once first.
    if (reader.lookahead()) {
      const Reader::Stop stop = reader.fast_stop();
      switch (stop.kind) {
        case Reader::Stop::kLineBreak:
          action.line_break();
          continue;
        case Reader::Stop::kHexCode:
          action.hex_code(stop.value, reader.position() - kHexCodeUnits);
          continue;
        case Reader::Stop::kOpenBraceCharacter:
          action.open_brace(reader.position() - 2);
          continue;
        case Reader::Stop::kEndMark:
          return reader.position() - kEndMarkUnits;
        case Reader::Stop::kNone:
          break;
      }
    }
    // The general reading, which reports what is wrong.
    const std::size_t at = reader.position();
    const std::uint32_t u = reader.take();
    if (u == kCarriageReturn) {
      reader.body_line_break();
      action.line_break();
      continue;
    }
    if (u != kOpenBrace) {
      assert(table[u] < 0);
      action.stop_unit(u, table[u], at);
      continue;
    }
    const Reader::Brace brace = reader.after_brace();
    if (brace.kind == Reader::Brace::kEndMark) return at;
    if (brace.kind == Reader::Brace::kHexCode)
      action.hex_code(brace.value, at);
    else
      action.open_brace(at);
  }
}

}  // namespace kalvo::script_text
