// The message file to script text loop with AVX-512: 32 bytes are classified
// at once as in the AVX2 loop, but the units of their one-unit codes are
// looked up 32 at once in tables held in registers and packed together by
// one compress, so that those codes take one store between them instead of
// one store a byte. The codes written otherwise (HEX codes, line breaks,
// "{{", codes outside the groups held) are stored from their text entries
// between the packed units: the first two of a block without a branch on
// how many there are, any further ones one at a time.
#include <immintrin.h>

#include <cstring>

#include "convert/msg_to_txt_seam.hpp"
#include "convert/vector_loops.hpp"
#include "formats/message_format.hpp"

namespace kalvo::vector_loops {

namespace mf = message_file;

#define KALVO_AVX512 \
  __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi,avx512vbmi2,avx2,bmi,bmi2,popcnt")))

namespace {

// The unit groups in registers: each group's 64 units as two halves, and for
// each group of slots (slot / 64, 0 to 23) which of them holds it (bit k
// set for unit group k; none where none does).
struct Groups {
  __m512i low[kUnitGroups];
  __m512i high[kUnitGroups];
  __m512i which;
  __m512i none;
};

KALVO_AVX512 inline Groups groups_of(const UnitGroups& unit_groups) {
  Groups groups;
  alignas(64) std::uint16_t which[32];
  for (std::uint16_t& k : which)
    k = 0;
  for (std::size_t k = 0; k < kUnitGroups; ++k) {
    groups.low[k] = _mm512_load_si512(unit_groups.units[k]);
    groups.high[k] = _mm512_load_si512(unit_groups.units[k] + 32);
    if (unit_groups.group[k] < 32)
      which[unit_groups.group[k]] = static_cast<std::uint16_t>(1u << k);
  }
  groups.which = _mm512_load_si512(which);
  groups.none = _mm512_set1_epi16(static_cast<short>(unit_groups.none));
  return groups;
}

struct Block {
  std::size_t taken;
  std::uint8_t* at;
  bool ended;
};

// How many bits of bits are set.
KALVO_AVX512 inline unsigned ones(std::uint32_t bits) {
  return static_cast<unsigned>(_mm_popcnt_u32(bits));
}

// Lanes 0, 1, ..., 31.
KALVO_AVX512 inline __m512i lanes() {
  return _mm512_set_epi16(31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14,
                          13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
}

// The packed units from lane from on.
KALVO_AVX512 inline __m512i units_from(__m512i packed, unsigned from) {
  return _mm512_permutexvar_epi16(
      _mm512_add_epi16(lanes(), _mm512_set1_epi16(static_cast<short>(from))), packed);
}

// One block of 32 bytes from p, which starts a code: writes its codes up to
// the first end byte at at, and gives how far p and at move (p to after the
// end byte, where the block holds one) and whether it ended.
KALVO_AVX512 inline Block write_block(const std::uint8_t* p, std::uint8_t* at,
                                      const std::uint8_t* texts, const Groups& groups) {
  const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1));
  // Lead bytes: byte - 0xFA is 0 to 4. End bytes: 0xFF.
  const __mmask32 leads = _mm256_cmple_epu8_mask(
      _mm256_sub_epi8(bytes, _mm256_set1_epi8(static_cast<char>(0xFA))), _mm256_set1_epi8(4));
  const __mmask32 end_bytes =
      _mm256_cmpeq_epi8_mask(bytes, _mm256_set1_epi8(static_cast<char>(0xFF)));
  const std::uint64_t seconds = mf::second_bytes32(leads);
  const std::uint32_t ends = end_bytes & ~static_cast<std::uint32_t>(seconds);
  // The codes of this message: the positions before the first end byte that
  // are no second byte.
  // (Without a branch: whether the block holds an end byte is unpredictable.)
  const std::uint32_t before_end = _blsmsk_u32(ends) >> 1 | std::uint32_t{ends == 0} << 31;
  const std::uint32_t starts = ~static_cast<std::uint32_t>(seconds) & before_end;

