// Regular files mapped into memory, all pages at once, for reading without
// a copy. A file that becomes shorter while it is mapped does not end the
// process: its missing pages read as zero bytes and the mapping says it was
// cut. On systems without this, nothing is mapped and callers read instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace kalvo {

// Maps size bytes from offset of the regular file open as fd into a free
// slot (a run maps at most a few files at once); gives the slot, or -1 where
// no slot is free or the system refuses (then nothing is mapped). A small
// part is read into the slot's own buffer instead, which costs less than a
// mapping; it then counts as cut where the file ended before it.
int map_part(int fd, std::size_t size, std::int64_t offset = 0);

// The first byte of the mapping in slot.
const std::uint8_t* mapping_start(int slot);

// Whether a page of the mapping in slot lay past the end of its file when
// it was read: the file was cut short meanwhile.
bool mapping_cut(int slot);

// Releases the mapping in slot and the slot.
void unmap(int slot);

// Whether the file at path holds exactly data, compared through a mapping (a
// file that becomes shorter meanwhile differs); nothing where it is no
// regular file of that size or cannot be mapped, and the caller reads it.
// The same for the bytes of parts, one after the other.
std::optional<bool> mapped_file_equals(const std::string& path,
                                       std::span<const std::span<const std::uint8_t>> parts);
inline std::optional<bool> mapped_file_equals(const std::string& path,
                                              std::span<const std::uint8_t> data) {
  return mapped_file_equals(path, std::span<const std::span<const std::uint8_t>>(&data, 1));
}

}  // namespace kalvo
