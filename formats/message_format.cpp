/*
 * Checks the bounds of a message file and turns its stored numbers into positions. read_index
 * comes first: its text_area is the base to which message_start adds an entry's text_offset. Every
 * fault leaves through report, which does not return whatever the sink, so the code after a check
 * relies on it having passed.
 */
#include "formats/message_format.hpp"

#include <string>

#include "formats/text_hints.hpp"

namespace kalvo::message_file {
namespace {

using text_hints::hex_offset;

[[noreturn]] void report(FaultSink& sink, std::string_view message, std::string detail) {
  stop_at(sink, Fault::error(message, std::move(detail)));
}

}  // namespace

Index read_index(std::span<const std::uint8_t> file, FaultSink& sink) {
  if (file.size() < kIndexStart)
    report(sink, kIndexOutOfFile, "the file is too short to hold index_end");
  const std::uint32_t index_end = read_u32(file, 0);
  if (index_end < kIndexStart)
    report(sink, kIndexOutOfFile,
           "index_end at byte offset 0x0 is " + hex_offset(index_end) + ", below 0x4");
  // Rounds down, so bytes short of a whole entry are not counted; index_end 4 gives no entries.
  const std::uint32_t count = (index_end - kIndexStart) / kIndexEntrySize;
  const std::uint64_t end = kIndexStart + std::uint64_t{kIndexEntrySize} * count;
  if (end > file.size())
    report(sink, kIndexOutOfFile,
           "index_end " + hex_offset(index_end) + " gives " + std::to_string(count) +
               " index entries, which end at byte offset " + hex_offset(end) +
               ", past the end of the file at " + hex_offset(file.size()));
  // text_area is not checked against the file size: a 4-byte file with index_end 4 passes with
  // text_area 8, and message_start then refuses any entry's offset.
  return {index_end, count, std::uint64_t{index_end} + 4};
}

std::size_t message_start(std::span<const std::uint8_t> file, const Index& index,
                          const IndexEntry& entry, FaultSink& sink) {
  const std::uint64_t start = index.text_area + entry.text_offset;
  // Equality is refused too, since a message needs at least its end byte.
  if (start >= file.size())
    report(sink, kMessageOutOfFile,
           "text_offset " + hex_offset(entry.text_offset) + " points at byte offset " +
               hex_offset(start) + ", at or past the end of the file at " +
               hex_offset(file.size()));
  return static_cast<std::size_t>(start);
}

void message_end_not_found(std::size_t size, FaultSink& sink) {
  report(sink, kMessageEndNotFound,
         "the message runs to the end of the file at byte offset " + hex_offset(size) +
             " without its end byte FF");
}

}  // namespace kalvo::message_file
