#include "convert/output_buffer.hpp"

#include <cstring>

#include "test_support.hpp"

namespace kalvo::testing {
namespace {

// Outputs written through both kinds of room, across the blocks whose pages
// are decided as they are reached and past the first allocation, keep every
// byte, whatever the forecast says; past the limit the run ends.
TEST(OutputBuffer, KeepsEveryByteAcrossBlocksAndGrowth) {
  struct Case {
    const char* name;
    std::size_t expected;
    std::size_t forecast;  // 0: none
  } cases[] = {{"small first allocation", 1000, 0},
               {"expected size right", 7 << 20, 0},
               {"forecast too small", 7 << 20, 1},
               {"forecast too large", 3 << 20, 64 << 20}};
  for (const Case& c : cases) {
    OutputBuffer out(8 << 20, c.expected);
    if (c.forecast != 0)
      out.set_forecast(
          [](const void* f, std::size_t) { return *static_cast<const std::size_t*>(f); },
          &c.forecast);
    std::uint8_t* at = out.begin();
    std::size_t written = 0;
    for (std::size_t step = 0; written < (7 << 20) + 12345; ++step) {
      const std::size_t n = step % 3 == 0 ? 3000 : step % 64 + 1;
      at = n <= OutputBuffer::kMaxRoom ? out.room(at, n) : out.room_for(at, n);
      for (std::size_t k = 0; k < n; ++k)
        at[k] = static_cast<std::uint8_t>((written + k) * 7 + (written + k) / 4096);
      at += n;
      written += n;
    }
    const ByteBuffer bytes = out.finish(at);
    ASSERT_EQ(bytes.size(), written) << c.name;
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i)
      wrong += bytes[i] != static_cast<std::uint8_t>(i * 7 + i / 4096);
    EXPECT_EQ(wrong, 0u) << c.name;
  }
  OutputBuffer out(3 << 20, 1 << 20);
  std::uint8_t* at = out.begin();
  EXPECT_EQ(failure_of([&] {
              for (;;)
                at = out.room_for(at, 5000) + 5000;
            }),
            "Output file too big\n");
}

}  // namespace
}  // namespace kalvo::testing
