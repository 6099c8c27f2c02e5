// The message file to script text loop with AVX2: 32 bytes are classified at
// once, the code starts found without a branch, and every byte position
// stores the whole text of the code starting there from one table entry, so
// that the end of a message is the loop's only data-dependent branch.
#include <immintrin.h>

#include <cstring>

#include "convert/msg_to_txt_seam.hpp"
#include "convert/vector_loops.hpp"
#include "formats/message_format.hpp"

namespace kalvo::vector_loops {

namespace mf = message_file;

#define KALVO_AVX2 __attribute__((target("avx2,bmi,bmi2")))

namespace {

// The 32 bits of mask as 32 bytes, 0xFF where the bit is set.
KALVO_AVX2 inline __m256i bytes_of_mask(std::uint32_t mask) {
  const __m256i spread =
      _mm256_shuffle_epi8(_mm256_set1_epi32(static_cast<int>(mask)),
                          _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2,
                                           2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3));
  const __m256i bit = _mm256_set1_epi64x(static_cast<long long>(0x8040201008040201));
  return _mm256_cmpeq_epi8(_mm256_and_si256(spread, bit), bit);
}

// Where the texts of 16 byte positions lie, in bytes from the first (slot
// << kShift): bytes and next are the bytes at the positions and after them,
// leads 0xFF where the byte is a lead byte and silent where the position
// starts no code that writes (it takes silent_slot, whose text is empty).
template <int kShift>
KALVO_AVX2 inline __m256i slot_offsets(__m128i bytes, __m128i next, __m128i leads, __m128i silent,
                                       std::uint16_t silent_slot) {
  const __m256i first = _mm256_cvtepu8_epi16(bytes);
  const __m256i two =
      _mm256_or_si256(_mm256_slli_epi16(_mm256_sub_epi16(first, _mm256_set1_epi16(0xF9)), 8),
                      _mm256_cvtepu8_epi16(next));
  const __m256i slot = _mm256_blendv_epi8(first, two, _mm256_cvtepi8_epi16(leads));
  return _mm256_slli_epi16(
      _mm256_blendv_epi8(slot, _mm256_set1_epi16(static_cast<short>(silent_slot)),
                         _mm256_cvtepi8_epi16(silent)),
      kShift);
}

// The code texts' offsets (slot * 16, below 0x6000): a silent position takes
// slot 0xFF, the end byte's, which writes nothing.
KALVO_AVX2 inline __m256i text_offsets(__m128i bytes, __m128i next, __m128i leads, __m128i silent) {
  return slot_offsets<4>(bytes, next, leads, silent, mf::kEndByte);
}

// Stores the texts of eight positions whose text offsets are the eight
// 16-bit lanes of offsets; gives the position after them.
KALVO_AVX2 inline std::uint8_t* put_eight(std::uint8_t* at, const std::uint8_t* texts,
                                          __m128i offsets) {
  std::uint64_t four = static_cast<std::uint64_t>(_mm_cvtsi128_si64(offsets));
  std::uint64_t other = static_cast<std::uint64_t>(_mm_extract_epi64(offsets, 1));
  for (int k = 0; k < 8; ++k) {
    const std::uint8_t* const text = texts + (four & 0xFFFF);
    four = k == 3 ? other : four >> 16;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at),
                     _mm_load_si128(reinterpret_cast<const __m128i*>(text)));
    at += text[CodeText::kLength];
  }
  return at;
}

// One block of 32 bytes from p, which starts a code: stores the texts of its
// codes up to the first end byte at at, and gives how far p and at move (p
// to after the end byte, where the block holds one) and whether it ended.
struct Block {
  std::size_t taken;
  std::uint8_t* at;
  bool ended;
};

// The one-byte codes first to first + span, each written as the unit
// byte + delta, widened 16 at once where a half block holds only them.
struct Widening {
  bool on;
  __m256i first;
  __m256i span;
  __m256i delta;
};

KALVO_AVX2 inline Widening widening_of(const SingleUnits& singles) {
  return {singles.span > 0, _mm256_set1_epi8(static_cast<char>(singles.first)),
          _mm256_set1_epi8(static_cast<char>(singles.span)),
          _mm256_set1_epi16(static_cast<short>(singles.delta))};
}

