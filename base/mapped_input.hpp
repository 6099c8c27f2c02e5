// An input file mapped into memory instead of read, where the system allows
// it: a large input then costs no copy and no buffer of its own.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>

#include "base/byte_buffer.hpp"
#include "base/file_services.hpp"

namespace kalvo {

class MappedInput {
 public:
  MappedInput() = default;
  MappedInput(MappedInput&& other) noexcept
      : data_(other.data_),
        size_(other.size_),
        slot_(std::exchange(other.slot_, -1)),
        read_(std::move(other.read_)) {}
  MappedInput& operator=(MappedInput&&) = delete;
  ~MappedInput();

  std::span<const std::uint8_t> bytes() const { return {data_, size_}; }

  // Fails with "File read error" where the file became shorter while it was
  // mapped: its missing pages then read as zero bytes, so whatever was made
  // of them is worthless. Call after using the bytes, and before reporting a
  // failure that came from them.
  void check_whole() const;

 private:
  friend MappedInput map_input(const std::string& path, FaultSink& sink, std::size_t max_size);

  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  int slot_ = -1;    // the mapping's, where the file is mapped
  ByteBuffer read_;  // where the file was read instead
};

// The file's bytes: mapped where it is a regular file of an accepted size and
// the system maps it, else read by load_file(path, sink, max_size), which
// then hands every failure ("File open error", "File too short", ...) to
// sink, as load_file does (StopReading follows where sink keeps it).
MappedInput map_input(const std::string& path, FaultSink& sink,
                      std::size_t max_size = kMaxFileSize);

// The same, every failure thrown.
MappedInput map_input(const std::string& path, std::size_t max_size = kMaxFileSize);

}  // namespace kalvo