  // Each position's slot (where it starts a code), and its unit from the
  // group that holds its slot, or none.
  const __m512i first = _mm512_cvtepu8_epi16(bytes);
  const __m512i two = _mm512_or_si512(
      _mm512_slli_epi16(_mm512_sub_epi16(first, _mm512_set1_epi16(mf::kFirstLeadByte - 1)), 8),
      _mm512_cvtepu8_epi16(next));
  const __m512i slot = _mm512_mask_blend_epi16(leads, first, two);
  // Bit k of a lane set where unit group k holds its slot, taken lowest first.
  __m512i which = _mm512_permutexvar_epi16(_mm512_srli_epi16(slot, 6), groups.which);
  const __m512i lowest = _mm512_set1_epi16(1);
  __m512i units = groups.none;
#pragma GCC unroll 16
  for (std::size_t k = 0; k < kUnitGroups; ++k) {
    const __mmask32 in_group = _mm512_test_epi16_mask(which, lowest);
    which = _mm512_srli_epi16(which, 1);
    units = _mm512_mask_mov_epi16(units, in_group,
                                  _mm512_permutex2var_epi16(groups.low[k], slot, groups.high[k]));
  }
  const std::uint32_t others = _mm512_cmpeq_epi16_mask(units, groups.none) & starts;
  const std::uint32_t singles = starts & ~others;
  const __m512i packed = _mm512_maskz_compress_epi16(singles, units);

  // The first two other codes' texts (the end byte's, which writes nothing,
  // where there are fewer), loaded before this block's stores.
  const __m512i other_slots =
      _mm512_mask_compress_epi16(_mm512_set1_epi16(mf::kEndByte), others, slot);
  const auto two_slots = static_cast<std::uint32_t>(_mm512_cvtsi512_si32(other_slots));
  const std::uint8_t* const text1 = texts + 16 * (two_slots & 0xFFFF);
  const std::uint8_t* const text2 = texts + 16 * (two_slots >> 16);
  const __m128i first_text = _mm_load_si128(reinterpret_cast<const __m128i*>(text1));
  const __m128i second_text = _mm_load_si128(reinterpret_cast<const __m128i*>(text2));
  std::uint32_t rest = others;
  // How many packed units come before each of them (all where there is none).
  const unsigned before1 = ones(_bzhi_u32(singles, _tzcnt_u32(rest)));
  rest = _blsr_u32(rest);
  const unsigned before2 = ones(_bzhi_u32(singles, _tzcnt_u32(rest)));
  rest = _blsr_u32(rest);

  _mm512_storeu_si512(at, packed);
  at += 2 * before1;
  _mm_storeu_si128(reinterpret_cast<__m128i*>(at), first_text);
  at += text1[CodeText::kLength];
  _mm512_storeu_si512(at, units_from(packed, before1));
  at += 2 * (before2 - before1);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(at), second_text);
  at += text2[CodeText::kLength];
  unsigned done = before2;
  while (rest != 0) {
    const unsigned position = _tzcnt_u32(rest);
    const unsigned before = ones(_bzhi_u32(singles, position));
    _mm512_storeu_si512(at, units_from(packed, done));
    at += 2 * (before - done);
    done = before;
    std::uint16_t code_bytes;
    std::memcpy(&code_bytes, p + position, sizeof code_bytes);
    const std::uint8_t* const text =
        texts + 16 * mf::slot_of_bytes(mf::is_lead_byte(p[position]) ? code_bytes : p[position]);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at),
                     _mm_load_si128(reinterpret_cast<const __m128i*>(text)));
    at += text[CodeText::kLength];
    rest = _blsr_u32(rest);
  }
  _mm512_storeu_si512(at, units_from(packed, done));
  at += 2 * (ones(singles) - done);
  if (ends != 0) return {_tzcnt_u32(ends) + std::size_t{1}, at, true};
  // A code that starts on the last byte takes the byte after the block.
  return {32 + static_cast<std::size_t>(seconds >> 32), at, false};
}

}  // namespace

bool have_avx512() {
  return true;
}

KALVO_AVX512 ScriptStep write_script_avx512(const std::uint8_t* p, const std::uint8_t* input_end,
                                            std::uint8_t* at, const std::uint8_t* output_end,
                                            const CodeText* code_texts, const MessageRun& run,
                                            const UnitGroups& unit_groups) {
  const auto* const texts = reinterpret_cast<const std::uint8_t*>(code_texts);
  const Groups groups = groups_of(unit_groups);
  std::uint32_t entry = run.entry;
  while (p + kMsgBlockInput <= input_end && at + kMsgBlockOutputAvx512 <= output_end) {
    const Block block = write_block(p, at, texts, groups);
    p += block.taken;
    at = block.at;
    if (!block.ended) continue;
    // The next message goes on here, or the portable loop takes over.
    if (!seam::go_on_across(run, p, at, output_end, entry)) return {p, at, true, entry};
  }
  return {p, at, false, entry};
}

}  // namespace kalvo::vector_loops
