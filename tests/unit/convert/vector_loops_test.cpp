#include <random>
#include <vector>

#include "convert/msg_to_po.hpp"
#include "convert/msg_to_txt.hpp"
#include "formats/message_format.hpp"
#include "test_support.hpp"

namespace kalvo::testing {
namespace {

// A font with characters in every third slot, '{' and a character above
// 0xFF among them, so that every kind of code text occurs, and one-unit codes
// lie in more groups of code slots than the AVX-512 loop holds.
Lookups sparse_lookups() {
  FontBuilder font;
  for (std::size_t slot = 0; slot < 1280; slot += 3)
    font.set(slot, static_cast<std::uint16_t>(slot == 13 ? 0x3000 : 0x100 + slot));
  font.set(0x7B, u'{').set(0x41, u'A').set(0x42, 0xFFFE).set(0x43, 0xFFFD);
  Lookups lookups = make_lookups(font);
  lookups.kernel = Kernel::kPortable;
  lookups.script_avx512 = ScriptAvx512::kNever;
  return lookups;
}

// The vector loops this processor runs, each as the lookups that choose it:
// AVX2, and where the processor has it, the AVX-512 script text loop on
// every input (a run takes it only where a sample shows it pays).
std::vector<Lookups> vector_forms(const Lookups& portable) {
  std::vector<Lookups> forms;
  Lookups form = portable;
  form.kernel = fastest_kernel(processor_has_avx2());
  if (form.kernel == Kernel::kPortable) return forms;
  form.script_avx512 = ScriptAvx512::kNever;
  forms.push_back(form);
  if (fastest_script_avx512(form.kernel, processor_has_avx512()) != ScriptAvx512::kNever) {
    form.script_avx512 = ScriptAvx512::kAlways;
    forms.push_back(form);
  }
  return forms;
}

// A message file of 40 messages of up to max_length bytes from next_byte,
// some starting inside others, so that codes are read from every offset.
template <class NextByte>
Bytes message_file_of(std::mt19937& random, std::size_t max_length, NextByte next_byte) {
  Bytes text;
  std::vector<std::uint32_t> offsets;
  for (int m = 0; m < 40; ++m) {
    offsets.push_back(static_cast<std::uint32_t>(text.size()));
    const std::size_t length = random() % max_length;
    for (std::size_t i = 0; i < length; ++i)
      text.push_back(next_byte());
    text.push_back(0xFF);
  }
  MessageFileBuilder builder;
  for (std::size_t i = 0; i < offsets.size(); ++i) {
    builder.entry(static_cast<std::uint32_t>(i * 0x9E3779B1u),  // IDs with every hex digit
                  offsets[i] + (random() % 8 == 0 ? static_cast<std::uint32_t>(random() % 3) : 0));
  }
  return builder.text(text).file();
}

// Each conversion's bytes, or its failure, by both loops.
void expect_loops_agree(const Bytes& msg, const Lookups& vector, const Lookups& portable,
                        int round) {
  auto outcome = [&](auto convert, const Lookups& lookups) {
    try {
      const ByteBuffer out = convert(msg, lookups);
      return std::string(out.begin(), out.end());
    } catch (const Failure& failure) {
      return "failure: " + failure.console_text();
    }
  };
  auto to_txt = [](const Bytes& in, const Lookups& lookups) {
    return convert_msg_to_txt(in, lookups);
  };
  auto to_po = [](const Bytes& in, const Lookups& lookups) {
    return convert_msg_to_po(in, lookups, "x");
  };
  ASSERT_EQ(outcome(to_txt, vector), outcome(to_txt, portable)) << "round " << round;
  ASSERT_EQ(outcome(to_po, vector), outcome(to_po, portable)) << "round " << round;
}

const std::uint8_t kInteresting[] = {0x00, 0x0D, 0x41, 0x7B, 0xF9, 0xFA, 0xFB,
                                     0xFC, 0xFD, 0xFE, 0xFF, 0x01, 0x80};

// One message file of many messages with lead bytes, end bytes and codes of
// every kind at every position of a block, converted by each loop to script
// text and to a PO catalog.
TEST(VectorLoops, WriteWhatThePortableLoopWrites) {
  const Lookups portable = sparse_lookups();
  const std::vector<Lookups> forms = vector_forms(portable);
  if (forms.empty()) GTEST_SKIP() << "no vector loops on this processor";
  for (const Lookups& vector : forms) {
    std::mt19937 random(12);
    for (int round = 0; round < 200; ++round) {
      const Bytes msg = message_file_of(random, 100, [&] {
        const std::uint8_t byte = random() % 2 ? kInteresting[random() % sizeof kInteresting]
                                               : static_cast<std::uint8_t>(random());
        return byte == 0xFF && random() % 4 != 0 ? std::uint8_t{0xFA} : byte;
      });
      expect_loops_agree(msg, vector, portable, round);
    }
  }
}

// Messages mostly of codes that show as themselves, ' ' to 'z' ('{' is
// written doubled), so that the vector loop widens whole half blocks of them,
// and breaks such runs at every position with the other kinds of code.
TEST(VectorLoops, WidenRunsOfOneUnitCodesAsThePortableLoopWritesThem) {
  FontBuilder font;
  for (std::uint16_t slot = 0x20; slot < 0x7F; ++slot)
    font.set(slot, slot);
  font.set(0x100, 0x3000).set(0x2FF, u'q');
  Lookups portable = make_lookups(font);
  portable.kernel = Kernel::kPortable;
  portable.script_avx512 = ScriptAvx512::kNever;
  const std::vector<Lookups> forms = vector_forms(portable);
  if (forms.empty()) GTEST_SKIP() << "no vector loops on this processor";
  for (const Lookups& vector : forms) {
    std::mt19937 random(7);
    for (unsigned round = 0; round < 200; ++round) {
      const unsigned rare = 1 + round % 40;  // one byte in rare is not a plain character
      const Bytes msg = message_file_of(random, 300, [&] {
        if (random() % rare == 0) return kInteresting[random() % sizeof kInteresting];
        return static_cast<std::uint8_t>(0x20 + random() % 0x5F);
      });
      expect_loops_agree(msg, vector, portable, static_cast<int>(round));
    }
  }
}

// Messages of characters with now and then a HEX code (one of six), a '{',
// a quote, a line break or a character of three UTF-8 bytes, 0 to 250 codes
// long, some ending in a line break: the catalog's vector writer takes the
// msgids of at most 192 bytes with at most four HEX codes and no "{{" from one
// reading, and hands every other to the general one, at every length and
// mark position around those bounds.
TEST(VectorLoops, WriteShortMsgidsAsThePortableLoopWritesThem) {
  FontBuilder font;
  for (std::uint16_t slot = 0x20; slot < 0x7F; ++slot)
    font.set(slot, slot);
  font.set(0x100, 0x3000);
  Lookups portable = make_lookups(font);
  portable.kernel = Kernel::kPortable;
  Lookups vector = portable;
  vector.kernel = fastest_kernel(processor_has_avx2());
  if (vector.kernel == Kernel::kPortable) GTEST_SKIP() << "no vector loops on this processor";
  std::mt19937 random(22);
  for (unsigned round = 0; round < 300; ++round) {
    const unsigned rare = 2 + round % 30;  // one code in rare is not a letter
    Bytes text;
    std::vector<std::uint32_t> offsets;
    for (int m = 0; m < 40; ++m) {
      offsets.push_back(static_cast<std::uint32_t>(text.size()));
      const std::size_t codes = random() % 250;
      for (std::size_t i = 0; i < codes; ++i) {
        switch (random() % rare == 0 ? random() % 5 : 5) {
          case 0:  // a code without a character: a HEX code
            text.push_back(0xFB);
            text.push_back(static_cast<std::uint8_t>(random() % 6));
            break;
          case 1:
            text.push_back('{');
            break;
          case 2:
            text.push_back('"');
            break;
          case 3:
            text.push_back(0xFD);  // the line break
            text.push_back(0x00);
            break;
          case 4:
            text.push_back(0xFA);  // slot 0x100
            text.push_back(0x00);
            break;
          default:
            text.push_back(static_cast<std::uint8_t>('a' + random() % 26));
        }
      }
      if (random() % 4 == 0) {
        text.push_back(0xFD);
        text.push_back(0x00);
      }
      text.push_back(0xFF);
    }
    MessageFileBuilder builder;
    for (std::size_t i = 0; i < offsets.size(); ++i)
      builder.entry(static_cast<std::uint32_t>(i), offsets[i]);
    expect_loops_agree(builder.text(text).file(), vector, portable, static_cast<int>(round));
  }
}

// Back-to-back messages of up to 50,000 codes: the catalog's vector loop
// writes the msgids of many messages one after the other into its scratch
// buffer and stops where the buffer's room ends, inside a message, which the
// walk then finishes, and goes on from the next.
TEST(VectorLoops, WriteMsgidsAcrossMessagesAndPastTheScratchRoom) {
  const Lookups portable = sparse_lookups();
  const std::vector<Lookups> forms = vector_forms(portable);
  if (forms.empty()) GTEST_SKIP() << "no vector loops on this processor";
  std::mt19937 random(31);
  for (int round = 0; round < 6; ++round) {
    const Bytes msg = message_file_of(random, round % 2 ? 50000 : 3000, [&] {
      const std::uint8_t byte = random() % 8 == 0 ? kInteresting[random() % sizeof kInteresting]
                                                  : static_cast<std::uint8_t>(random());
      return byte == 0xFF ? std::uint8_t{0x41} : byte;
    });
    expect_loops_agree(msg, forms.front(), portable, round);
  }
}

// Runs of messages of 0 to 8 codes, most back to back and some starting
// elsewhere, with IDs that repeat: the catalog's vector loop ends many
// messages inside one block and goes on with the next there, up to its
// batch of messages, and stops at one that starts elsewhere.
TEST(VectorLoops, WriteManyShortMsgidsInOneBlock) {
  const Lookups portable = sparse_lookups();
  const std::vector<Lookups> forms = vector_forms(portable);
  if (forms.empty()) GTEST_SKIP() << "no vector loops on this processor";
  std::mt19937 random(5);
  for (int round = 0; round < 100; ++round) {
    Bytes text;
    MessageFileBuilder builder;
    for (std::uint32_t m = 0; m < 300; ++m) {
      // Now and then a message starts a byte or two after the end of the last.
      if (random() % 16 == 0)
        for (std::uint32_t skip = 1 + random() % 2; skip > 0; --skip)
          text.push_back(0x41);
      builder.entry(random() % 4 == 0 ? m / 2 : m, static_cast<std::uint32_t>(text.size()));
      for (std::size_t i = random() % 9; i > 0; --i) {
        const std::uint8_t byte = random() % 2 ? kInteresting[random() % sizeof kInteresting]
                                               : static_cast<std::uint8_t>(random());
        text.push_back(byte == 0xFF ? std::uint8_t{0x41} : byte);
      }
      text.push_back(0xFF);
    }
    // Room after the last message, for the vector loop to reach it.
    text.insert(text.end(), 64, 0x41);
    expect_loops_agree(builder.text(text).file(), forms.front(), portable, round);
  }
}

}  // namespace
}  // namespace kalvo::testing
