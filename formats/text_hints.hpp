// What a check says about UTF-16LE text that breaks a rule: how its lines
// end, what encoding a file has instead, and how a character is shown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kalvo::text_hints {

// How the lines of a UTF-16LE text end, counted over its units from the one
// after the mark.
enum class LineEnds { kCrLf, kLfThroughout, kCrThroughout };
LineEnds line_ends_of(std::span<const std::uint8_t> file);

// The detail for a line-end fault of a file whose lines end as ends does,
// and whether the rest of the file is worth reading (not when every line
// ends wrongly). Empty for CR LF files.
std::string_view line_ends_detail(LineEnds ends);

// The detail for a file that does not start with the UTF-16LE mark: what it
// is instead, where that can be seen, and the fix.
std::string encoding_detail(std::span<const std::uint8_t> file);

// A UTF-16 unit for a report: the character in quotes and U+XXXX, or for a
// control or invisible character its code and name ("U+00A0 NO-BREAK
// SPACE"). A high surrogate followed by a low one (next) is shown as the
// whole character.
std::string describe_unit(std::uint32_t unit, std::uint32_t next = 0);

// Four upper-case hexadecimal digits.
std::string hex4(std::uint32_t value);
// Eight upper-case hexadecimal digits.
std::string hex8(std::uint32_t value);
// A byte offset as "0x" and as few upper-case hexadecimal digits as it needs.
std::string hex_offset(std::uint64_t offset);

}  // namespace kalvo::text_hints
