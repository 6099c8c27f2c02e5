#include "base/table_memory.hpp"

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "test_support.hpp"

namespace kalvo::testing {
namespace {

// Tables of random sizes, past what the block holds, freed and taken again
// in random order: each keeps its own bytes, whichever memory it came from.
TEST(TableMemory, TablesNeverShareBytes) {
  struct Held {
    std::uint8_t* at;
    std::size_t size;
    std::uint8_t mark;
  };
  std::mt19937 random(11);
  std::vector<Held> held;
  const auto intact = [](const Held& h) {
    for (std::size_t i = 0; i < h.size; ++i)
      if (h.at[i] != h.mark) return false;
    return true;
  };
  for (int step = 0; step < 3000; ++step) {
    if (!held.empty() && random() % 3 == 0) {
      const std::size_t k = random() % held.size();
      ASSERT_TRUE(intact(held[k])) << step;
      free_table(held[k].at, held[k].size);
      held.erase(held.begin() + static_cast<std::ptrdiff_t>(k));
      continue;
    }
    const std::size_t size = random() % 4 == 0 ? 256 * 1024 + random() % 4096 : 1 + random() % 9000;
    auto* const at = static_cast<std::uint8_t*>(allocate_table(size));
    ASSERT_EQ(reinterpret_cast<std::uintptr_t>(at) % alignof(std::max_align_t), 0u);
    const auto mark = static_cast<std::uint8_t>(step);
    std::memset(at, mark, size);
    held.push_back({at, size, mark});
  }
  for (const Held& h : held) {
    ASSERT_TRUE(intact(h));
    free_table(h.at, h.size);
  }
}

}  // namespace
}  // namespace kalvo::testing
