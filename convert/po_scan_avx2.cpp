// The scan of PO strings to their closing quote with AVX2: 32 bytes at a
// time, the stops ('"', line feed, zero byte) and escapes found by compares and the UTF-8 checked
// by three nibble lookups per byte, after Keiser and Lemire's validation,
// so that a run of mixed ASCII, accented and Japanese text takes no branch
// per character.
#include <immintrin.h>

#include <algorithm>
#include <cstring>

#include "convert/vector_loops.hpp"
#include "formats/message_format.hpp"
#include "formats/po_format.hpp"

namespace kalvo::vector_loops {

#define KALVO_AVX2 __attribute__((target("avx2,bmi,bmi2")))

namespace {

// What a pair of bytes (the one before and the one in hand) may break, one
// bit each; a pair is well-formed where the three lookups share no bit.
constexpr std::uint8_t kTooShort = 1 << 0;      // a lead byte, then no continuation byte
constexpr std::uint8_t kTooLong = 1 << 1;       // an ASCII byte, then a continuation byte
constexpr std::uint8_t kOverlong3 = 1 << 2;     // E0 80..9F
constexpr std::uint8_t kTooLarge = 1 << 3;      // F4 90..BF, F5..FF
constexpr std::uint8_t kSurrogate = 1 << 4;     // ED A0..BF
constexpr std::uint8_t kOverlong2 = 1 << 5;     // C0, C1
constexpr std::uint8_t kTooLarge1000 = 1 << 6;  // F5..FF 80..8F
constexpr std::uint8_t kOverlong4 = 1 << 6;     // F0 80..8F
// Two continuation bytes: a fault unless the second is the third or fourth
// byte of a character, which the bytes two and three before tell.
constexpr std::uint8_t kTwoContinuations = 1 << 7;
constexpr std::uint8_t kCarry = kTooShort | kTooLong | kTwoContinuations;

// A 16-entry table in both lanes, for a lookup by nibble.
KALVO_AVX2 inline __m256i nibble_table(std::uint8_t t0, std::uint8_t t1, std::uint8_t t2,
                                       std::uint8_t t3, std::uint8_t t4, std::uint8_t t5,
                                       std::uint8_t t6, std::uint8_t t7, std::uint8_t t8,
                                       std::uint8_t t9, std::uint8_t ta, std::uint8_t tb,
                                       std::uint8_t tc, std::uint8_t td, std::uint8_t te,
                                       std::uint8_t tf) {
  const __m128i lane = _mm_setr_epi8(
      static_cast<char>(t0), static_cast<char>(t1), static_cast<char>(t2), static_cast<char>(t3),
      static_cast<char>(t4), static_cast<char>(t5), static_cast<char>(t6), static_cast<char>(t7),
      static_cast<char>(t8), static_cast<char>(t9), static_cast<char>(ta), static_cast<char>(tb),
      static_cast<char>(tc), static_cast<char>(td), static_cast<char>(te), static_cast<char>(tf));
  return _mm256_broadcastsi128_si256(lane);
}

// The bytes of input moved on by n (1 to 3) positions, the last n of
// previous coming first.
template <int n>
KALVO_AVX2 inline __m256i before(__m256i input, __m256i previous) {
  return _mm256_alignr_epi8(input, _mm256_permute2x128_si256(previous, input, 0x21), 16 - n);
}

// Nonzero where a byte of input, with the three before it (the end of
// previous), breaks UTF-8.
KALVO_AVX2 inline __m256i utf8_faults(__m256i input, __m256i previous) {
  const __m256i low_nibble = _mm256_set1_epi8(0x0F);
  const __m256i prev1 = before<1>(input, previous);
  const __m256i by_first_high = _mm256_shuffle_epi8(
      nibble_table(kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong,
                   kTwoContinuations, kTwoContinuations, kTwoContinuations, kTwoContinuations,
                   kTooShort | kOverlong2, kTooShort, kTooShort | kOverlong3 | kSurrogate,
                   kTooShort | kTooLarge | kTooLarge1000 | kOverlong4),
      _mm256_and_si256(_mm256_srli_epi16(prev1, 4), low_nibble));
  const __m256i by_first_low = _mm256_shuffle_epi8(
      nibble_table(kCarry | kOverlong3 | kOverlong2 | kOverlong4, kCarry | kOverlong2, kCarry,
                   kCarry, kCarry | kTooLarge, kCarry | kTooLarge | kTooLarge1000,
                   kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000,
                   kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000,
                   kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000,
                   kCarry | kTooLarge | kTooLarge1000,
                   kCarry | kTooLarge | kTooLarge1000 | kSurrogate,
                   kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000),
      _mm256_and_si256(prev1, low_nibble));
  const __m256i by_second_high = _mm256_shuffle_epi8(
      nibble_table(
          kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort,
          kTooLong | kOverlong2 | kTwoContinuations | kOverlong3 | kTooLarge1000 | kOverlong4,
          kTooLong | kOverlong2 | kTwoContinuations | kOverlong3 | kTooLarge,
          kTooLong | kOverlong2 | kTwoContinuations | kSurrogate | kTooLarge,
          kTooLong | kOverlong2 | kTwoContinuations | kSurrogate | kTooLarge, kTooShort, kTooShort,
          kTooShort, kTooShort),
      _mm256_and_si256(_mm256_srli_epi16(input, 4), low_nibble));
  const __m256i pairs =
      _mm256_and_si256(_mm256_and_si256(by_first_high, by_first_low), by_second_high);
  // 0x80 where the byte must be the third or fourth of a character: two
  // bytes after a lead of three or four bytes (E0 and up), or three after
  // one of four (F0 and up). The saturating subtraction leaves the top bit
  // set exactly there.
  const __m256i third = _mm256_subs_epu8(before<2>(input, previous), _mm256_set1_epi8(0xE0 - 0x80));
  const __m256i fourth = _mm256_subs_epu8(before<3>(input, previous),
                                          _mm256_set1_epi8(static_cast<char>(0xF0 - 0x80)));
  const __m256i must_continue =
      _mm256_and_si256(_mm256_or_si256(third, fourth), _mm256_set1_epi8(static_cast<char>(0x80)));
  return _mm256_xor_si256(must_continue, pairs);
}

// The top bits of the 32 bytes, as the low half of a word.
KALVO_AVX2 inline std::uint64_t mask(__m256i bytes) {
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(bytes));
}

}  // namespace

