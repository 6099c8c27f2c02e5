#include "base/byte_buffer.hpp"

#include <cstring>

#include "test_support.hpp"

namespace kalvo::testing {
namespace {

// Parts of owned buffers and of a kept block join in order; an only whole
// buffer is moved, and the cursor compares across the parts' edges.
TEST(ByteParts, JoinInOrderAndCompareAcrossEdges) {
  ByteParts parts;
  parts.add(ByteBuffer{1, 2, 3});
  parts.add(ByteBuffer{});
  std::unique_ptr<std::uint8_t[]> block(new std::uint8_t[8]{9, 8, 7, 6, 5, 4, 3, 2});
  const std::uint8_t* const kept = block.get();
  parts.keep(std::move(block));
  parts.add(std::span<const std::uint8_t>(kept + 2, 3));
  parts.add(ByteBuffer{4});
  EXPECT_EQ(parts.parts().size(), 3u);
  EXPECT_EQ(parts.size(), 7u);
  const std::uint8_t expected[] = {1, 2, 3, 7, 6, 5, 4};
  PartsCursor cursor(parts.parts());
  EXPECT_TRUE(cursor.next_equals(expected, 2));
  EXPECT_TRUE(cursor.next_equals(expected + 2, 4));
  EXPECT_FALSE(cursor.next_equals(expected + 6, 2));  // the parts end first
  PartsCursor other(parts.parts());
  const std::uint8_t changed[] = {1, 2, 3, 7, 6, 0};
  EXPECT_FALSE(other.next_equals(changed, 6));
  EXPECT_EQ(std::move(parts).joined(), (ByteBuffer{1, 2, 3, 7, 6, 5, 4}));

  ByteBuffer whole(3 << 20, 5);
  const std::uint8_t* const data = whole.data();
  ByteParts one(std::move(whole));
  const ByteBuffer joined = std::move(one).joined();
  EXPECT_EQ(joined.data(), data);
}

}  // namespace
}  // namespace kalvo::testing
