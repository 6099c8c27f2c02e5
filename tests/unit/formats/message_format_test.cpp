#include <random>

#include "formats/message_format.hpp"
#include "test_support.hpp"

namespace kalvo::testing {
namespace {

namespace mf = message_file;

TEST(MessageCodes, DecodeOneAndTwoByteCodesAndTheEnd) {
  const Bytes data = bytes({0x41, 0xFA, 0xFF, 0xFE, 0x00, 0xFD, 0x00, 0xFF, 0xFB});
  std::vector<std::int32_t> codes;
  std::size_t pos = 0;
  for (;;) {
    const mf::Decoded step = mf::decode_code(data, pos);
    pos = step.next;
    if (step.code == mf::Decoded::kEnd) break;
    codes.push_back(step.code);
  }
  EXPECT_EQ(codes, (std::vector<std::int32_t>{0x41, 0xFAFF, 0xFE00, 0xFD00}));
  EXPECT_EQ(failure_of([&] { mf::decode_code(data, pos); }), "Message end not found\n");
  EXPECT_EQ(failure_of([&] { mf::decode_code(data, data.size()); }), "Message end not found\n");
}

TEST(MessageCodes, FourAtOnceAgreeWithOneAtATime) {
  // Windows of bytes drawn mostly from around the lead bytes and the end byte.
  std::uint32_t seed = 12345;
  const std::uint8_t choices[] = {0x00, 0x41, 0x7F, 0x80, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF};
  for (int round = 0; round < 20000; ++round) {
    Bytes window(8);
    for (std::uint8_t& byte : window) {
      seed = seed * 1103515245 + 12345;
      byte = choices[(seed >> 16) % std::size(choices)];
    }
    const mf::FourCodes& layout =
        mf::kFourCodes[mf::lead_byte_mask(mf::load_window(window.data()))];
    const std::uint64_t bits = mf::load_window(window.data());
    std::size_t pos = 0;
    for (int k = 0; k < 4; ++k) {
      ASSERT_EQ(layout.shift[k], 8 * pos);
      const unsigned bytes = static_cast<unsigned>(bits >> layout.shift[k]) & layout.mask[k];
      if (window[pos] == 0xFF) {
        EXPECT_EQ(bytes, 0xFFu);  // the end byte reads as itself
        pos += 1;
        continue;
      }
      const mf::Decoded step = mf::decode_code(window, pos);
      ASSERT_EQ(mf::code_of_bytes(bytes), step.code);
      ASSERT_EQ(mf::bytes_of_code(step.code), bytes);
      pos = step.next;
    }
    ASSERT_EQ(layout.taken, pos);
  }
}

TEST(MessageCodes, EncodeCharactersAndRawCodes) {
  std::uint8_t out[8];
  EXPECT_EQ(mf::put_code(out, 0x41) - out, 1);
  EXPECT_EQ(out[0], 0x41);
  EXPECT_EQ(mf::put_code(out, 0xFA12) - out, 2);
  EXPECT_EQ((std::vector<int>{out[0], out[1]}), (std::vector<int>{0xFA, 0x12}));
  // A HEX code is one byte where the message file has a one-byte form for it.
  const std::pair<std::uint32_t, std::vector<int>> raw[] = {
      {0x0000, {0x00}},       {0x0041, {0x41}},       {0x00F9, {0xF9}},      {0x00FA, {0x00, 0xFA}},
      {0x00FF, {0x00, 0xFF}}, {0xFD00, {0xFD, 0x00}}, {0x1234, {0x12, 0x34}}};
  for (const auto& [code, expected] : raw) {
    std::uint8_t* end = mf::put_raw_code(out, code);
    EXPECT_EQ(std::vector<int>(out + 0, end), expected) << code;
  }
  EXPECT_EQ(mf::padded_length(9), 12u);
  EXPECT_EQ(mf::padded_length(12), 12u);
}

// Every pattern of lead bytes in 16 bytes, with byte 0 a code start or a
// second byte, against walking the codes one at a time.
TEST(SecondBytes, MatchesWalkingTheCodesForEveryLeadBytePattern) {
  for (std::uint32_t carry = 0; carry < 2; ++carry) {
    for (std::uint32_t leads = 0; leads < 0x10000; ++leads) {
      std::uint32_t expected = carry;
      for (std::uint32_t k = carry; k < 16; ++k) {
        if (leads >> k & 1) expected |= 1u << ++k;
      }
      const std::uint32_t got = mf::second_bytes16(leads, carry);
      if (got != expected) {
        FAIL() << "leads " << std::hex << leads << " carry " << carry << ": got " << got
               << ", expected " << expected;
      }
    }
  }
}

// Random lead bytes, dense and sparse, in 64-byte blocks one after another,
// the carry handed on: against walking the codes across the blocks.
TEST(SecondBytes, CarriesAcrossBlocksOf64) {
  std::mt19937_64 random(7);
  for (int round = 0; round < 2000; ++round) {
    std::uint64_t carry = 0;
    bool second = false;
    for (int block = 0; block < 8; ++block) {
      std::uint64_t leads = random() & random();
      if (round % 2 == 1) leads |= random();
      if (block == 3) leads = ~std::uint64_t{0};
      std::uint64_t expected = 0;
      for (int k = 0; k < 64; ++k) {
        if (second) {
          expected |= std::uint64_t{1} << k;
          second = false;
        } else {
          second = (leads >> k & 1) != 0;
        }
      }
      ASSERT_EQ(mf::second_bytes64(leads, carry), expected) << round << " " << block;
      ASSERT_EQ(carry, second ? 1u : 0u) << round << " " << block;
    }
  }
}

// 32 bytes whose byte 0 starts a code: the two halves walked one after the
// other, for every pattern of the low half beside several of the high half.
TEST(SecondBytes, ThirtyTwoBytesAtOnceAsTheirTwoHalves) {
  for (const std::uint32_t high : {0x0000u, 0x0001u, 0x5555u, 0x8000u, 0xFFFFu, 0x3C3Cu, 0xF0F1u}) {
    for (std::uint32_t low = 0; low < 0x10000; ++low) {
      const std::uint32_t leads = low | high << 16;
      const std::uint32_t first = mf::second_bytes16(low, 0);
      const std::uint64_t expected =
          (first & 0xFFFF) | std::uint64_t{mf::second_bytes16(high, first >> 16)} << 16;
      if (mf::second_bytes32(leads) != expected) FAIL() << "leads " << std::hex << leads;
    }
  }
}

}  // namespace
}  // namespace kalvo::testing
