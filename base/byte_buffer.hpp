// The byte buffer every file and conversion output lives in: a std::vector
// whose new elements are left uninitialized, so that a large input or output
// costs no zeroing and only the pages actually written take memory. Large
// blocks are aligned for huge pages and, where the system offers them,
// backed by them: a 16 MB buffer then takes a handful of page faults instead
// of four thousand, and the system copies it to and from files faster.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

namespace kalvo {

// Allocates n bytes of a large block (n >= kLargeBlock) and frees it.
inline constexpr std::size_t kLargeBlock = std::size_t{2} << 20;
void* allocate_large_block(std::size_t n);
void free_large_block(void* block) noexcept;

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

}  // namespace kalvo
