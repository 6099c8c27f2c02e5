// What the vector loops of message file to script text share: the seam
// between two back-to-back messages, built for AVX2 so that the AVX2 and the
// AVX-512 loop both inline it. Only those loops' files include this.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "convert/vector_loops.hpp"
#include "formats/message_format.hpp"

namespace kalvo::vector_loops::seam {

// The END MARK of a message, the blank line and the ID line of the next
// ("{end}" CR LF CR LF "[IIIIIIII]" CR LF), from three stores: the fixed
// text round the ID and its eight digits widened to units; writes up to 52
// bytes and gives the position after the 42 of the text.
__attribute__((target("avx2"))) inline std::uint8_t* put_seam(std::uint8_t* at, std::uint32_t id) {
  const __m256i head =
      _mm256_setr_epi16('{', 'e', 'n', 'd', '}', '\r', '\n', '\r', '\n', '[', 0, 0, 0, 0, 0, 0);
  const __m128i tail = _mm_setr_epi16(']', '\r', '\n', 0, 0, 0, 0, 0);
  // The ID's bytes, most significant first, split into nibbles in order.
  const __m128i bytes = _mm_cvtsi32_si128(static_cast<int>(__builtin_bswap32(id)));
  const __m128i nibbles =
      _mm_unpacklo_epi8(_mm_and_si128(_mm_srli_epi16(bytes, 4), _mm_set1_epi8(0x0F)),
                        _mm_and_si128(bytes, _mm_set1_epi8(0x0F)));
  const __m128i digits = _mm_shuffle_epi8(
      _mm_setr_epi8('0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'A', 'B', 'C', 'D', 'E', 'F'),
      nibbles);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), head);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(at + 20), _mm_cvtepu8_epi16(digits));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(at + 36), tail);
  return at + 42;
}

// After the end byte of message entry, just before p: where the next index
// entry's message starts right there and the END MARK and its ID line have
// room (a start inside the file is one its reader takes without a fault),
// writes them, moves entry on and gives true; else writes nothing.
__attribute__((target("avx2"))) inline bool go_on_across(const MessageRun& run,
                                                         const std::uint8_t* p, std::uint8_t*& at,
                                                         const std::uint8_t* output_end,
                                                         std::uint32_t& entry) {
  if (entry + 1 >= run.count || at + kMsgSeamOutput > output_end) return false;
  const message_file::IndexEntry following = message_file::index_entry(run.file, entry + 1);
  if (run.text_area + following.text_offset != static_cast<std::uint64_t>(p - run.file.data()))
    return false;
  at = put_seam(at, following.id);
  ++entry;
  return true;
}

}  // namespace kalvo::vector_loops::seam
