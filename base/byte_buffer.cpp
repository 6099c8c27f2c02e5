#include "base/byte_buffer.hpp"

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace kalvo {
namespace {

std::size_t whole_blocks(std::size_t n) {
  return (n + kLargeBlock - 1) & ~(kLargeBlock - 1);
}

}  // namespace

void* allocate_large_block(std::size_t n) {
  const std::size_t size = whole_blocks(n);
  void* block = ::operator new (size, std::align_val_t{kLargeBlock});
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  // Only advice: where huge pages are off, the block works the same. The
  // tail past the last whole huge page keeps small pages, so that the block
  // never takes more memory than was asked for.
  ::madvise(block, n & ~(kLargeBlock - 1), MADV_HUGEPAGE);
#endif
  return block;
}

void free_large_block(void* block) noexcept {
  ::operator delete (block, std::align_val_t{kLargeBlock});
}

}  // namespace kalvo
