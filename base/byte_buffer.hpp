// The byte buffer every file and conversion output lives in: a std::vector
// whose new elements are left uninitialized, so that a large input or output
// costs no zeroing and only the pages actually written take memory. Large
// blocks are aligned for huge pages and, where the system offers them,
// backed by them: a 16 MB buffer then takes a handful of page faults instead
// of four thousand, and the system copies it to and from files faster.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <vector>

namespace kalvo {

// Allocates n bytes of a large block (n >= kLargeBlock) and frees it.
inline constexpr std::size_t kLargeBlock = std::size_t{2} << 20;
void* allocate_large_block(std::size_t n);
void free_large_block(void* block) noexcept;
// Asks for huge pages (huge) or small ones in the whole 2 MiB blocks of the
// size bytes from start (aligned to a block), before any of them is
// written: a block that a buffer only partly fills takes less memory in
// small pages. Only advice: where the system has no huge pages, nothing
// changes.
void advise_pages(void* start, std::size_t size, bool huge) noexcept;
// Gives the memory of the whole pages among the size bytes from start back to
// the system, whose bytes are then no longer needed (where it can: a no-op
// elsewhere), so that a buffer being copied takes no more memory than the copy.
void release_pages(void* start, std::size_t size) noexcept;

// The pages of a large block that an output is written into from its start,
// decided 2 MiB at a time as the writing reaches them: huge pages where the
// output will most likely fill the block, small ones from the first block it
// may not fill on, so that the output's end takes no more memory than it
// uses. Until a block is decided it takes small pages.
class BlockPages {
 public:
  BlockPages() = default;
  // The size bytes from start, which is aligned to a block.
  BlockPages(void* start, std::size_t size)
      : start_(static_cast<std::uint8_t*>(start)), size_(size) {
    advise_pages(start, size, false);
  }
  // Decides the blocks from where the decided ones end up to at least end
  // (at most the size), forecast being the likely size of the whole output;
  // gives where the decided blocks end.
  std::size_t decide(std::size_t end, std::size_t forecast) {
    while (decided_ < end && decided_ < size_) {
      const std::size_t block_end = std::min(decided_ + kLargeBlock, size_);
      if (!small_ && block_end - decided_ == kLargeBlock && forecast >= block_end + kLargeBlock / 4)
        advise_pages(start_ + decided_, kLargeBlock, true);
      else
        small_ = true;
      decided_ = block_end;
    }
    return decided_;
  }

 private:
  std::uint8_t* start_ = nullptr;
  std::size_t size_ = 0;
  std::size_t decided_ = 0;
  bool small_ = false;  // a block took small pages: so do all after it
};

// A block of size zero bytes that takes memory only in the pages written:
// fresh pages of the system where it has them (an allocator may hand out
// memory used before, which it must then clear whole).
class ZeroedBlock {
 public:
  explicit ZeroedBlock(std::size_t size);
  ZeroedBlock(const ZeroedBlock&) = delete;
  ZeroedBlock& operator=(const ZeroedBlock&) = delete;
  ~ZeroedBlock();
  void* data() const { return data_; }

 private:
  void* data_;
  [[maybe_unused]] std::size_t size_;  // for giving the pages back
};

template <class T>
struct UninitializedAllocator {
  using value_type = T;
  UninitializedAllocator() = default;
  template <class U>
  UninitializedAllocator(const UninitializedAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) {
    const std::size_t bytes = n * sizeof(T);
    if (bytes >= kLargeBlock) return static_cast<T*>(allocate_large_block(bytes));
    return static_cast<T*>(::operator new(bytes));
  }
  void deallocate(T* p, std::size_t n) noexcept {
    const std::size_t bytes = n * sizeof(T);
    if (bytes >= kLargeBlock) return free_large_block(p);
    ::operator delete(p);
  }
  // Value-initialization (resize, the size constructor) leaves bytes as they are.
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
  template <class U>
  bool operator==(const UninitializedAllocator<U>&) const noexcept {
    return true;
  }
};

using ByteBuffer = std::vector<std::uint8_t, UninitializedAllocator<std::uint8_t>>;

// A list of many small values that a run fills once: new elements are left
// uninitialized and a large one lies in huge pages, so that filling it takes
// a handful of page faults.
template <class T>
using LargeList = std::vector<T, UninitializedAllocator<T>>;

// An output made of parts that are written one after the other: pieces made
// apart, or an index and the texts it points into, become one file without
// being copied into one buffer first. A part is a whole buffer the parts
// own, or bytes of a block they keep.
class ByteParts {
 public:
  ByteParts() = default;
  explicit ByteParts(ByteBuffer whole) { add(std::move(whole)); }

  // Adds the whole buffer as the next part.
  void add(ByteBuffer part);
  // Keeps block until the parts go, for parts that lie in it.
  void keep(std::unique_ptr<std::uint8_t[]> block) { blocks_.push_back(std::move(block)); }
  void keep(ByteBuffer buffer) { buffers_.push_back(std::move(buffer)); }
  // Adds bytes that lie in a block kept or in a buffer added.
  void add(std::span<const std::uint8_t> part);

  // The parts in order, none of them empty.
  std::span<const std::span<const std::uint8_t>> parts() const { return parts_; }
  std::size_t size() const { return size_; }

  // All the bytes in one buffer: an only part that is a whole buffer is
  // moved, not copied.
  ByteBuffer joined() &&;

 private:
  std::vector<ByteBuffer> buffers_;
  std::vector<std::unique_ptr<std::uint8_t[]>> blocks_;
  std::vector<std::span<const std::uint8_t>> parts_;
  std::size_t size_ = 0;
};

// Reads parts one after the other, for comparing them with bytes read in
// blocks of another size.
class PartsCursor {
 public:
  explicit PartsCursor(std::span<const std::span<const std::uint8_t>> parts) : parts_(parts) {}
  // Whether the next size bytes of the parts are those at bytes (false where
  // the parts end first); moves past them.
  bool next_equals(const std::uint8_t* bytes, std::size_t size);

 private:
  std::span<const std::span<const std::uint8_t>> parts_;
  std::size_t part_ = 0;
  std::size_t at_ = 0;  // in parts_[part_]
};

}  // namespace kalvo
