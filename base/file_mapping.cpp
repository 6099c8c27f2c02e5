#include "base/file_mapping.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <new>

#include "base/byte_buffer.hpp"

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kalvo {

#ifdef _WIN32

int map_part(int, std::size_t, std::int64_t) {
  return -1;
}
const std::uint8_t* mapping_start(int) {
  return nullptr;
}
bool mapping_cut(int) {
  return false;
}
void unmap(int) {}

std::optional<bool> mapped_file_equals(const std::string&,
                                       std::span<const std::span<const std::uint8_t>>) {
  return std::nullopt;
}

#else

namespace {

// The mappings in use (a run maps at most a script and its original, and an
// old output it compares with), for the handler of SIGBUS, which the system
// raises on reading a page past the end of a file that became shorter.
// A part of at most kReadSize bytes is read into the slot's own buffer
// instead: for a small file one read costs less than mapping its pages and
// unmapping them again.
constexpr std::size_t kReadSize = 16 * 1024;
struct Slot {
  std::atomic<std::uint8_t*> start{nullptr};
  std::atomic<std::size_t> length{0};
  std::atomic<bool> cut{false};
  std::atomic<bool> taken{false};
  std::atomic<bool> read{false};  // the part is in buffer, not mapped
  std::uint8_t* buffer = nullptr;
};
constexpr int kSlots = 4;
Slot slots[kSlots];

// Reads the part into the slot's buffer (made once, on first use); a file
// that ends early reads as zero bytes past its end and counts as cut.
bool read_part(Slot& slot, int fd, std::size_t size, std::int64_t offset) {
  if (slot.buffer == nullptr) slot.buffer = new (std::nothrow) std::uint8_t[kReadSize];
  if (slot.buffer == nullptr) return false;
  std::size_t got = 0;
  while (got < size) {
    const ssize_t done = ::pread(fd, slot.buffer + got, size - got,
                                 static_cast<off_t>(offset) + static_cast<off_t>(got));
    if (done < 0 && errno == EINTR) continue;
    if (done < 0) return false;
    if (done == 0) break;
    got += static_cast<std::size_t>(done);
  }
  std::memset(slot.buffer + got, 0, size - got);
  slot.read.store(true);
  slot.cut.store(got < size);
  slot.length.store(size);
  slot.start.store(slot.buffer);
  return true;
}

void on_bus_error(int signal, siginfo_t* info, void*) {
  auto* const address = static_cast<std::uint8_t*>(info->si_addr);
  for (Slot& slot : slots) {
    if (slot.read.load()) continue;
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

}  // namespace

int map_part(int fd, std::size_t size, std::int64_t offset) {
  handle_bus_errors();
  for (int i = 0; i < kSlots; ++i) {
    bool expected = false;
    if (!slots[i].taken.compare_exchange_strong(expected, true)) continue;
    if (size <= kReadSize) {
      if (read_part(slots[i], fd, size, offset)) return i;
      slots[i].taken.store(false);
      return -1;
    }
    slots[i].read.store(false);
    void* const mapping = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd,
                                 static_cast<off_t>(offset));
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
  if (!slots[slot].read.load()) ::munmap(start, slots[slot].length.load());
  slots[slot].taken.store(false);
}

const std::uint8_t* mapping_start(int slot) {
  return slots[slot].start.load();
}

bool mapping_cut(int slot) {
  return slots[slot].cut.load();
}

std::optional<bool> mapped_file_equals(const std::string& path,
                                       std::span<const std::span<const std::uint8_t>> parts) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  std::size_t data_size = 0;
  for (const std::span<const std::uint8_t> part : parts)
    data_size += part.size();
  struct stat info;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
      info.st_size != static_cast<off_t>(data_size)) {
    ::close(fd);
    return std::nullopt;
  }
  // A window at a time, so that the old file never takes more memory than
  // one window beside the new one: half a MiB, a few dozen calls for the
  // largest outputs.
  constexpr std::size_t kWindow = std::size_t{1} << 19;
  std::optional<bool> equal = true;
  PartsCursor data(parts);
  for (std::size_t at = 0; at < data_size && equal == true; at += kWindow) {
    const std::size_t size = std::min(kWindow, data_size - at);
    const int slot = map_part(fd, size, static_cast<std::int64_t>(at));
    if (slot < 0) {
      // Not mappable: the caller reads the file instead.
      equal.reset();
      break;
    }
    equal = data.next_equals(mapping_start(slot), size) && !mapping_cut(slot);
    unmap(slot);
  }
  ::close(fd);
  return equal;
}

#endif

}  // namespace kalvo
