// The original's IDs and control codes: a plain walk, one code at a time,
// and a fast walk over the back-to-back layout that the conversion writes.
#include "convert/message_codes.hpp"

#include <bit>

#include "base/fault.hpp"
#include "formats/message_format.hpp"
#include "formats/message_walk.hpp"

namespace kalvo {

namespace mf = message_file;

namespace {

// Which bytes of a window are lead bytes, lead bytes from first on, and end
// bytes (bit k for byte k), found for all eight bytes at once.
struct WindowBytes {
  unsigned leads, leads_from, ends;
};

WindowBytes window_bytes(std::uint64_t window, unsigned first) {
  constexpr std::uint64_t kHigh = 0x8080808080808080;
  constexpr std::uint64_t kLow = 0x7F7F7F7F7F7F7F7F;
  constexpr std::uint64_t kEach = 0x0101010101010101;
  const auto gather = [](std::uint64_t high_bits) {
    return static_cast<unsigned>((high_bits >> 7) * 0x0102040810204080 >> 56);
  };
  // High bit of a byte set where the byte is not 0xFF...
  const std::uint64_t not_ff = (((~window & kLow) + kLow) | ~window) & kHigh;
  // ...and where it is a bound (0xFA, or first) or above: its low seven bits
  // plus 0x100 less the bound then reach 0x80 (the bound is 0xFA to 0xFF, so
  // no sum carries into the next byte).
  const std::uint64_t low = window & kLow;
  const std::uint64_t high = window & not_ff;
  return {gather((low + (0x100 - mf::kFirstLeadByte) * kEach) & high),
          gather((low + (0x100 - first) * kEach) & high), gather(~not_ff & kHigh)};
}

// The back-to-back layout that the conversion writes, read 16 bytes at a
// time: the lead bytes and end bytes of two windows are found at once, the
// low bytes among them from the lead bytes alone (second_bytes16), so that
// little waits for the bytes before. Gives false where the messages do not lie back to
// back in index order, or the file ends inside one.
bool read_back_to_back(std::span<const std::uint8_t> msg, const CheckLookups& check,
                       MessageCodes& out) {
  FaultSink& sink = discarding_sink();
  const mf::Index index = mf::read_index(msg, sink);
  out = {};
  out.count = index.count;
  if (index.count == 0) return true;
  out.ids.reserve(index.count);
  out.codes_end.reserve(index.count);
  // Room for as many codes as the file can hold (two bytes each), so that
  // the list never moves while it grows: untouched room costs nothing.
  out.codes.reserve(msg.size() / 2);
  const auto start_of = [&](std::uint32_t i) {
    return index.text_area + mf::index_entry(msg, i).text_offset;
  };
  std::uint64_t pos = start_of(0);
  if (pos >= msg.size()) return false;
  const unsigned first_lead = check.first_control_lead;
  std::uint32_t i = 0;
  unsigned low = 0;  // whether the byte at pos is the low byte of a code before it
  const auto control = [&](std::size_t lead) {
    const unsigned bytes = msg[lead] | static_cast<unsigned>(msg[lead + 1]) << 8;
    if (check.is_end_or_control(bytes))
      out.codes.push_back(static_cast<std::uint16_t>(mf::code_of_bytes(bytes)));
  };
  // Closes message i at its end byte; the next must start right after it.
  const auto close = [&](std::uint64_t end) {
    out.ids.push_back(mf::index_entry(msg, i).id);
    out.codes_end.push_back(out.codes.size());
    ++i;
    return i == index.count || start_of(i) == end + 1;
  };
  for (; pos + 16 <= msg.size(); pos += 16) {
    const WindowBytes first = window_bytes(mf::load_window(msg.data() + pos), first_lead);
    const WindowBytes second = window_bytes(mf::load_window(msg.data() + pos + 8), first_lead);
    // The low bytes of 16 follow from their lead bytes by a few additions,
    // so that the next 16 wait for little more than the carry.
    const std::uint32_t lows = mf::second_bytes16(first.leads | second.leads << 8, low);
    low = lows >> 16;
    const unsigned ends = (first.ends | second.ends << 8) & ~lows & 0xFFFF;
    // Only lead bytes from the first of a control code on can start one.
    for (unsigned events = ((first.leads_from | second.leads_from << 8) & ~lows & 0xFFFF) | ends;
         events != 0; events &= events - 1) {
      const auto k = static_cast<unsigned>(std::countr_zero(events));
      if (ends >> k & 1) {
        if (!close(pos + k)) return false;
        if (i == index.count) return true;
      } else {
        if (pos + k + 1 >= msg.size()) return false;
        control(static_cast<std::size_t>(pos + k));
      }
    }
  }
  // The last bytes, one code at a time.
  for (pos += low; pos < msg.size();) {
    const std::uint8_t byte = msg[static_cast<std::size_t>(pos)];
    if (byte == mf::kEndByte) {
      if (!close(pos)) return false;
      if (i == index.count) return true;
      ++pos;
    } else if (mf::is_lead_byte(byte)) {
      if (pos + 1 >= msg.size()) return false;
      control(static_cast<std::size_t>(pos));
      pos += 2;
    } else {
      ++pos;
    }
  }
  return false;
}

}  // namespace

namespace {

// The IDs and control codes of each message, as an action over the message
// walk, one code at a time: the definition the fast walk must agree with.
class CodesReader {
 public:
  struct NoOutput {};
  static constexpr bool kWindow = false;
  static constexpr bool kKernel = false;

  CodesReader(const CheckLookups& check, MessageCodes& out) : check_(check), out_(out) {}

  void begin(NoOutput&, std::uint32_t, const mf::IndexEntry&) {}
  void code(NoOutput&, mf::Code code) {
    if (check_.is_end_or_control(mf::value(mf::bytes_of(code))))
      out_.codes.push_back(static_cast<std::uint16_t>(mf::value(code)));
  }
  void end(NoOutput&, std::uint32_t, const mf::IndexEntry& entry) {
    out_.ids.push_back(entry.id);
    out_.codes_end.push_back(out_.codes.size());
  }

 private:
  const CheckLookups& check_;
  MessageCodes& out_;
};

}  // namespace

MessageCodes read_message_codes_plain(std::span<const std::uint8_t> msg,
                                      const CheckLookups& check) {
  MessageCodes original;
  FaultSink& sink = discarding_sink();
  try {
    const mf::Index index = mf::read_index(msg, sink);
    CodesReader reader(check, original);
    mf::walk_messages(msg, index, 0, index.count, reader, CodesReader::NoOutput{}, sink);
    original.count = index.count;
    original.readable = true;
  } catch (const StopReading&) {
    original = {};
  }
  return original;
}

MessageCodes read_message_codes(std::span<const std::uint8_t> msg, const CheckLookups& check) {
  MessageCodes codes;
  try {
    if (read_back_to_back(msg, check, codes)) {
      codes.readable = true;
      return codes;
    }
  } catch (const StopReading&) {
    // The index leaves the file: the plain reading says so too.
  }
  return read_message_codes_plain(msg, check);
}

}  // namespace kalvo
