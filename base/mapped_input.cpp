#include "base/mapped_input.hpp"

#include <atomic>

#include "base/failure.hpp"
#include "base/file_services.hpp"

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kalvo {

#ifdef _WIN32

MappedInput::~MappedInput() = default;

void MappedInput::check_whole() const {}

MappedInput map_input(const std::string& path) {
  MappedInput input;
  input.read_ = load_file(path);
  input.data_ = input.read_.data();
  input.size_ = input.read_.size();
  return input;
}

#else

namespace {

// The one mapping in use (a run converts one file at a time), for the
// handler of SIGBUS, which the system raises on reading a page past the end
// of a file that became shorter.
std::atomic<std::uint8_t*> mapping_start{nullptr};
std::atomic<std::size_t> mapping_length{0};
std::atomic<bool> mapping_cut{false};

void on_bus_error(int signal, siginfo_t* info, void*) {
  auto* const start = mapping_start.load();
  auto* const address = static_cast<std::uint8_t*>(info->si_addr);
  const std::size_t length = mapping_length.load();
  if (start != nullptr && address >= start && address < start + length) {
    // Zero pages from the missing one to the end of the mapping: the read
    // that faulted goes on, and check_whole reports the file as cut short.
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    auto* const from = start + static_cast<std::size_t>(address - start) / page * page;
    if (::mmap(from, length - static_cast<std::size_t>(from - start), PROT_READ,
               MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED) {
      mapping_cut.store(true);
      return;
    }
  }
  // Any other bus error ends the process as it would have without this handler.
  ::signal(signal, SIG_DFL);
}

void handle_bus_errors() {
  static const bool installed = [] {
    struct sigaction action {};
    action.sa_sigaction = on_bus_error;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    return ::sigaction(SIGBUS, &action, nullptr) == 0;
  }();
  (void)installed;
}

}  // namespace

MappedInput::~MappedInput() {
  if (mapping_ == nullptr) return;
  mapping_start.store(nullptr);
  ::munmap(mapping_, size_);
}

void MappedInput::check_whole() const {
  if (mapping_ != nullptr && mapping_cut.load()) fail("File read error");
}

MappedInput map_input(const std::string& path) {
  MappedInput input;
  // Never blocks, so that a FIFO goes on to load_file at once.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  struct stat info;
  if (fd >= 0 && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
      info.st_size >= static_cast<off_t>(kMinFileSize) &&
      info.st_size <= static_cast<off_t>(kMaxFileSize)) {
    const auto size = static_cast<std::size_t>(info.st_size);
    handle_bus_errors();
    void* const mapping = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    if (mapping != MAP_FAILED) {
      input.mapping_ = mapping;
      input.data_ = static_cast<const std::uint8_t*>(mapping);
      input.size_ = size;
      mapping_cut.store(false);
      mapping_length.store(size);
      mapping_start.store(static_cast<std::uint8_t*>(mapping));
      if (::close(fd) != 0) fail("File close error");
      return input;
    }
  }
  if (fd >= 0) ::close(fd);
  input.read_ = load_file(path);
  input.data_ = input.read_.data();
  input.size_ = input.read_.size();
  return input;
}

#endif

}  // namespace kalvo