// The 16 units of 16 bytes of the widening's range.
KALVO_AVX2 inline std::uint8_t* put_widened(std::uint8_t* at, __m128i bytes,
                                            const Widening& widening) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(at),
                      _mm256_add_epi16(_mm256_cvtepu8_epi16(bytes), widening.delta));
  return at + 32;
}

// The classes of 32 bytes from p, which starts a code.
struct Classes {
  __m256i bytes;
  __m256i next;           // the bytes after them
  __m256i leads;          // 0xFF where a byte is a lead byte
  std::uint64_t seconds;  // where a byte is a code's second byte (bit 32: the byte after)
  std::uint32_t ends;     // where a byte is an end byte that starts a code
};

KALVO_AVX2 inline Classes classify(const std::uint8_t* p) {
  const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1));
  // Lead bytes: byte - 0xFA is 0 to 4. End bytes: 0xFF.
  const __m256i from_first = _mm256_sub_epi8(bytes, _mm256_set1_epi8(static_cast<char>(0xFA)));
  const __m256i leads =
      _mm256_cmpeq_epi8(_mm256_min_epu8(from_first, _mm256_set1_epi8(4)), from_first);
  const auto lead_mask = static_cast<std::uint32_t>(_mm256_movemask_epi8(leads));
  const auto end_mask = static_cast<std::uint32_t>(
      _mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(static_cast<char>(0xFF)))));
  // Byte 0 starts a code; the second bytes follow from the lead bytes.
  const std::uint64_t seconds = mf::second_bytes32(lead_mask);
  return {bytes, next, leads, seconds, end_mask & ~static_cast<std::uint32_t>(seconds)};
}

KALVO_AVX2 inline Block write_block(const std::uint8_t* p, std::uint8_t* at,
                                    const std::uint8_t* texts, const Widening& widening) {
  const Classes classes = classify(p);
  const __m256i bytes = classes.bytes;
  const __m256i next = classes.next;
  const __m256i leads = classes.leads;
  const std::uint64_t seconds = classes.seconds;
  const std::uint32_t ends = classes.ends;
  // Positions after the first end byte belong to no code of this message.
  const std::uint32_t after_end = ends == 0 ? 0 : ~0u << _tzcnt_u32(ends) << 1;
  const std::uint32_t silent = static_cast<std::uint32_t>(seconds) | after_end;

  const __m256i silent_bytes = bytes_of_mask(silent);
  const __m256i lo =
      text_offsets(_mm256_castsi256_si128(bytes), _mm256_castsi256_si128(next),
                   _mm256_castsi256_si128(leads), _mm256_castsi256_si128(silent_bytes));
  const __m256i hi =
      text_offsets(_mm256_extracti128_si256(bytes, 1), _mm256_extracti128_si256(next, 1),
                   _mm256_extracti128_si256(leads, 1), _mm256_extracti128_si256(silent_bytes, 1));
  // A half whose 16 bytes all lie in the widening's range starts 16 codes
  // (unless the one before it takes its first byte), each one unit.
  std::uint32_t widen = 0;
  if (widening.on) {
    const __m256i from_range = _mm256_sub_epi8(bytes, widening.first);
    widen = static_cast<std::uint32_t>(_mm256_movemask_epi8(
                _mm256_cmpeq_epi8(_mm256_min_epu8(from_range, widening.span), from_range))) &
            ~silent;
  }
  if ((widen & 0xFFFF) == 0xFFFF) {
    at = put_widened(at, _mm256_castsi256_si128(bytes), widening);
  } else {
    at = put_eight(at, texts, _mm256_castsi256_si128(lo));
    at = put_eight(at, texts, _mm256_extracti128_si256(lo, 1));
  }
  if (widen >> 16 == 0xFFFF && (silent >> 16) == 0) {
    at = put_widened(at, _mm256_extracti128_si256(bytes, 1), widening);
  } else {
    at = put_eight(at, texts, _mm256_castsi256_si128(hi));
    at = put_eight(at, texts, _mm256_extracti128_si256(hi, 1));
  }
  if (ends != 0) return {_tzcnt_u32(ends) + std::size_t{1}, at, true};
  // A code that starts on the last byte takes the byte after the block.
  return {32 + static_cast<std::size_t>(seconds >> 32), at, false};
}

