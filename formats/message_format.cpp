#include "formats/message_format.hpp"

namespace kalvo::message_file {

Index read_index(std::span<const std::uint8_t> file) {
  if (file.size() < kIndexStart) fail("Message index out of file");
  const std::uint32_t index_end = read_u32(file, 0);
  if (index_end < kIndexStart) fail("Message index out of file");
  const std::uint32_t count = (index_end - kIndexStart) / kIndexEntrySize;
  if (kIndexStart + std::uint64_t{kIndexEntrySize} * count > file.size())
    fail("Message index out of file");
  return {index_end, count, std::uint64_t{index_end} + 4};
}

std::size_t message_start(std::span<const std::uint8_t> file, const Index& index,
                          const IndexEntry& entry) {
  const std::uint64_t start = index.text_area + entry.text_offset;
  if (start >= file.size()) fail("Message out of file");
  return static_cast<std::size_t>(start);
}

}  // namespace kalvo::message_file
