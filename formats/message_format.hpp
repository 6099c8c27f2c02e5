// The message file: a 32-bit index of IDs and text offsets, then a text area
// of messages made of one- or two-byte message codes closed by an end byte.
//
//   offset 0                 index_end = 4 + 8 * N
//   offset 4 + 8 * i         id of entry i
//   offset 8 + 8 * i         text_offset of entry i, from the start of the text area
//   offset index_end         reserved word (ignored on reading, written as 0)
//   offset index_end + 4     text area
#pragma once

#include <array>
#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <type_traits>

#include "base/failure.hpp"
#include "base/fault.hpp"

namespace kalvo::message_file {

inline constexpr std::uint8_t kFirstLeadByte = 0xFA;
inline constexpr std::uint8_t kLastLeadByte = 0xFE;
inline constexpr std::uint8_t kEndByte = 0xFF;
inline constexpr std::uint16_t kNewLineCode = 0xFD00;
inline constexpr std::size_t kIndexEntrySize = 8;
inline constexpr std::uint32_t kIndexStart = 4;

// The reader's messages.
inline constexpr std::string_view kIndexOutOfFile = "Message index out of file";
inline constexpr std::string_view kMessageOutOfFile = "Message out of file";
inline constexpr std::string_view kMessageEndNotFound = "Message end not found";

constexpr bool is_lead_byte(std::uint8_t byte) {
  return byte >= kFirstLeadByte && byte <= kLastLeadByte;
}

// Whether a code is written as one byte. Codes 0x00FA to 0x00FF have no byte
// form of their own: one byte of that value reads back as a lead byte or the end byte.
constexpr bool is_one_byte_code(std::uint32_t code) {
  return code <= 0xFF;
}

// Whether a code written as a character reads back as itself: every code but
// 0x00FA to 0x00FF.
constexpr bool has_byte_form(std::uint32_t code) {
  return code < kFirstLeadByte || code > 0xFF;
}

constexpr std::uint32_t read_u32(std::span<const std::uint8_t> data, std::size_t offset) {
  // One load where the bytes are in the machine's order (the compiler does
  // not always merge the four byte loads below).
  if (!std::is_constant_evaluated() && std::endian::native == std::endian::little) {
    std::uint32_t value;
    std::memcpy(&value, data.data() + offset, sizeof value);
    return value;
  }
  return static_cast<std::uint32_t>(data[offset]) |
         static_cast<std::uint32_t>(data[offset + 1]) << 8 |
         static_cast<std::uint32_t>(data[offset + 2]) << 16 |
         static_cast<std::uint32_t>(data[offset + 3]) << 24;
}

constexpr void write_u32(std::uint8_t* at, std::uint32_t value) {
  at[0] = static_cast<std::uint8_t>(value);
  at[1] = static_cast<std::uint8_t>(value >> 8);
  at[2] = static_cast<std::uint8_t>(value >> 16);
  at[3] = static_cast<std::uint8_t>(value >> 24);
}

// The index of a loaded message file, checked to lie inside it.
struct Index {
  std::uint32_t index_end;  // as stored
  std::uint32_t count;      // N = (index_end - 4) / 8, the remainder dropped
  std::uint64_t text_area;  // index_end + 4, computed without wrapping
};

// Reads index_end and checks that every index entry lies inside the file.
// Reports "Message index out of file" to sink, with the byte offsets.
Index read_index(std::span<const std::uint8_t> file, FaultSink& sink = throwing_sink());

struct IndexEntry {
  std::uint32_t id;
  std::uint32_t text_offset;
};

inline IndexEntry index_entry(std::span<const std::uint8_t> file, std::uint32_t i) {
  const std::size_t at = kIndexStart + kIndexEntrySize * i;
  return {read_u32(file, at), read_u32(file, at + 4)};
}

// Lays out index entry i of a file being written.
inline void write_index_entry(std::uint8_t* file, std::uint32_t i, const IndexEntry& entry) {
  std::uint8_t* at = file + kIndexStart + kIndexEntrySize * i;
  write_u32(at, entry.id);
  write_u32(at + 4, entry.text_offset);
}

// Byte position of an entry's first code. Reports "Message out of file" to
// sink where the message would start at or past the end of the file.
std::size_t message_start(std::span<const std::uint8_t> file, const Index& index,
                          const IndexEntry& entry, FaultSink& sink = throwing_sink());

// Reports "Message end not found" for a message that reaches the end of a
// file of size bytes.
[[noreturn]] void message_end_not_found(std::size_t size, FaultSink& sink);

// One decoded step of a message: a code, or the end of the message.
struct Decoded {
  static constexpr std::int32_t kEnd = -1;
  std::int32_t code;  // 0 to 0xFEFF, or kEnd
  std::size_t next;   // position after the bytes taken
};

// Decodes the code at pos. A lead byte takes the next byte as its low byte.
// Reports "Message end not found" where the file ends before the end byte.
inline Decoded decode_code(std::span<const std::uint8_t> file, std::size_t pos,
                           FaultSink& sink = throwing_sink()) {
  if (pos >= file.size()) message_end_not_found(file.size(), sink);
  const std::uint8_t byte = file[pos];
  if (byte < kFirstLeadByte) return {byte, pos + 1};
  if (byte == kEndByte) return {Decoded::kEnd, pos + 1};
  if (pos + 1 >= file.size()) message_end_not_found(file.size(), sink);
  return {static_cast<std::int32_t>(byte) << 8 | file[pos + 1], pos + 2};
}

// ---- Decoding four codes at once, for the fast path of a reader. A code's
// bytes read with the first byte low ("bytes", 0 to 0xFFFF) never collide
// between the one- and the two-byte form, since a first byte 0xFA to 0xFE
// is always a lead byte.

constexpr std::uint32_t bytes_of_code(std::int32_t code) {
  const auto c = static_cast<std::uint32_t>(code);
  return c <= 0xFF ? c : (c & 0xFF) << 8 | c >> 8;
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
inline constexpr std::array<FourCodes, 256> kFourCodes = four_codes_table();

// Bit k set where byte k of the window is a lead byte, 0xFA to 0xFE, found for
// all eight bytes at once.
inline unsigned lead_byte_mask(std::uint64_t window) {
  constexpr std::uint64_t kHigh = 0x8080808080808080;
  constexpr std::uint64_t kLow = 0x7F7F7F7F7F7F7F7F;
  // High bit of a byte set where the byte is 0xFA or above...
  const std::uint64_t from_fa = ((window & kLow) + 0x0606060606060606) & window & kHigh;
  // ...and where it is not 0xFF.
  const std::uint64_t not_ff = (((~window & kLow) + kLow) | ~window) & kHigh;
  return static_cast<unsigned>(((from_fa & not_ff) >> 7) * 0x0102040810204080 >> 56);
}

// Bit k set where byte k of the window is the end byte 0xFF.
inline unsigned end_byte_mask(std::uint64_t window) {
  constexpr std::uint64_t kHigh = 0x8080808080808080;
  constexpr std::uint64_t kLow = 0x7F7F7F7F7F7F7F7F;
  // High bit of a byte set where the byte is not 0xFF (as in lead_byte_mask)...
  const std::uint64_t not_ff = (((~window & kLow) + kLow) | ~window) & kHigh;
  // ...and gathered, inverted, into one bit per byte.
  return static_cast<unsigned>(((~not_ff & kHigh) >> 7) * 0x0102040810204080 >> 56);
}

// The code whose bytes, read with the first in the low byte, are bytes: two
// bytes where the first is a lead byte (the second may be 0x00).
constexpr std::int32_t code_of_bytes(unsigned bytes) {
  if (!is_lead_byte(static_cast<std::uint8_t>(bytes))) return static_cast<std::int32_t>(bytes);
  return static_cast<std::int32_t>((bytes & 0xFF) << 8 | bytes >> 8);
}

// ---- Finding where codes start in a block of bytes at once, for the vector
// loops. A byte is the second byte of a code exactly when the byte before it
// is a lead byte that starts a code; in a run of lead bytes that begins at a
// code start r, the codes start at r, r + 2, ..., so the second bytes are
// r + 1, r + 3, ... up to the byte just after the run.

// Bit k set where byte k of a 64-byte block is a second byte, given the
// block's lead bytes (bit k for byte k) and whether its byte 0 is a second
// byte (carry, 0 or 1; then its byte 0 starts nothing, whatever its value);
// carry is set for the next block. Subtracting the lead bytes that may start
// a code from the same bits moved up by one, with every odd bit set, borrows
// through each run of them from its first: a run that starts on an even bit
// comes out inverted against one that starts on an odd bit, and taking the
// odd bits away again leaves, for either, the bytes an odd distance past the
// run's first, up to the byte just after the run, with the run's own
// starting lead bytes.
constexpr std::uint64_t second_bytes64(std::uint64_t leads, std::uint64_t& carry) {
  constexpr std::uint64_t kOdd = 0xAAAAAAAAAAAAAAAA;
  const std::uint64_t starting = leads & ~carry;
  const std::uint64_t marks = (((starting << 1) | kOdd) - starting) ^ kOdd;
  const std::uint64_t seconds = marks ^ (starting | carry);
  carry = (marks & leads) >> 63;
  return seconds;
}

// The same for a 16-byte block, with bit 16 set where the byte after the
// block is a second byte.
constexpr std::uint32_t second_bytes16(std::uint32_t leads, std::uint32_t carry) {
  std::uint64_t in = carry;
  return static_cast<std::uint32_t>(second_bytes64(leads & 0xFFFF, in) & 0x1FFFF);
}

// The same for a 32-byte block whose byte 0 starts a code: bit k set where
// byte k is a second byte (bit 32: the byte after the block).
constexpr std::uint64_t second_bytes32(std::uint32_t leads) {
  std::uint64_t carry = 0;
  return second_bytes64(leads, carry) & 0x1FFFFFFFF;
}

// The code slots: every code that a message can hold, numbered densely for a
// small table. One-byte codes 0x00 to 0xFF keep their value (0xFA to 0xFF
// never start a one-byte code); two-byte codes 0xFAxx to 0xFExx take 0x100
// to 0x5FF.
inline constexpr std::size_t kCodeSlots = 0x600;
constexpr unsigned code_slot(std::uint8_t first, std::uint8_t second) {
  return is_lead_byte(first) ? (unsigned{first} - (kFirstLeadByte - 1)) << 8 | second : first;
}
// The bytes of a slot's code, first byte low, as bytes_of_code gives them.
constexpr std::uint32_t bytes_of_slot(std::size_t slot) {
  assert(slot < kCodeSlots);
  return slot < 0x100
             ? static_cast<std::uint32_t>(slot)
             : static_cast<std::uint32_t>(((slot >> 8) + kFirstLeadByte - 1) | (slot & 0xFF) << 8);
}
// The slot of a code by its bytes (bytes_of_code), as code_slot gives it,
// without a branch: one- and two-byte codes mix unpredictably. The second
// byte (high in bytes) is 0 for a one-byte code, so that only the first byte
// needs choosing: itself, or its lead number.
constexpr unsigned slot_of_bytes(unsigned bytes) {
  const unsigned first = bytes & 0xFF;
  const unsigned is_lead = first - kFirstLeadByte < kEndByte - kFirstLeadByte;
  const unsigned lead_part = (first - (kFirstLeadByte - 1)) << 8;
  return (first ^ ((first ^ lead_part) & (0 - is_lead))) | bytes >> 8;
}
// Every code's slot the same both ways, and its bytes back from it.
constexpr bool slots_agree() {
  for (unsigned first = 0; first < 0x100; ++first)
    for (unsigned second = 0;
         second < (is_lead_byte(static_cast<std::uint8_t>(first)) ? 0x100u : 1u); ++second) {
      const unsigned bytes = first | second << 8;
      const unsigned slot = slot_of_bytes(bytes);
      if (slot != code_slot(static_cast<std::uint8_t>(first), static_cast<std::uint8_t>(second)) ||
          (first != kEndByte && bytes_of_slot(slot) != bytes))
        return false;
    }
  return true;
}
static_assert(slots_agree());

// ---- The forms of one code, each a type of its own so that one is not
// taken for another, converted into each other only here:
//   Code         the code, 0 to 0xFEFF, as its HEX code shows it;
//   CodeBytes    its bytes as they lie in the file, first byte low (bytes_of_code);
//   CodeSlot     its slot, 0 to kCodeSlots - 1 (code_slot);
//   PackedBytes  the bytes a character is written with (pack_code_bytes).
enum class Code : std::uint16_t {};
enum class CodeBytes : std::uint16_t {};
enum class CodeSlot : std::uint16_t {};
enum class PackedBytes : std::int32_t {};

constexpr std::uint32_t value(Code code) {
  return static_cast<std::uint32_t>(code);
}
constexpr std::uint32_t value(CodeBytes bytes) {
  return static_cast<std::uint32_t>(bytes);
}
constexpr std::uint32_t value(CodeSlot slot) {
  return static_cast<std::uint32_t>(slot);
}
constexpr std::int32_t value(PackedBytes packed) {
  return static_cast<std::int32_t>(packed);
}

// A decoded code (Decoded::code, not kEnd).
constexpr Code code_of_decoded(std::int32_t code) {
  assert(code >= 0 && code <= 0xFEFF);
  return static_cast<Code>(code);
}
constexpr CodeBytes bytes_of(Code code) {
  return static_cast<CodeBytes>(bytes_of_code(static_cast<std::int32_t>(value(code))));
}
constexpr Code code_of(CodeBytes bytes) {
  return static_cast<Code>(code_of_bytes(value(bytes)));
}
constexpr CodeSlot slot_of(CodeBytes bytes) {
  return static_cast<CodeSlot>(slot_of_bytes(value(bytes)));
}
constexpr CodeBytes bytes_of(CodeSlot slot) {
  return static_cast<CodeBytes>(bytes_of_slot(value(slot)));
}

// Eight bytes from p, the first in the lowest bits.
inline std::uint64_t load_window(const std::uint8_t* p) {
  std::uint64_t window;
  std::memcpy(&window, p, sizeof window);
  if constexpr (std::endian::native == std::endian::big) window = __builtin_bswap64(window);
  return window;
}

// Encoders write at out and return the position after the bytes written.

// A code found through the character maps: one byte up to 0xFF, else high byte first.
inline std::uint8_t* put_code(std::uint8_t* out, std::uint32_t code) {
  assert(code <= 0xFFFF);
  if (is_one_byte_code(code)) {
    *out = static_cast<std::uint8_t>(code);
    return out + 1;
  }
  out[0] = static_cast<std::uint8_t>(code >> 8);
  out[1] = static_cast<std::uint8_t>(code);
  return out + 2;
}

// A code given in hexadecimal: one byte for 0x0000 to 0x00F9, which a
// message file holds as that one byte, so that a code without a character
// comes back as it was read; every other code two bytes, high byte first
// (0x00FA to 0x00FF as one byte would read back as a lead byte or the end).
inline std::uint8_t* put_raw_code(std::uint8_t* out, std::uint32_t code) {
  assert(code <= 0xFFFF);
  if (code < kFirstLeadByte) {
    *out = static_cast<std::uint8_t>(code);
    return out + 1;
  }
  out[0] = static_cast<std::uint8_t>(code >> 8);
  out[1] = static_cast<std::uint8_t>(code);
  return out + 2;
}

// A character's code as the bytes it is written with (put_code), packed as
// (length << 16) | the bytes in memory order, for store_code_bytes.
inline std::int32_t pack_code_bytes(std::uint32_t code) {
  std::uint8_t bytes[2] = {0, 0};
  const auto length = static_cast<std::uint32_t>(put_code(bytes, code) - bytes);
  std::uint16_t in_memory_order;
  std::memcpy(&in_memory_order, bytes, sizeof in_memory_order);
  return static_cast<std::int32_t>(length << 16 | in_memory_order);
}

// The code whose bytes pack_code_bytes packed.
inline std::uint32_t code_of_packed(std::int32_t packed) {
  assert(packed >> 16 == 1 || packed >> 16 == 2);
  const auto in_memory_order = static_cast<std::uint16_t>(packed);
  std::uint8_t bytes[2];
  std::memcpy(bytes, &in_memory_order, sizeof bytes);
  return (packed >> 16) == 1 ? bytes[0] : static_cast<std::uint32_t>(bytes[0]) << 8 | bytes[1];
}

// Stores a character's bytes packed as (length << 16) | bytes in memory
// order: two bytes are always stored, the position moves by the length.
// The byte after a one-byte code must be writable.
inline std::uint8_t* store_code_bytes(std::uint8_t* out, std::int32_t packed) {
  assert(packed >= 0 && packed >> 16 <= 2);
  const auto bytes = static_cast<std::uint16_t>(packed);
  std::memcpy(out, &bytes, 2);
  return out + (static_cast<std::uint32_t>(packed) >> 16);
}

inline std::uint8_t* put_new_line(std::uint8_t* out) {
  return put_raw_code(out, kNewLineCode);
}

inline std::uint8_t* put_end_byte(std::uint8_t* out) {
  *out = kEndByte;
  return out + 1;
}

// Header and index size for N messages: index_end, N entries and the reserved word.
constexpr std::uint64_t header_size(std::uint64_t count) {
  return kIndexStart + kIndexEntrySize * count + 4;
}

// The length of a written file: zero bytes follow the last byte up to a multiple of 4.
constexpr std::size_t padded_length(std::size_t length) {
  return (length + 3) & ~std::size_t{3};
}

// The largest file the tool writes: the largest it can read back.
inline constexpr std::size_t kMaxWrittenSize = 0xFFFFFF;
inline constexpr std::string_view kOutputTooBig = "Output file too big";

}  // namespace kalvo::message_file
