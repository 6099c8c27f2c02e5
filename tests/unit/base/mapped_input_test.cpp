#include "base/mapped_input.hpp"
#include "base/file_mapping.hpp"

#include <filesystem>
#include <numeric>
#include <string>
#include <vector>

#include "test_support.hpp"

namespace kalvo::testing {
namespace {

Bytes counting_bytes(std::size_t size) {
  Bytes data(size);
  for (std::size_t i = 0; i < size; ++i)
    data[i] = static_cast<std::uint8_t>(i * 7);
  return data;
}

TEST(MappedInput, GivesTheFileAndTheFailuresOfLoadFile) {
  TempDir dir;
  const Bytes data = counting_bytes(100000);
  dir.write("a.msg", data);
  {
    const MappedInput input = map_input(dir.path("a.msg"));
    EXPECT_TRUE(std::equal(input.bytes().begin(), input.bytes().end(), data.begin(), data.end()));
    input.check_whole();
  }
  dir.write("short.msg", counting_bytes(11));
  EXPECT_EQ(failure_of([&] { map_input(dir.path("short.msg")); }), "File too short\n");
  EXPECT_EQ(failure_of([&] { map_input(dir.path("missing.msg")); }), "File open error\n");
  EXPECT_EQ(failure_of([&] { map_input(dir.path("")); }), "File open error\n");
  // With a sink, each failure goes to it, and the reading stops.
  struct Kept final : FaultSink {
    std::vector<std::string> messages;
    void take(Fault fault) override { messages.emplace_back(fault.message); }
  } kept;
  for (const char* name : {"short.msg", "missing.msg"})
    EXPECT_THROW(map_input(dir.path(name), kept), StopReading) << name;
  EXPECT_EQ(kept.messages, (std::vector<std::string>{"File too short", "File open error"}));
  const MappedInput input = map_input(dir.path("a.msg"), kept);
  EXPECT_EQ(input.bytes().size(), data.size());
}

// A file cut short while it is read ends in a clean failure, never a crash.
// (On Windows the file is read, not mapped, and cannot be cut while open.)
#ifndef _WIN32
TEST(MappedInput, ReportsAFileCutShortWhileMapped) {
  TempDir dir;
  dir.write("cut.msg", counting_bytes(1 << 20));
  const MappedInput input = map_input(dir.path("cut.msg"));
  std::filesystem::resize_file(dir.path("cut.msg"), 12);
  const auto bytes = input.bytes();
  // The first 12 bytes stay; every page after them reads as zero bytes.
  const unsigned sum = std::accumulate(bytes.begin(), bytes.end(), 0u);
  EXPECT_EQ(sum, std::accumulate(bytes.begin(), bytes.begin() + 12, 0u));
  EXPECT_EQ(failure_of([&] { input.check_whole(); }), "File read error\n");
}

// A small file is read at once instead of mapped: cut short afterwards, it
// still gives every byte it had, and nothing was made of missing bytes.
TEST(MappedInput, SmallFileIsReadWholeAtOnce) {
  TempDir dir;
  const Bytes data = counting_bytes(4000);
  dir.write("small.msg", data);
  const MappedInput input = map_input(dir.path("small.msg"));
  std::filesystem::resize_file(dir.path("small.msg"), 12);
  EXPECT_EQ(Bytes(input.bytes().begin(), input.bytes().end()), data);
  input.check_whole();
}

// A script and its original are mapped at once: each keeps its own guard.
TEST(MappedInput, GuardsEachOfSeveralMappings) {
  TempDir dir;
  dir.write("kept.msg", counting_bytes(1 << 16));
  dir.write("cut.msg", counting_bytes(1 << 16));
  const MappedInput kept = map_input(dir.path("kept.msg"));
  const MappedInput cut = map_input(dir.path("cut.msg"));
  std::filesystem::resize_file(dir.path("cut.msg"), 12);
  EXPECT_EQ(std::accumulate(cut.bytes().begin() + 4096, cut.bytes().end(), 0u), 0u);
  EXPECT_EQ(failure_of([&] { cut.check_whole(); }), "File read error\n");
  kept.check_whole();
}

// An old output is compared with a new one a window of its file at a time;
// what cannot be compared so is left to the caller (on Windows, everything).
TEST(MappedInput, ComparesAFileWithBytes) {
  TempDir dir;
  const Bytes data = counting_bytes((5 << 20) / 2 + 3);
  dir.write("old.txt", data);
  const std::string old = dir.path("old.txt");
  EXPECT_EQ(mapped_file_equals(old, data), std::optional<bool>(true));
  for (const std::size_t at : {std::size_t{0}, std::size_t{1} << 20, data.size() - 1}) {
    Bytes other = data;
    other[at] ^= 1;
    EXPECT_EQ(mapped_file_equals(old, other), std::optional<bool>(false)) << at;
    // In parts that end on neither side of a window's edge, and one empty.
    const std::span<const std::uint8_t> whole(other);
    const std::span<const std::uint8_t> parts[] = {whole.first(1000), whole.subspan(1000, 0),
                                                   whole.subspan(1000, (1 << 20) - 999),
                                                   whole.subspan((1 << 20) + 1)};
    EXPECT_EQ(mapped_file_equals(old, parts), std::optional<bool>(false)) << at;
    other[at] ^= 1;
    EXPECT_EQ(mapped_file_equals(old, parts), std::optional<bool>(true)) << at;
  }
  EXPECT_EQ(mapped_file_equals(old, counting_bytes(data.size() - 1)), std::nullopt);
  EXPECT_EQ(mapped_file_equals(dir.path("missing.txt"), data), std::nullopt);
  // A small file is read at once and compared the same way.
  const Bytes small = counting_bytes(1000);
  dir.write("small.txt", small);
  EXPECT_EQ(mapped_file_equals(dir.path("small.txt"), small), std::optional<bool>(true));
  Bytes changed = small;
  changed[999] ^= 1;
  EXPECT_EQ(mapped_file_equals(dir.path("small.txt"), changed), std::optional<bool>(false));
}
#endif

}  // namespace
}  // namespace kalvo::testing