// Stores the msgid words of eight positions whose word offsets are the
// eight 16-bit lanes of offsets; gives the position after their texts.
KALVO_AVX2 inline std::uint8_t* put_eight_words(std::uint8_t* at, const std::uint8_t* words,
                                                __m128i offsets) {
  std::uint64_t four = static_cast<std::uint64_t>(_mm_cvtsi128_si64(offsets));
  const std::uint64_t other = static_cast<std::uint64_t>(_mm_extract_epi64(offsets, 1));
  for (int k = 0; k < 8; ++k) {
    std::uint64_t word;
    std::memcpy(&word, words + (four & 0xFFFF), sizeof word);
    four = k == 3 ? other : four >> 16;
    std::memcpy(at, &word, sizeof word);
    at += word >> 56;
  }
  return at;
}

// The msgid words' offsets (slot * 8): a silent position takes kSilentSlot.
KALVO_AVX2 inline __m256i word_offsets(__m128i bytes, __m128i next, __m128i leads, __m128i silent) {
  return slot_offsets<3>(bytes, next, leads, silent, kSilentSlot);
}

}  // namespace

bool have_avx2() {
  return true;
}

KALVO_AVX2 MsgidsStep write_msgids_avx2(const std::uint8_t* p, const std::uint8_t* input_end,
                                        std::uint8_t* at, const std::uint8_t* output_end,
                                        const std::uint64_t* msgid_words, const MessageRun& run,
                                        std::uint32_t most) {
  const auto* const words = reinterpret_cast<const std::uint8_t*>(msgid_words);
  const std::uint8_t* const begin = run.file.data();
  std::uint32_t entry = run.entry;
  std::uint32_t done = 0;
  while (p + kMsgBlockInput <= input_end && at + kMsgBlockOutput <= output_end) {
    const Classes classes = classify(p);
    // Each end byte of the block ends a message; where the next index
    // entry's message starts right after it, the block goes on with that
    // one, else the positions after it write nothing and the loop stops.
    std::uint32_t stop = 32;
    for (std::uint32_t ends = classes.ends; ends != 0; ends = _blsr_u32(ends)) {
      const std::uint32_t end = _tzcnt_u32(ends);
      if (++done == most || entry + 1 >= run.count ||
          run.text_area + mf::index_entry(run.file, entry + 1).text_offset !=
              static_cast<std::uint64_t>(p + end + 1 - begin)) {
        stop = end;
        break;
      }
      ++entry;
    }
    const std::uint32_t after_stop = stop == 32 ? 0 : ~0u << stop << 1;
    const __m256i silent = bytes_of_mask(static_cast<std::uint32_t>(classes.seconds) | after_stop);
    const __m256i lo =
        word_offsets(_mm256_castsi256_si128(classes.bytes), _mm256_castsi256_si128(classes.next),
                     _mm256_castsi256_si128(classes.leads), _mm256_castsi256_si128(silent));
    const __m256i hi = word_offsets(
        _mm256_extracti128_si256(classes.bytes, 1), _mm256_extracti128_si256(classes.next, 1),
        _mm256_extracti128_si256(classes.leads, 1), _mm256_extracti128_si256(silent, 1));
    at = put_eight_words(at, words, _mm256_castsi256_si128(lo));
    at = put_eight_words(at, words, _mm256_extracti128_si256(lo, 1));
    at = put_eight_words(at, words, _mm256_castsi256_si128(hi));
    at = put_eight_words(at, words, _mm256_extracti128_si256(hi, 1));
    if (stop != 32) return {p + stop + 1, at, true, entry};
    // A code that starts on the last byte takes the byte after the block.
    p += 32 + static_cast<std::size_t>(classes.seconds >> 32);
  }
  return {p, at, false, entry};
}

KALVO_AVX2 ScriptStep write_script_avx2(const std::uint8_t* p, const std::uint8_t* input_end,
                                        std::uint8_t* at, const std::uint8_t* output_end,
                                        const CodeText* code_texts, const MessageRun& run) {
  const auto* const texts = reinterpret_cast<const std::uint8_t*>(code_texts);
  std::uint32_t entry = run.entry;
  const Widening widening = widening_of(run.singles);
  while (p + kMsgBlockInput <= input_end && at + kMsgBlockOutput <= output_end) {
    const Block block = write_block(p, at, texts, widening);
    p += block.taken;
    at = block.at;
    if (!block.ended) continue;
    // The next message goes on here, or the portable loop takes over.
    if (!seam::go_on_across(run, p, at, output_end, entry)) return {p, at, true, entry};
  }
  return {p, at, false, entry};
}

}  // namespace kalvo::vector_loops
