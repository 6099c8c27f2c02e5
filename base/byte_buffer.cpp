/*
 * Supplies the memory behind large buffers and lists, and strings separate runs of bytes into one
 * output. Blocks from allocate_large_block must go back through free_large_block, because both
 * name the same alignment. ByteParts records spans in order and owns the buffers they may point
 * into, so a span is valid only while its owner stays. PartsCursor walks such spans against bytes
 * that arrive in pieces of other sizes.
 */
#include "base/byte_buffer.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace kalvo {
namespace {

std::size_t whole_blocks(std::size_t n) {
  // Rounds up to a multiple of kLargeBlock; the mask works because that is a power of two. 2 MiB
  // plus 1 byte gives 4 MiB, while an exact multiple stays.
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

void advise_pages(void* start, std::size_t size, bool huge) noexcept {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  ::madvise(start, size & ~(kLargeBlock - 1), huge ? MADV_HUGEPAGE : MADV_NOHUGEPAGE);
#else
  static_cast<void>(start);
  static_cast<void>(size);
  static_cast<void>(huge);
#endif
}

void release_pages(void* start, std::size_t size) noexcept {
#if defined(__linux__) && defined(MADV_DONTNEED)
  constexpr std::uintptr_t kPage = 4096;
  // Start is rounded up and end down, so that pages shared with neighbouring bytes are kept: start
  // 5000 and size 10000 give 8192 to 12288, one page.
  const auto first = (reinterpret_cast<std::uintptr_t>(start) + kPage - 1) & ~(kPage - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(start) + size) & ~(kPage - 1);
  if (end > first) ::madvise(reinterpret_cast<void*>(first), end - first, MADV_DONTNEED);
#else
  static_cast<void>(start);
  static_cast<void>(size);
#endif
}

ZeroedBlock::ZeroedBlock(std::size_t size) : size_(size) {
#if defined(__linux__)
  data_ = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (data_ == MAP_FAILED) throw std::bad_alloc();
#else
  data_ = std::calloc(size, 1);
  if (data_ == nullptr) throw std::bad_alloc();
#endif
}

ZeroedBlock::~ZeroedBlock() {
#if defined(__linux__)
  ::munmap(data_, size_);
#else
  std::free(data_);
#endif
}

void ByteParts::add(ByteBuffer part) {
  if (part.empty()) return;
  // Must come before the move, which leaves part without its bytes.
  add(std::span<const std::uint8_t>(part));
  // Moving a buffer keeps its bytes where they are.
  buffers_.push_back(std::move(part));
}

void ByteParts::add(std::span<const std::uint8_t> part) {
  if (part.empty()) return;
  parts_.push_back(part);
  size_ += part.size();
}

ByteBuffer ByteParts::joined() && {
  // The size is compared too, as an only part may be just the beginning of a kept buffer.
  if (parts_.size() == 1 && buffers_.size() == 1 && buffers_[0].data() == parts_[0].data() &&
      buffers_[0].size() == parts_[0].size())
    return std::move(buffers_[0]);
  ByteBuffer whole(size_);
  std::uint8_t* at = whole.data();
  for (const std::span<const std::uint8_t> part : parts_) {
    std::memcpy(at, part.data(), part.size());
    at += part.size();
  }
  return whole;
}

bool PartsCursor::next_equals(const std::uint8_t* bytes, std::size_t size) {
  while (size > 0) {
    if (part_ == parts_.size()) return false;
    const std::span<const std::uint8_t> part = parts_[part_];
    // Stops at the nearer end: with parts of 3 and 5 bytes, a size of 6 compares 3 and 3, leaving
    // part_ 1 and at_ 3.
    const std::size_t n = std::min(size, part.size() - at_);
    if (std::memcmp(part.data() + at_, bytes, n) != 0) return false;
    bytes += n;
    size -= n;
    at_ += n;
    if (at_ == part.size()) {
      ++part_;
      at_ = 0;
    }
  }
  return true;
}

}  // namespace kalvo
