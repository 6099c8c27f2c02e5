#include "base/table_memory.hpp"

#include <atomic>
#include <cstdint>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "base/byte_buffer.hpp"

namespace kalvo {
namespace {

// One huge page: a conversion's tables fit it; a check's few more tables
// take ordinary memory.
constexpr std::size_t kBlockSize = kLargeBlock;
constexpr std::size_t kAlign = 64;

// The block is handed out from its start on and starts again once every
// table in it is freed, as when a test or the page builds its tables anew.
struct TableBlock {
  // Tables are built on one thread; the flag only keeps two from ever
  // taking the same bytes (a spin: each hold lasts a few instructions).
  std::atomic_flag busy = ATOMIC_FLAG_INIT;
  unsigned char* start = nullptr;
  std::size_t used = 0;
  std::size_t live = 0;
};

class Held {
 public:
  explicit Held(std::atomic_flag& busy) : busy_(busy) {
    while (busy_.test_and_set(std::memory_order_acquire)) {
    }
  }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  ~Held() { busy_.clear(std::memory_order_release); }

 private:
  std::atomic_flag& busy_;
};

// Never destroyed: tables held by objects of static duration are freed
// after everything else at the end of a run.
TableBlock& table_block() {
  static TableBlock* const block = new TableBlock;
  return *block;
}

}  // namespace

void* allocate_table(std::size_t n) {
  TableBlock& block = table_block();
  {
    const Held held(block.busy);
    if (block.start == nullptr)
      block.start = static_cast<unsigned char*>(allocate_large_block(kBlockSize));
    const std::size_t size = (n + kAlign - 1) & ~(kAlign - 1);
    if (size >= n && size <= kBlockSize - block.used) {
      void* const table = block.start + block.used;
      block.used += size;
      ++block.live;
      return table;
    }
  }
  return ::operator new (n, std::align_val_t{kAlign});
}

void free_table(void* table, std::size_t n) noexcept {
  if (table == nullptr) return;
  TableBlock& block = table_block();
  {
    const Held held(block.busy);
    auto* const at = static_cast<unsigned char*>(table);
    if (block.start != nullptr && at >= block.start && at < block.start + kBlockSize) {
      if (--block.live == 0) block.used = 0;
#if defined(__linux__) && defined(MADV_DONTNEED)
      constexpr std::size_t kPage = 4096;
      // Freed tables from this size on give their pages back.
      constexpr std::size_t kReleasedFrom = 64 * 1024;
      // The whole pages of a large table go back to the system at once
      // (the character maps, once the lookups are derived from them), so
      // that the run holds no more memory than with ordinary pages.
      const auto first = (reinterpret_cast<std::uintptr_t>(at) + kPage - 1) & ~(kPage - 1);
      const auto last = (reinterpret_cast<std::uintptr_t>(at) + n) & ~(kPage - 1);
      if (last >= first + kReleasedFrom)
        ::madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
#else
      static_cast<void>(n);
#endif
      return;
    }
  }
  ::operator delete (table, std::align_val_t{kAlign});
}

}  // namespace kalvo
