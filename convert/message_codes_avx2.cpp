// The check's reading of an original with AVX2: the bytes that matter among
// 64 at a time found by compares, for the portable walk over their masks.
#include <immintrin.h>

#include "convert/vector_loops.hpp"
#include "formats/message_format.hpp"

namespace kalvo::vector_loops {

#define KALVO_AVX2 __attribute__((target("avx2,bmi,bmi2")))

namespace {

// The bytes of x from first on: max(x, first) is x.
KALVO_AVX2 inline __m256i bytes_from(__m256i x, __m256i first) {
  return _mm256_cmpeq_epi8(_mm256_max_epu8(x, first), x);
}

KALVO_AVX2 inline std::uint64_t bits_of(__m256i low, __m256i high) {
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(low)) |
         std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(high))} << 32;
}

}  // namespace

KALVO_AVX2 std::size_t code_byte_masks_avx2(const std::uint8_t* p, std::size_t blocks,
                                            unsigned first, std::uint64_t* leads,
                                            std::uint64_t* from) {
  const __m256i first_lead = _mm256_set1_epi8(static_cast<char>(message_file::kFirstLeadByte));
  const __m256i end_byte = _mm256_set1_epi8(static_cast<char>(message_file::kEndByte));
  const __m256i first_byte = _mm256_set1_epi8(static_cast<char>(first));
  for (std::size_t b = 0; b < blocks; ++b, p += kCodeBlock) {
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    leads[b] = bits_of(
        _mm256_andnot_si256(_mm256_cmpeq_epi8(low, end_byte), bytes_from(low, first_lead)),
        _mm256_andnot_si256(_mm256_cmpeq_epi8(high, end_byte), bytes_from(high, first_lead)));
    from[b] = bits_of(bytes_from(low, first_byte), bytes_from(high, first_byte));
  }
  return blocks;
}

}  // namespace kalvo::vector_loops
