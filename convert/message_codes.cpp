// The original's IDs and control codes: a plain walk, one code at a time,
// and a fast walk over the back-to-back layout that the conversion writes.
#include "convert/message_codes.hpp"

#include <algorithm>
#include <bit>
#include <cassert>
#include <vector>

#include "base/fault.hpp"
#include "convert/vector_loops.hpp"
#include "formats/message_format.hpp"
#include "formats/message_walk.hpp"

namespace kalvo {

namespace mf = message_file;

namespace {

// The bytes from first on (first is 0xFA to 0xFF) among the eight bytes of
// a window: the high bit of each such byte.
std::uint64_t bytes_from(std::uint64_t window, unsigned first) {
  constexpr std::uint64_t kHigh = 0x8080808080808080;
  constexpr std::uint64_t kLow = 0x7F7F7F7F7F7F7F7F;
  constexpr std::uint64_t kEach = 0x0101010101010101;
  // A byte with its high bit set is from first on where its low seven bits
  // plus 0x80 less those of first reach 0x80 (no sum carries into the next
  // byte).
  return ((window & kLow) + (0x80 - (first & 0x7F)) * kEach) & window & kHigh;
}

// The bytes of a step of the fast reading.
constexpr std::size_t kStep = vector_loops::kCodeBlock;

// The high bits of the eight bytes of a window as eight bits, the first
// byte's lowest.
unsigned high_bits(std::uint64_t bits) {
  return static_cast<unsigned>((bits >> 7) * 0x0102040810204080 >> 56);
}

// What vector_loops::code_byte_masks_avx2 gives, eight bytes at a time.
void code_byte_masks(const std::uint8_t* p, std::size_t blocks, unsigned first,
                     std::uint64_t* leads, std::uint64_t* from) {
  for (std::size_t b = 0; b < blocks; ++b, p += kStep) {
    leads[b] = 0;
    from[b] = 0;
    for (std::size_t w = 0; w < kStep / 8; ++w) {
      const std::uint64_t window = mf::load_window(p + 8 * w);
      leads[b] |= std::uint64_t{mf::lead_byte_mask(window)} << (8 * w);
      from[b] |= std::uint64_t{high_bits(bytes_from(window, first))} << (8 * w);
    }
  }
}

// The back-to-back layout that the conversion writes, read 64 bytes at a
// time for the few bytes that matter: end bytes, and lead bytes from the
// first of a control code on, where they start a code (second_bytes64). Each
// is then taken without a branch on what it is: the code stored and kept or
// not, the message closed or not. Gives false where the messages do not lie
// back to back in index order or the file ends inside one.
bool read_back_to_back(std::span<const std::uint8_t> msg, const CheckLookups& check,
                       MessageCodes& out) {
  FaultSink& sink = discarding_sink();
  const mf::Index index = mf::read_index(msg, sink);
  out = {};
  out.count = index.count;
  if (index.count == 0) return true;
  const std::uint32_t count = index.count;
  const auto start_of = [&](std::uint32_t i) {
    return index.text_area + mf::index_entry(msg, i).text_offset;
  };
  const std::uint64_t text_start = start_of(0);
  // Places are kept in 32 bits (half the pages to fill in).
  if (text_start >= msg.size() || msg.size() > 0xFFFFFFFF) return false;
  // A step of kStep bytes closes at most kStep messages past the last, and
  // stores at most kStep codes past those kept: room for them, so that
  // nothing is tested before a store. The lists are not cleared first, and
  // only what was stored is kept: the codes go straight into their list (a
  // large one, whose huge pages are filled in a few faults), and each
  // message's end byte into the room of the IDs, which are read from the
  // index once the ends are checked.
  constexpr std::size_t kSpare = kStep;
  out.ids.resize(count + kSpare);
  std::uint32_t* const end_at = out.ids.data();
  out.codes_end.resize(count + kSpare);
  out.codes.resize(msg.size() / 2 + kSpare);
  std::uint16_t* const codes = out.codes.data();
  std::size_t kept = 0;
  std::uint32_t i = 0;
  const std::uint8_t* const data = msg.data();
  const std::size_t size = msg.size();
  const unsigned first_lead = check.first_control_lead;
  // The code that starts at q with a byte from first_lead on (the byte after
  // it lies in the file): the end byte, or a lead byte and the byte after it.
  // What is stored for the end byte is not kept.
  const auto take = [&](std::size_t q) {
    assert(q + 1 < size && data[q] >= first_lead);
    const unsigned bytes = data[q] | static_cast<unsigned>(data[q + 1]) << 8;
    const unsigned end = static_cast<unsigned>(data[q] == mf::kEndByte);
    codes[kept] = static_cast<std::uint16_t>(data[q] << 8 | data[q + 1]);
    kept += static_cast<unsigned>(check.is_end_or_control(bytes)) & (end ^ 1);
    out.codes_end[i] = kept;
    end_at[i] = static_cast<std::uint32_t>(q);
    i += end;
  };
  std::size_t pos = static_cast<std::size_t>(text_start);
  std::uint64_t second_first = 0;
  // 64 bytes at a time while the byte after each lies in the file, their
  // masks found for up to kChunk blocks at once: the bytes that matter as
  // one mask, so that a branch is predicted for the 64.
  constexpr std::size_t kChunk = 64;
  std::uint64_t leads[kChunk];
  std::uint64_t from[kChunk];
  const bool vector = check.kernel == Kernel::kAvx2;
  while (i < count && pos + kStep + 1 <= size) {
    const std::size_t blocks = std::min(kChunk, (size - 1 - pos) / kStep);
    const std::size_t done =
        vector ? vector_loops::code_byte_masks_avx2(data + pos, blocks, first_lead, leads, from)
               : 0;
    code_byte_masks(data + pos + done * kStep, blocks - done, first_lead, leads + done,
                    from + done);
    for (std::size_t b = 0; b < blocks && i < count; ++b, pos += kStep)
      for (std::uint64_t at = from[b] & ~mf::second_bytes64(leads[b], second_first); at != 0;
           at &= at - 1)
        take(pos + static_cast<std::size_t>(std::countr_zero(at)));
  }
  // The last bytes one at a time.
  bool second = second_first != 0;
  for (; i < count && pos < size; ++pos) {
    if (second) {
      second = false;
      continue;
    }
    second = mf::is_lead_byte(data[pos]);
    if (data[pos] < first_lead) continue;
    if (pos + 1 == size) {
      // The last byte: an end byte there closes a message, a lead byte
      // leaves its code cut short.
      if (data[pos] != mf::kEndByte) return false;
      out.codes_end[i] = kept;
      end_at[i] = static_cast<std::uint32_t>(pos);
      ++i;
      break;
    }
    take(pos);
  }
  if (i < count) return false;
  // Each message starts right after the end byte of the one before.
  for (std::uint32_t m = 1; m < count; ++m)
    if (start_of(m) != std::uint64_t{end_at[m - 1]} + 1) return false;
  out.codes_end.resize(count);
  out.codes.resize(out.codes_end.back());
  out.ids.resize(count);
  for (std::uint32_t m = 0; m < count; ++m)
    out.ids[m] = mf::index_entry(msg, m).id;
  return true;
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
