// A growing output buffer with a hard size limit: writers ask for room before
// each write, and the run ends with "Output file too big" as soon as the
// output passes the limit, long before it could exhaust memory.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/byte_buffer.hpp"
#include "base/failure.hpp"

namespace kalvo {

class OutputBuffer {
 public:
  // Room asked for at once never exceeds kMaxRoom bytes.
  static constexpr std::size_t kMaxRoom = 64;

  // expected: the size the output will most likely have, a first allocation
  // that untouched pages make cheap when it is too large.
  OutputBuffer(std::size_t limit, std::size_t expected) : limit_(limit), expected_(expected) {
    const std::size_t size = std::max(std::min(expected, limit + kMaxRoom), 2 * kMaxRoom);
    if (size < kLargeBlock) {
      bytes_.resize(size);
      return;
    }
    // Each 2 MiB block takes huge pages only where the output will most
    // likely fill it, decided as the output reaches it: a huge page that the
    // output's end leaves partly empty would take its whole 2 MiB.
    bytes_.reserve(size);
    pages_ = BlockPages(bytes_.data(), size);
    first_size_ = size;
    reach(2 * kMaxRoom);
  }

  // Where given, forecast(writer, used) gives the size the whole output will
  // most likely have once used bytes are written, for the pages of the
  // blocks it reaches; else the expected size stands.
  using Forecast = std::size_t (*)(const void* writer, std::size_t used);
  void set_forecast(Forecast forecast, const void* writer) {
    forecast_ = forecast;
    writer_ = writer;
  }

  std::uint8_t* begin() { return bytes_.data(); }

  // Writing below this point leaves room for one more write.
  std::uint8_t* safe_end() { return bytes_.data() + bytes_.size() - kMaxRoom; }

  // A position from which n more bytes (n <= kMaxRoom) may be written.
  std::uint8_t* room(std::uint8_t* at, std::size_t n) {
    assert(n <= kMaxRoom && at >= bytes_.data() && at <= bytes_.data() + bytes_.size());
    if (static_cast<std::size_t>(bytes_.data() + bytes_.size() - at) >= n) return at;
    return grow(at, n, true);
  }

  // The same for any n: the buffer grows past the limit by what n needs
  // beyond kMaxRoom, and only where the output is already past it is that a
  // fault.
  std::uint8_t* room_for(std::uint8_t* at, std::size_t n) {
    assert(at >= bytes_.data() && at <= bytes_.data() + bytes_.size());
    if (static_cast<std::size_t>(bytes_.data() + bytes_.size() - at) >= n) return at;
    return grow(at, n, false);
  }

  // The finished output, ending at end.
  ByteBuffer finish(const std::uint8_t* end) {
    assert(end >= bytes_.data() && end <= bytes_.data() + bytes_.size());
    const std::size_t used = static_cast<std::size_t>(end - bytes_.data());
    if (used > limit_) fail("Output file too big");
    bytes_.resize(used);
    return std::move(bytes_);
  }

 private:
  // Room for n bytes from at, which the buffer lacks: in the first
  // allocation where it holds them, else in a larger one, bounded by the
  // limit where bounded.
  [[gnu::noinline]] std::uint8_t* grow(std::uint8_t* at, std::size_t n, bool bounded) {
    const std::size_t used = static_cast<std::size_t>(at - bytes_.data());
    if (used > limit_) fail("Output file too big");
    if (reach(used + n)) return bytes_.data() + used;
    first_size_ = 0;
    move_to(bounded ? std::min(std::max(2 * bytes_.size(), used + n), limit_ + kMaxRoom)
                    : std::max(std::min(2 * bytes_.size(), limit_ + kMaxRoom), used + n),
            used);
    return bytes_.data() + used;
  }

  // The used bytes moved to a buffer of size bytes, 256 KiB at a time, the
  // pages of each step of a large buffer given back once copied: the two buffers
  // together take little more memory than the output. The new buffer takes
  // huge pages in the whole blocks the copy fills, small ones after them,
  // as the output's size is no longer foreseen.
  void move_to(std::size_t size, std::size_t used) {
    ByteBuffer larger(size);
    if (size >= kLargeBlock) {
      const std::size_t filled = used & ~(kLargeBlock - 1);
      advise_pages(larger.data() + filled, size - filled, false);
    }
    const bool large = bytes_.size() >= kLargeBlock;
    constexpr std::size_t kStep = 256 * 1024;
    for (std::size_t at = 0; at < used; at += kStep) {
      const std::size_t n = std::min(kStep, used - at);
      std::memcpy(larger.data() + at, bytes_.data() + at, n);
      if (large) release_pages(bytes_.data() + at, n);
    }
    bytes_ = std::move(larger);
  }

  // Makes the first size bytes writable where the first allocation holds
  // them, deciding the pages of each block on the way; false where it does
  // not (the buffer then grows: move_to).
  bool reach(std::size_t size) {
    if (size > first_size_) return false;
    bytes_.resize(pages_.decide(size, forecast_ ? forecast_(writer_, bytes_.size()) : expected_));
    return true;
  }

  std::size_t limit_;
  std::size_t expected_;
  Forecast forecast_ = nullptr;
  const void* writer_ = nullptr;
  BlockPages pages_;
  std::size_t first_size_ = 0;  // of the first allocation, while it holds the output
  ByteBuffer bytes_;
};

}  // namespace kalvo
