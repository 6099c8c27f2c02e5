#include "convert/message_codes.hpp"
#include "convert/check_lookups.hpp"
#include "test_support.hpp"

namespace kalvo::testing {
namespace {

TEST(OriginalCodes, FastReadingIsThePlainOne) {
  // 'A' and 'B' have characters, FA00 too; FA01 and every FDxx but FD00 are control codes.
  const CharacterMaps maps = make_maps(FontBuilder().set('A', 'A').set('B', 'B').set(256, 0x3042));
  const Lookups lookups = derive_lookups(maps);
  CheckLookups check = derive_check_lookups(maps, lookups);
  EXPECT_EQ(check.first_control_lead, 0xFAu);
  // With every FAxx a character, the control codes start at FB: the fast
  // reading passes over FA lead bytes without looking at their codes.
  FontBuilder all_fa = FontBuilder().set('A', 'A').set('B', 'B');
  for (unsigned k = 0; k < 256; ++k)
    all_fa.set(256 + k, static_cast<std::uint16_t>(0x3042 + k));
  const CharacterMaps fa_maps = make_maps(all_fa);
  const Lookups fa_lookups = derive_lookups(fa_maps);
  CheckLookups fa_check = derive_check_lookups(fa_maps, fa_lookups);
  EXPECT_EQ(fa_check.first_control_lead, 0xFBu);
  const std::uint8_t pieces[][2] = {{'A', 0},     {'B', 0},     {0xFA, 0x00},
                                    {0xFA, 0x01}, {0xFD, 0x00}, {0xFD, 0x05},
                                    {0xFA, 0xFF}, {0xFE, 0xFA}, {0xFF, 0}};
  std::uint32_t seed = 12345;
  const auto next = [&seed](std::uint32_t n) {
    seed = seed * 1103515245 + 12345;
    return (seed >> 16) % n;
  };
  for (int round = 0; round < 2000; ++round) {
    const std::uint32_t count = next(6);
    Bytes text;
    std::vector<std::uint32_t> offsets;
    for (std::uint32_t m = 0; m < count; ++m) {
      offsets.push_back(static_cast<std::uint32_t>(text.size()));
      // Now and then a long message, read in whole blocks.
      for (std::uint32_t n = next(round % 4 == 0 ? 200 : 20); n > 0; --n) {
        const auto& piece = pieces[next(8)];
        text.push_back(piece[0]);
        if (piece[0] >= 0xFA) text.push_back(piece[1]);
      }
      if (next(10) != 0) text.push_back(0xFF);  // now and then a message without its end
    }
    if (next(4) == 0 && count > 1) std::swap(offsets[0], offsets[count - 1]);
    MessageFileBuilder builder;
    for (std::uint32_t m = 0; m < count; ++m)
      builder.entry(m + 1, offsets[m]);
    builder.text(text);
    for (std::uint32_t pad = next(3); pad > 0; --pad)
      builder.text(bytes({static_cast<int>(next(256))}));
    const Bytes msg = builder.file();
    // The fast reading finds its bytes with either kernel's loop.
    for (const Kernel kernel : {Kernel::kPortable, fastest_kernel(processor_has_avx2())}) {
      check.kernel = fa_check.kernel = kernel;
      ASSERT_EQ(read_message_codes(msg, check), read_message_codes_plain(msg, check)) << round;
      ASSERT_EQ(read_message_codes(msg, fa_check), read_message_codes_plain(msg, fa_check))
          << round;
    }
  }
}

// The original's fast reading takes 32 bytes a step: end bytes after the
// last message, as many as a step holds, are no messages of it, and a run of
// empty messages closes many in one step.
TEST(OriginalCodes, ManyEndBytesInOneStep) {
  const CharacterMaps maps = make_maps(FontBuilder().set('A', 'A'));
  const Lookups lookups = derive_lookups(maps);
  const CheckLookups check = derive_check_lookups(maps, lookups);
  for (const std::uint32_t count : {1u, 40u}) {
    // "A" {FD05}, then empty messages, then end bytes that belong to none.
    MessageFileBuilder file;
    file.message(0, {'A', 0xFD, 0x05, 0xFF});
    for (std::uint32_t m = 1; m < count; ++m)
      file.message(m, {0xFF});
    file.text(Bytes(80 - 2 * count, 0xFF));
    const Bytes msg = file.file();
    const MessageCodes codes = read_message_codes(msg, check);
    EXPECT_EQ(codes, read_message_codes_plain(msg, check));
    EXPECT_TRUE(codes.readable);
    ASSERT_EQ(codes.codes_end.size(), count);
    EXPECT_EQ(codes.codes, std::vector<std::uint16_t>{0xFD05});
  }
}

}  // namespace
}  // namespace kalvo::testing
