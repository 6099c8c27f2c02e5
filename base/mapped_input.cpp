/*
 * Gives callers one view of an input's bytes, whichever way they were obtained. On POSIX systems a
 * mapping is tried first, and whatever rules it out ends in load_file, which takes the path afresh
 * and reports the failure itself; on Windows load_file does all the work. The slot number records
 * the choice: while it is negative, the destructor and the check for a shortened file do nothing.
 */
#include "base/mapped_input.hpp"

#include "base/failure.hpp"
#include "base/file_mapping.hpp"
#include "base/file_services.hpp"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kalvo {

#ifdef _WIN32

MappedInput::~MappedInput() = default;

void MappedInput::check_whole() const {}

MappedInput map_input(const std::string& path, FaultSink& sink, std::size_t max_size) {
  MappedInput input;
  input.read_ = load_file(path, sink, max_size);
  input.data_ = input.read_.data();
  input.size_ = input.read_.size();
  return input;
}

#else

MappedInput::~MappedInput() {
  if (slot_ >= 0) unmap(slot_);
}

void MappedInput::check_whole() const {
  if (slot_ >= 0 && mapping_cut(slot_)) fail("File read error");
}

MappedInput map_input(const std::string& path, FaultSink& sink, std::size_t max_size) {
  MappedInput input;
  // Never blocks, so that a FIFO goes on to load_file at once.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  struct stat info;
  if (fd >= 0 && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
      info.st_size >= static_cast<off_t>(kMinFileSize) &&
      info.st_size <= static_cast<off_t>(max_size)) {
    const auto size = static_cast<std::size_t>(info.st_size);
    const int slot = map_part(fd, size);
    if (slot >= 0) {
      // Stored before the close below, so that the destructor still releases the mapping if a
      // failed close leaves by an exception.
      input.slot_ = slot;
      input.data_ = mapping_start(slot);
      input.size_ = size;
      if (::close(fd) != 0) fail("File close error");
      return input;
    }
  }
  if (fd >= 0) ::close(fd);
  input.read_ = load_file(path, sink, max_size);
  input.data_ = input.read_.data();
  input.size_ = input.read_.size();
  return input;
}

#endif

MappedInput map_input(const std::string& path, std::size_t max_size) {
  return map_input(path, throwing_sink(), max_size);
}

}  // namespace kalvo
