// The memory of a run's lookup tables: the character maps and the lookups
// derived from them, about 2 MB that are all written before the first file
// is read. They are carved from one block that lies in huge pages where the
// system has them, so that writing them takes one or two page faults instead
// of about five hundred (a page fault costs microseconds in a virtual
// machine, and a run over one small file is mostly its start).
#pragma once

#include <cstddef>
#include <vector>

namespace kalvo {

// n bytes of table memory, aligned for any table entry; from ordinary memory
// where the block is full. Its bytes are not cleared.
void* allocate_table(std::size_t n);
void free_table(void* table, std::size_t n) noexcept;

template <class T>
struct TableAllocator {
  using value_type = T;
  TableAllocator() = default;
  template <class U>
  TableAllocator(const TableAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) { return static_cast<T*>(allocate_table(n * sizeof(T))); }
  void deallocate(T* p, std::size_t n) noexcept { free_table(p, n * sizeof(T)); }
  template <class U>
  bool operator==(const TableAllocator<U>&) const noexcept {
    return true;
  }
};

// A lookup table of the run.
template <class T>
using TableList = std::vector<T, TableAllocator<T>>;

}  // namespace kalvo
