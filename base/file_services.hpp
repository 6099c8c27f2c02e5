// Whole-file reading and writing, and the names of output files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/byte_buffer.hpp"
#include "base/fault.hpp"

namespace kalvo {

// load_file accepts files of kMinFileSize to kMaxFileSize bytes, both included.
inline constexpr std::size_t kMinFileSize = 12;
inline constexpr std::size_t kMaxFileSize = 0xFFFFFF;

// Reads the whole file in one request. Fails with "File open error", "File too
// short", "File too big", "File read error" or "File close error".
ByteBuffer load_file(const std::string& path);
// The same, each failure handed to sink (StopReading follows where it keeps it).
ByteBuffer load_file(const std::string& path, FaultSink& sink);

// Whether path names a file that can be opened for reading.
bool is_file(const std::string& path);

// Writes data to a temporary file beside path and renames it into place, so
// that a failure leaves an existing file untouched and no temporary behind.
// Fails with "File create error", "File write error" or "File close error".
void save_file(const std::string& path, std::span<const std::uint8_t> data);

// The input name less as many trailing bytes as drop has, followed by add:
// ("dir/A.MSG", ".msg", ".txt") gives "dir/A.txt".
std::string output_name(std::string_view input, std::string_view drop, std::string_view add);

}  // namespace kalvo