KALVO_AVX2 const std::uint8_t* scan_po_plain_avx2(const std::uint8_t* p, const std::uint8_t* end) {
  const std::uint8_t* const start = p;
  const __m256i quote = _mm256_set1_epi8('"');
  const __m256i backslash = _mm256_set1_epi8('\\');
  const __m256i line_feed = _mm256_set1_epi8('\n');
  const __m256i zero = _mm256_setzero_si256();
  const __m256i positions =
      _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
                       22, 23, 24, 25, 26, 27, 28, 29, 30, 31);
  // The bytes before p: none, that is ASCII, where p starts a character;
  // where it does not, its first byte is a fault after them.
  __m256i previous = zero;
  // Whether the block's first byte is the letter of an escape that the last
  // block began (its letter checked there).
  bool escaped = false;
  while (end - p >= 32) {
    const __m256i input = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const auto stops = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_or_si256(
        _mm256_or_si256(_mm256_cmpeq_epi8(input, quote), _mm256_cmpeq_epi8(input, line_feed)),
        _mm256_cmpeq_epi8(input, zero))));
    auto escapes =
        static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(input, backslash)));
    // Every escape before the first stop: its '\' and letter are ASCII, so
    // that the UTF-8 check needs nothing of them; a letter that is a quote
    // or a '\' is no stop and opens no escape. The letter of a '\' at the
    // block's end is the next block's first byte.
    std::uint32_t taken = escaped ? 1 : 0;  // the escape letters among the bytes
    escaped = false;
    for (escapes &= ~taken; escapes != 0; escapes &= escapes - 1) {
      const std::uint32_t at = _tzcnt_u32(escapes);
      if ((taken >> at & 1) != 0) continue;
      if ((stops & ~taken & ((std::uint32_t{1} << at) - 1)) != 0) break;  // a stop comes first
      if (p + at + 1 == end || !po_file::is_plain_escape(p[at + 1])) return nullptr;
      if (at == 31) {
        escaped = true;
        break;
      }
      taken |= std::uint32_t{1} << (at + 1);
    }
    const std::uint32_t left = stops & ~taken;
    if (left != 0) {
      // The bytes from the first stop on are checked as spaces: a character
      // cut short by the stop is then a fault, and nothing after it counts.
      const auto first = static_cast<int>(_tzcnt_u32(left));
      const __m256i after =
          _mm256_cmpgt_epi8(positions, _mm256_set1_epi8(static_cast<char>(first - 1)));
      const __m256i checked = _mm256_blendv_epi8(input, _mm256_set1_epi8(' '), after);
      const __m256i faults = utf8_faults(checked, previous);
      if (!_mm256_testz_si256(faults, faults)) return nullptr;
      return p[first] == '"' ? p + first : nullptr;
    }
    const __m256i faults = utf8_faults(input, previous);
    if (!_mm256_testz_si256(faults, faults)) return nullptr;
    previous = input;
    p += 32;
  }
  // The rest goes to the portable loop, from the start of the character or
  // escape the last block may have cut: every byte before it is checked, so
  // the continuation bytes before p (at most three) follow that character's
  // lead.
  const std::uint8_t* from = p;
  if (escaped) {
    --from;
  } else {
    for (int k = 0; k < 3 && from > start && (from[-1] & 0xC0) == 0x80; ++k)
      --from;
    if (from > start && from[-1] >= 0xC0) --from;
  }
  return po_file::scan_plain(from, end);
}

