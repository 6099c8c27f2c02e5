// A build without vector loops: they take nothing, and the portable loops do
// all the work.
#include "convert/vector_loops.hpp"

#include "formats/po_format.hpp"

namespace kalvo::vector_loops {

bool have_avx2() {
  return false;
}

bool have_avx512() {
  return false;
}

ScriptStep write_script_avx2(const std::uint8_t* p, const std::uint8_t*, std::uint8_t* at,
                             const std::uint8_t*, const CodeText*, const MessageRun& run) {
  // Hands p and at back unchanged with ended false, so the portable loop starts at the same code
  // with the same output room.
  return {p, at, false, run.entry};
}

ScriptStep write_script_avx512(const std::uint8_t* p, const std::uint8_t*, std::uint8_t* at,
                               const std::uint8_t*, const CodeText*, const MessageRun& run,
                               const UnitGroups&) {
  return {p, at, false, run.entry};
}

MsgidsStep write_msgids_avx2(const std::uint8_t* p, const std::uint8_t*, std::uint8_t* at,
                             const std::uint8_t*, const std::uint64_t*, const MessageRun& run,
                             std::uint32_t) {
  return {p, at, false, run.entry};
}

MsgidMarks msgid_shape_avx2(const std::uint8_t*, std::size_t, std::uint32_t*) {
  // Neither text nor braces is touched, so these zeros say nothing about what the text holds.
  return {0, false};
}

ShortEntry put_short_entry_avx2(const std::uint8_t*, std::size_t length, std::uint8_t*, EntryLines&,
                                std::uint32_t, std::uint32_t, std::uint32_t) {
  // The null end leaves the entry to the general writer; length goes back as given, so kToZeroByte
  // still means not found.
  return {nullptr, length};
}

ShortEntries put_short_entries_avx2(const std::uint8_t*, std::uint8_t* at, EntryLines&,
                                    std::span<const std::uint8_t>, std::uint32_t first,
                                    std::uint32_t, const std::uint32_t*) {
  // Nothing is taken and entry is still first, so the whole range remains to be written from the
  // same text and at.
  return {0, at, first};
}

const std::uint8_t* scan_po_plain_avx2(const std::uint8_t* p, const std::uint8_t* end) {
  return po_file::scan_plain(p, end);
}

bool utf8_well_formed_avx2(const std::uint8_t*, std::size_t) {
  // False here means not established rather than malformed, so it is no ground for reporting a
  // fault.
  return false;
}

const std::uint8_t* scan_po_checked_avx2(const std::uint8_t* p, const std::uint8_t* end) {
  return po_file::scan_plain(p, end);
}

po_file::ScannedLines scan_po_lines_checked_avx2(const std::uint8_t* p, const std::uint8_t* end,
                                                 const std::uint8_t**, std::size_t) {
  // Only the string at p is scanned and starts stays unwritten, hence the 0.
  return {po_file::scan_plain(p, end), 0};
}

std::size_t code_byte_masks_avx2(const std::uint8_t*, std::size_t, unsigned, std::uint64_t*,
                                 std::uint64_t*) {
  // With no block done, leads and from are left unwritten and must not be read.
  return 0;
}

}  // namespace kalvo::vector_loops
