#include "formats/message_walk.hpp"

#include <random>
#include <string>
#include <vector>

#include "convert/msg_to_po.hpp"
#include "test_support.hpp"

namespace kalvo::testing {
namespace {

namespace mf = message_file;

// What a walk saw, in order: each message's begin and end, and each code.
using Events = std::vector<std::int64_t>;
constexpr std::int64_t kBegin = 0x1000000;
constexpr std::int64_t kEnd = 0x2000000;

// An action that records the walk. With window, it takes codes from the
// window, stops before every code of bytes divisible by stop_every (so that
// they go through code()), and has room for room codes per window run, so
// that the walk falls back to one code at a time.
template <bool takes_window>
struct Recorder {
  static constexpr bool kWindow = takes_window;
  static constexpr bool kKernel = false;
  Events events;
  unsigned stop_every = 7;
  std::size_t room = 1000000;

  void begin(std::size_t&, std::uint32_t i, const mf::IndexEntry&) { events.push_back(kBegin + i); }
  void code(std::size_t&, mf::Code code) { events.push_back(mf::value(code)); }
  void end(std::size_t&, std::uint32_t i, const mf::IndexEntry&) { events.push_back(kEnd + i); }

  bool window_ready() const { return true; }
  std::size_t safe_end() const { return room; }
  struct Window {
    Recorder* self;
    mf::WindowStep code(std::size_t& taken, mf::CodeBytes bytes) const {
      if (mf::value(bytes) == mf::kEndByte) return mf::WindowStep::kEnded;
      if (mf::value(bytes) % self->stop_every == 0) return mf::WindowStep::kStop;
      self->events.push_back(mf::value(mf::code_of(bytes)));
      ++taken;
      return mf::WindowStep::kTaken;
    }
  };
  Window window() { return {this}; }
};

// A message file of count messages of random bytes (lead bytes and end
// bytes among them), the last with no end byte where cut.
Bytes random_file(std::mt19937& random, int count, bool cut) {
  MessageFileBuilder file;
  for (int m = 0; m < count; ++m) {
    Bytes codes;
    const std::size_t length = random() % 40;
    for (std::size_t i = 0; i < length; ++i) {
      const auto byte =
          static_cast<std::uint8_t>(random() % 3 == 0 ? 0xF8 + random() % 7 : random());
      codes.push_back(byte == mf::kEndByte ? 0x41 : byte);
    }
    // A lead byte last would take the end byte as its second.
    if (length > 0 && mf::is_lead_byte(codes.back())) codes.back() = 0x41;
    if (!(cut && m == count - 1)) codes.push_back(mf::kEndByte);
    file.message(static_cast<std::uint32_t>(m), codes);
  }
  return file.file();
}

// Keeps every fault's message.
struct CollectingSink final : FaultSink {
  std::vector<std::string> messages;
  void take(Fault fault) override { messages.emplace_back(fault.message); }
};

// The walk's outcome: its events, then the fault that stopped it, if any.
template <class Action>
std::string walk(const Bytes& msg, Action& action) {
  CollectingSink sink;
  try {
    const mf::Index index = mf::read_index(msg, sink);
    mf::walk_messages(msg, index, 0, index.count, action, std::size_t{0}, sink);
  } catch (const StopReading&) {
  }
  std::string out;
  for (const std::int64_t event : action.events)
    out += std::to_string(event) + " ";
  for (const std::string& message : sink.messages)
    out += "| " + message;
  return out;
}

// The window, with stops and with every room, walks what one code at a time
// walks: the same codes in the same messages, and the same fault at the end.
TEST(MessageWalk, WindowWalksWhatOneCodeAtATimeWalks) {
  std::mt19937 random(17);
  for (int round = 0; round < 300; ++round) {
    const bool cut = round % 3 == 0;
    const Bytes msg = random_file(random, 1 + round % 9, cut);
    Recorder<false> plain;
    const std::string expected = walk(msg, plain);
    ASSERT_EQ(expected.find("Message end not found") != std::string::npos, cut) << expected;
    for (const unsigned stop_every : {1u, 7u, 0x10000u}) {
      for (const std::size_t room : {std::size_t{0}, std::size_t{3}, std::size_t{1000000}}) {
        Recorder<true> fast;
        fast.stop_every = stop_every;
        fast.room = room;
        ASSERT_EQ(walk(msg, fast), expected)
            << "round " << round << " stop " << stop_every << " room " << room;
      }
    }
  }
}

// A message that starts past the end of the file is reported, after the
// messages before it.
TEST(MessageWalk, ReportsAMessageOutOfTheFile) {
  Bytes msg = bytes({0x14, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0,    0,    2,    0,
                     0,    0, 9, 0, 0, 0, 0, 0, 0, 0, 0x41, 0xFA, 0x00, 0xFF});
  Recorder<true> fast;
  EXPECT_EQ(walk(msg, fast), std::to_string(kBegin) + " 65 64000 " + std::to_string(kEnd) +
                                 " | Message out of file");
}

// The catalog's places count every message, by both loops, across the
// numbers whose digits all carry (9 to 10, 99 to 100, 999 to 1000), and from
// where each piece starts.
TEST(MessageWalk, CatalogPlacesCountEveryMessage) {
  std::mt19937 random(5);
  const Bytes msg = random_file(random, 1001, false);
  for (const Kernel kernel : {Kernel::kPortable, fastest_kernel(processor_has_avx2())}) {
    Lookups lookups = make_lookups(FontBuilder().ascii());
    lookups.kernel = kernel;
    for (const unsigned pieces : {1u, 3u}) {
      const ByteBuffer po =
          convert_msg_to_po(msg, lookups, {po_file::HeadFields{}, "a.msg"}, Pieces{pieces, 0});
      const std::string text(po.begin(), po.end());
      std::size_t from = 0;
      for (int n = 1; n <= 1001; ++n) {
        const std::string place = "#: a.msg:" + std::to_string(n) + "\n";
        const std::size_t at = text.find(place, from);
        ASSERT_NE(at, std::string::npos) << place << " pieces " << pieces;
        from = at + place.size();
      }
      EXPECT_EQ(text.find("#: a.msg:", from), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace kalvo::testing