KALVO_AVX2 bool utf8_well_formed_avx2(const std::uint8_t* p, std::size_t size) {
  __m256i previous = _mm256_setzero_si256();
  __m256i faults = _mm256_setzero_si256();
  for (; size >= 32; p += 32, size -= 32) {
    const __m256i input = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    faults = _mm256_or_si256(faults, utf8_faults(input, previous));
    previous = input;
  }
  // The last bytes, then zero bytes: a character they cut short is a fault.
  alignas(32) std::uint8_t last[32] = {};
  std::memcpy(last, p, size);
  const __m256i input = _mm256_load_si256(reinterpret_cast<const __m256i*>(last));
  faults = _mm256_or_si256(faults, utf8_faults(input, previous));
  faults = _mm256_or_si256(faults, utf8_faults(_mm256_setzero_si256(), input));
  return _mm256_testz_si256(faults, faults) != 0;
}

namespace {

// Bit k set where byte k of input is '"', LF, the zero byte or '\\': the
// bytes where a scan of well-formed text stops or looks at an escape.
KALVO_AVX2 inline std::uint32_t stops_and_escapes(__m256i input) {
  const __m256i quote = _mm256_cmpeq_epi8(input, _mm256_set1_epi8('"'));
  const __m256i line_feed = _mm256_cmpeq_epi8(input, _mm256_set1_epi8('\n'));
  const __m256i zero = _mm256_cmpeq_epi8(input, _mm256_setzero_si256());
  const __m256i backslash = _mm256_cmpeq_epi8(input, _mm256_set1_epi8('\\'));
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(
      _mm256_or_si256(_mm256_or_si256(quote, line_feed), _mm256_or_si256(zero, backslash))));
}

// The closing quote of the string from p (the start of a character, every
// byte to end being well-formed UTF-8) and, while that quote is followed by a
// line feed and a quote, of the strings after it, at most most more: only
// the stops and escapes are looked for, 32 bytes at a time.
[[gnu::always_inline]] KALVO_AVX2 inline po_file::ScannedLines scan_checked_lines(
    const std::uint8_t* p, const std::uint8_t* end, const std::uint8_t** starts, std::size_t most) {
  // The closing quote of the last string taken, and the strings taken after the first.
  const std::uint8_t* last = nullptr;
  std::size_t lines = 0;
  // At a closing quote: the string is taken, and the scan goes on where the
  // next line holds the next string. Gives where it goes on, or null.
  const auto closed = [&](const std::uint8_t* q) -> const std::uint8_t* {
    if (last != nullptr) ++lines;
    last = q;
    if (end - q < 3 || q[1] != '\n' || q[2] != '"' || lines == most) return nullptr;
    starts[lines] = q + 3;
    return q + 3;
  };
  while (end - p >= 32) {
    const __m256i input = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    std::uint32_t stops = stops_and_escapes(input);
    const std::uint8_t* next = p + 32;
    while (stops != 0) {
      const std::uint32_t at = _tzcnt_u32(stops);
      const std::uint8_t byte = p[at];
      if (byte == '"') {
        const std::uint8_t* const on = closed(p + at);
        if (on == nullptr) return {last, lines};
        // The quote, line feed and quote are passed over.
        if (at >= 29) {
          next = on;
          break;
        }
        stops &= ~std::uint32_t{0} << (at + 3);
        continue;
      }
      if (byte != '\\' || p + at + 1 == end || !po_file::is_plain_escape(p[at + 1]))
        return {last, lines};
      if (at == 31) {
        next = p + 33;  // the letter was the next block's first byte
        break;
      }
      stops &= ~(std::uint32_t{3} << at);
    }
    p = next;
  }
  // The rest byte by byte: only the stops and escapes count, every byte
  // being part of a well-formed character.
  while (p < end) {
    const std::uint8_t byte = *p;
    if (byte == '"') {
      const std::uint8_t* const on = closed(p);
      if (on == nullptr) return {last, lines};
      p = on;
      continue;
    }
    if (byte == '\n' || byte == 0) break;
    if (byte == '\\') {
      if (end - p < 2 || !po_file::is_plain_escape(p[1])) break;
      ++p;
    }
    ++p;
  }
  return {last, lines};
}

}  // namespace

