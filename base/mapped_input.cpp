#include "base/mapped_input.hpp"

#include <algorithm>
#include <atomic>
#include <cstring>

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

std::optional<bool> mapped_file_equals(const std::string&, std::span<const std::uint8_t>) {
  return std::nullopt;
}

MappedInput map_input(const std::string& path, std::size_t max_size) {
  MappedInput input;
  input.read_ = load_file(path, throwing_sink(), max_size);
  input.data_ = input.read_.data();
  input.size_ = input.read_.size();
  return input;
}

#else

namespace {

// The mappings in use (a run maps at most a script and its original, and an
// old output it compares with), for the handler of SIGBUS, which the system
// raises on reading a page past the end of a file that became shorter.
struct Slot {
  std::atomic<std::uint8_t*> start{nullptr};
  std::atomic<std::size_t> length{0};
  std::atomic<bool> cut{false};
  std::atomic<bool> taken{false};
};
constexpr int kSlots = 4;
Slot slots[kSlots];

void on_bus_error(int signal, siginfo_t* info, void*) {
  auto* const address = static_cast<std::uint8_t*>(info->si_addr);
  for (Slot& slot : slots) {
    auto* const start = slot.start.load();
    const std::size_t length = slot.length.load();
    if (start == nullptr || address < start || address >= start + length) continue;
    // Zero pages from the missing one to the end of the mapping: the read
    // that faulted goes on, and check_whole reports the file as cut short.
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    auto* const from = start + static_cast<std::size_t>(address - start) / page * page;
    if (::mmap(from, length - static_cast<std::size_t>(from - start), PROT_READ,
               MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED) {
      slot.cut.store(true);
      return;
    }
    break;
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

// Maps size bytes from offset of the regular file open as fd, all pages at
// once, into a free slot; gives the slot, or -1 where no slot is free or the
// system refuses (then nothing is mapped).
int map_part(int fd, std::size_t size, off_t offset = 0) {
  handle_bus_errors();
  for (int i = 0; i < kSlots; ++i) {
    bool expected = false;
    if (!slots[i].taken.compare_exchange_strong(expected, true)) continue;
    void* const mapping = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, offset);
    if (mapping == MAP_FAILED) {
      slots[i].taken.store(false);
      return -1;
    }
    slots[i].cut.store(false);
    slots[i].length.store(size);
    slots[i].start.store(static_cast<std::uint8_t*>(mapping));
    return i;
  }
  return -1;
}

void unmap(int slot) {
  auto* const start = slots[slot].start.exchange(nullptr);
  ::munmap(start, slots[slot].length.load());
  slots[slot].taken.store(false);
}

}  // namespace

MappedInput::~MappedInput() {
  if (slot_ >= 0) unmap(slot_);
}

void MappedInput::check_whole() const {
  if (slot_ >= 0 && slots[slot_].cut.load()) fail("File read error");
}

MappedInput map_input(const std::string& path, std::size_t max_size) {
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
      input.slot_ = slot;
      input.data_ = slots[slot].start.load();
      input.size_ = size;
      if (::close(fd) != 0) fail("File close error");
      return input;
    }
  }
  if (fd >= 0) ::close(fd);
  input.read_ = load_file(path, throwing_sink(), max_size);
  input.data_ = input.read_.data();
  input.size_ = input.read_.size();
  return input;
}

std::optional<bool> mapped_file_equals(const std::string& path,
                                       std::span<const std::uint8_t> data) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat info;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
      info.st_size != static_cast<off_t>(data.size())) {
    ::close(fd);
    return std::nullopt;
  }
  // A window at a time, so that the old file never takes more memory than
  // one window beside the new one.
  constexpr std::size_t kWindow = std::size_t{1} << 20;
  std::optional<bool> equal = true;
  for (std::size_t at = 0; at < data.size() && equal == true; at += kWindow) {
    const std::size_t size = std::min(kWindow, data.size() - at);
    const int slot = map_part(fd, size, static_cast<off_t>(at));
    if (slot < 0) {
      // Not mappable: the caller reads the file instead.
      equal.reset();
      break;
    }
    equal = std::memcmp(slots[slot].start.load(), data.data() + at, size) == 0 &&
            !slots[slot].cut.load();
    unmap(slot);
  }
  ::close(fd);
  return equal;
}

#endif

}  // namespace kalvo
