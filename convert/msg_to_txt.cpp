#include "convert/msg_to_txt.hpp"

#include <array>
#include <bit>
#include <cstring>

#include "convert/output_buffer.hpp"
#include "driver/file_services.hpp"
#include "formats/message_format.hpp"
#include "formats/script_format.hpp"

namespace kalvo {

namespace mf = message_file;
namespace st = script_text;

namespace {

// Writes one decoded code of a message by the general rules.
std::uint8_t* put_code_text(std::uint8_t* at, std::int32_t code, std::int32_t text) {
  if (text >= 0) return st::put_unit(at, static_cast<std::uint32_t>(text));
  switch (text) {
    case CharacterMaps::kWriteBrace:
      // '{' opens every escape, so a '{' that stands for itself is doubled.
      return st::put_unit(st::put_unit(at, st::kOpenBrace), st::kOpenBrace);
    case CharacterMaps::kWriteLineBreak:
      return st::put_line_end(at);
    default:
      return st::put_hex_code(at, static_cast<std::uint32_t>(code));
  }
}

// Where the next four codes lie in eight bytes that start with a code, given
// which of the bytes are lead bytes (bit k for byte k): each code's shift in
// bits and the mask of its one or two bytes, and the bytes taken.
struct FourCodes {
  std::uint8_t shift[4];
  std::uint16_t mask[4];
  std::uint8_t taken;
};

constexpr std::array<FourCodes, 256> four_codes_table() {
  std::array<FourCodes, 256> table{};
  for (unsigned leads = 0; leads < 256; ++leads) {
    unsigned start = 0;
    for (unsigned k = 0; k < 4; ++k) {
      const unsigned two = leads >> start & 1;
      table[leads].shift[k] = static_cast<std::uint8_t>(8 * start);
      table[leads].mask[k] = two ? 0xFFFF : 0x00FF;
      start += 1 + two;
    }
    table[leads].taken = static_cast<std::uint8_t>(start);
  }
  return table;
}
constexpr std::array<FourCodes, 256> kFourCodes = four_codes_table();

// Bit k set where byte k of the window is a lead byte, 0xFA to 0xFE, found for
// all eight bytes at once.
unsigned lead_byte_mask(std::uint64_t window) {
  constexpr std::uint64_t kHigh = 0x8080808080808080;
  constexpr std::uint64_t kLow = 0x7F7F7F7F7F7F7F7F;
  // High bit of a byte set where the byte is 0xFA or above...
  const std::uint64_t from_fa = ((window & kLow) + 0x0606060606060606) & window & kHigh;
  // ...and where it is not 0xFF.
  const std::uint64_t not_ff = (((~window & kLow) + kLow) | ~window) & kHigh;
  return static_cast<unsigned>(((from_fa & not_ff) >> 7) * 0x0102040810204080 >> 56);
}

// The code whose bytes, read with the first in the low byte, are bytes.
std::int32_t code_of_bytes(unsigned bytes) {
  return static_cast<std::int32_t>(bytes <= 0xFF ? bytes : (bytes & 0xFF) << 8 | bytes >> 8);
}

// Eight bytes from p, the first in the lowest bits.
std::uint64_t load_window(const std::uint8_t* p) {
  std::uint64_t window;
  std::memcpy(&window, p, sizeof window);
  if constexpr (std::endian::native == std::endian::big) window = __builtin_bswap64(window);
  return window;
}

}  // namespace

ByteBuffer convert_msg_to_txt(std::span<const std::uint8_t> msg, const CharacterMaps& maps) {
  const mf::Index index = mf::read_index(msg);
  // A plain message file turns each code byte into one unit and each index
  // entry into its ID line and END MARK; the buffer grows where that is short.
  OutputBuffer out(mf::kMaxWrittenSize, 2 * msg.size() + 48 * std::size_t{index.count} + 64);
  std::uint8_t* at = st::put_head(out.begin(), index.count);
  const std::int32_t* const bytes_to_text = maps.bytes_to_text.data();
  // The fast path reads eight bytes at a time up to here; the last bytes go
  // through decode_code, which knows the end of the file.
  const std::uint8_t* const window_end = msg.data() + (msg.size() >= 8 ? msg.size() - 7 : 0);

  for (std::uint32_t i = 0; i < index.count; ++i) {
    const mf::IndexEntry entry = mf::index_entry(msg, i);
    std::size_t pos = mf::message_start(msg, index, entry);
    at = st::put_entry_head(out.room(at, 2 * st::kEntryHeadUnits), entry.id);
    for (;;) {
      // The fast path, while eight bytes are left to read and the output has
      // room: the next four codes (at most eight bytes) are laid out at once
      // from which of the eight bytes are lead bytes, and each is then one
      // lookup that tells how it is written.
      const std::uint8_t* p = msg.data() + pos;
      bool ended = false;
      for (const std::uint8_t* safe = out.safe_end(); p < window_end && at < safe;) {
        const std::uint64_t window = load_window(p);
        const FourCodes& layout = kFourCodes[lead_byte_mask(window)];
        for (int k = 0; k < 4; ++k) {
          const unsigned bytes = static_cast<unsigned>(window >> layout.shift[k]) & layout.mask[k];
          const std::int32_t text = bytes_to_text[bytes];
          if (text >= 0) {
            at = st::put_unit(at, static_cast<std::uint32_t>(text));
          } else if (text == CharacterMaps::kWriteEnd) {
            p += layout.shift[k] / 8 + 1;
            ended = true;
            break;
          } else {
            at = put_code_text(at, code_of_bytes(bytes), text);
          }
        }
        if (ended) break;
        p += layout.taken;
      }
      pos = static_cast<std::size_t>(p - msg.data());
      if (ended) break;
      // Near the end of the file or of the room, one code at a time.
      const mf::Decoded step = mf::decode_code(msg, pos);
      if (step.code == mf::Decoded::kEnd) break;
      pos = step.next;
      at = put_code_text(out.room(at, 2 * st::kHexCodeUnits), step.code,
                         bytes_to_text[CharacterMaps::bytes_of_code(step.code)]);
    }
    at = st::put_end_mark(out.room(at, 2 * st::kEndMarkUnits));
  }
  return out.finish(at);
}

void msg_to_txt(const std::string& path, const CharacterMaps& maps) {
  const std::string target = output_name(path, ".msg", ".txt");
  const ByteBuffer msg = load_file(path);
  save_file(target, convert_msg_to_txt(msg, maps));
}

}  // namespace kalvo