KALVO_AVX2 po_file::ScannedLines scan_po_lines_checked_avx2(const std::uint8_t* p,
                                                            const std::uint8_t* end,
                                                            const std::uint8_t** starts,
                                                            std::size_t most) {
  return scan_checked_lines(p, end, starts, most);
}

// One string: the lines scan that takes no string after the first.
KALVO_AVX2 const std::uint8_t* scan_po_checked_avx2(const std::uint8_t* p,
                                                    const std::uint8_t* end) {
  return scan_checked_lines(p, end, nullptr, 0).quote;
}

KALVO_AVX2 MsgidMarks msgid_shape_avx2(const std::uint8_t* text, std::size_t blocks,
                                       std::uint32_t* braces) {
  const __m256i brace = _mm256_set1_epi8('{');
  const __m256i line_feed = _mm256_set1_epi8('\n');
  // The LF bytes are counted by byte position (at most 255 blocks, so that
  // no count overflows) and summed at the end.
  __m256i counts = _mm256_setzero_si256();
  std::uint32_t any = 0;
  for (std::size_t block = 0; block < blocks; ++block) {
    const __m256i bytes =
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + kMarkBlock * block));
    counts = _mm256_sub_epi8(counts, _mm256_cmpeq_epi8(bytes, line_feed));
    const auto marks =
        static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, brace)));
    braces[block] = marks;
    any |= marks;
  }
  const __m256i sums = _mm256_sad_epu8(counts, _mm256_setzero_si256());
  const __m128i halves =
      _mm_add_epi64(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
  return {static_cast<std::uint32_t>(
              _mm_cvtsi128_si32(_mm_add_epi64(halves, _mm_unpackhi_epi64(halves, halves)))),
          any != 0};
}

namespace {

KALVO_AVX2 inline __attribute__((always_inline)) ShortEntry short_entry(
    const std::uint8_t* text, std::size_t length, std::uint8_t* at, EntryLines& lines,
    std::uint32_t place, std::uint32_t id, std::uint32_t occurrence) {
  constexpr std::size_t kWords = kShortMsgid / 64;
  // Masks, not branches, where which way a text goes is unpredictable.
  const auto all_where = [](bool condition) { return std::uint64_t{0} - condition; };
  const __m256i brace = _mm256_set1_epi8('{');
  const __m256i line_feed = _mm256_set1_epi8('\n');
  // Bit k of word k / 64 for byte k of the text.
  std::uint64_t braces[kWords];
  std::uint64_t line_feeds[kWords];
  std::uint64_t zeros[kWords];
  for (std::size_t word = 0; word < kWords; ++word) {
    const std::uint8_t* const p = text + 64 * word;
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    braces[word] = mask(_mm256_cmpeq_epi8(low, brace)) | mask(_mm256_cmpeq_epi8(high, brace)) << 32;
    line_feeds[word] =
        mask(_mm256_cmpeq_epi8(low, line_feed)) | mask(_mm256_cmpeq_epi8(high, line_feed)) << 32;
    zeros[word] = mask(_mm256_cmpeq_epi8(low, _mm256_setzero_si256())) |
                  mask(_mm256_cmpeq_epi8(high, _mm256_setzero_si256())) << 32;
  }
  if (length == kToZeroByte) {
    // The first zero byte within the bytes read, without a branch on where
    // (tzcnt gives 64 for a word without one); none: a longer text.
    static_assert(kWords == 3);
    const std::uint64_t first = _tzcnt_u64(zeros[0]);
    const std::uint64_t second = _tzcnt_u64(zeros[1]);
    const std::uint64_t third = _tzcnt_u64(zeros[2]);
    const std::uint64_t past_first = all_where(first == 64);
    const std::uint64_t past_second = past_first & all_where(second == 64);
    length = first + (past_first & second) + (past_second & third);
    if (length >= kShortMsgid) return {nullptr, kToZeroByte};
  } else if (length > kShortMsgid) {
    return {nullptr, length};
  }
  // The bytes past the text's end mark nothing.
  for (std::size_t word = 0; word < kWords; ++word) {
    const std::uint64_t inside =
        _bzhi_u64(~std::uint64_t{0}, static_cast<unsigned>(length - std::min(length, 64 * word)));
    braces[word] &= inside;
    line_feeds[word] &= inside;
  }
  // Each '{' opens a HEX code unless it opens "{{". Codes are told apart by
  // their four digits as written, and each new one is stored in the
  // comment as it is found; the comment counts only where there is one.
  std::uint32_t digits[kShortCodes];
  std::size_t count = 0;
  std::uint8_t* const comment = EntryLines::put_comment_start(at);
  std::uint8_t* code_at = comment;
  for (std::size_t word = 0; word < kWords; ++word) {
    for (std::uint64_t bits = braces[word]; bits != 0; bits = _blsr_u64(bits)) {
      const std::size_t i = 64 * word + _tzcnt_u64(bits);
      if (text[i + 1] == '{') return {nullptr, length};
      std::uint32_t code;
      std::memcpy(&code, text + i + 1, sizeof code);
      bool seen = false;
      for (std::size_t k = 0; k < count; ++k)
        seen |= digits[k] == code;
      if (seen) continue;
      if (count == kShortCodes) return {nullptr, length};
      digits[count++] = code;
      const std::uint64_t shown = EntryLines::shown(text + i);
      std::memcpy(code_at, &shown, sizeof shown);
      code_at += EntryLines::kShown;
    }
  }
  *code_at = '\n';
  // The blank line alone, or the comment with its codes and its line end.
  at += 1 + (all_where(count != 0) & static_cast<std::uint64_t>(code_at - at));
  // A last line break ends the string; any before it gives a string per line.
  // Its LF is its last byte but one.
  const std::size_t text_length = length;
  const std::size_t last_lf =
      (length - 2) & all_where(length >= 2);  // a text of 0 or 1 byte has none
  const std::uint64_t last_bit = std::uint64_t{1} << last_lf % 64;
  const std::uint64_t last_break = line_feeds[last_lf / 64] & last_bit & all_where(length >= 2);
  line_feeds[last_lf / 64] &= ~last_break;
  length -= (po_file::kLineBreak.size() - 2) & all_where(last_break != 0);
  std::uint64_t any = 0;
  for (const std::uint64_t word : line_feeds)
    any |= word;
  at = lines.put_place(at, place);
  at = EntryLines::put_keys(at, id, occurrence, any != 0);
  for (std::size_t done = 0; done < kShortMsgid; done += 32)
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(at + done),
                        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + done)));
  return {EntryLines::put_end(at + length), text_length};
}

}  // namespace

KALVO_AVX2 ShortEntry put_short_entry_avx2(const std::uint8_t* text, std::size_t length,
                                           std::uint8_t* at, EntryLines& lines, std::uint32_t place,
                                           std::uint32_t id, std::uint32_t occurrence) {
  return short_entry(text, length, at, lines, place, id, occurrence);
}

KALVO_AVX2 ShortEntries put_short_entries_avx2(const std::uint8_t* text, std::uint8_t* at,
                                               EntryLines& lines,
                                               std::span<const std::uint8_t> file,
                                               std::uint32_t first, std::uint32_t last,
                                               const std::uint32_t* occurrences) {
  const std::uint8_t* const start = text;
  std::uint32_t entry = first;
  for (; entry < last; ++entry) {
    const std::uint32_t occurrence = occurrences == nullptr ? 1 : occurrences[entry];
    const ShortEntry written = short_entry(text, kToZeroByte, at, lines, entry + 1,
                                           message_file::index_entry(file, entry).id, occurrence);
    if (written.end == nullptr) break;
    at = written.end;
    text += written.length + 1;
  }
  return {static_cast<std::size_t>(text - start), at, entry};
}

}  // namespace kalvo::vector_loops
