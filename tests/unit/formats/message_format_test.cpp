#include "formats/hex_digits.hpp"
#include "formats/message_format.hpp"
#include "formats/script_format.hpp"
#include "test_support.hpp"

namespace kalvo::testing {
namespace {

namespace mf = message_file;

TEST(HexDigits, ValuesAndNonDigits) {
  EXPECT_EQ(hex_digit_value('0'), 0);
  EXPECT_EQ(hex_digit_value('9'), 9);
  EXPECT_EQ(hex_digit_value('A'), 10);
  EXPECT_EQ(hex_digit_value('f'), 15);
  for (const int ch :
       {int{'G'}, int{'g'}, int{'/'}, int{':'}, int{'@'}, int{'`'}, int{' '}, 0, 0xFF})
    EXPECT_EQ(hex_digit_value(static_cast<std::uint8_t>(ch)), 16);
  EXPECT_EQ(hex_digit_value_of_unit(0xFF41), 10);
  EXPECT_EQ(hex_digit_value_of_unit(0x0130), 0);
}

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

TEST(ScriptPieces, WrittenFormsAreUpperCaseFixedWidth) {
  std::uint8_t out[64];
  std::uint8_t* end = script_text::put_head(out, 26);
  EXPECT_EQ(Bytes(out, end), unicode_file(u":0000001A:\r\n"));
  end = script_text::put_entry_head(out, 0x2A);
  EXPECT_EQ(Bytes(out, end), utf16(u"\r\n[0000002A]\r\n"));
  end = script_text::put_hex_code(out, 0xfd05);
  EXPECT_EQ(Bytes(out, end), utf16(u"{FD05}"));
  end = script_text::put_end_mark(out);
  EXPECT_EQ(Bytes(out, end), utf16(u"{end}\r\n"));
}

TEST(ScriptReader, LineEndsPairedOnlyWhereEveryCrHasItsLf) {
  namespace st = script_text;
  const struct {
    std::u16string text;
    bool paired;
  } cases[] = {
      {u"", true},        {u"ab", true},      {u"\r\n", true},       {u"a\r\nb\r\n\r\n", true},
      {u"\r", false},     {u"\n", false},     {u"a\rb\n", false},    {u"\n\r", false},
      {u"\r\r\n", false}, {u"\r\n\n", false}, {u"ab\r\nc\r", false}, {u"\u0D0A\u0A0D", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(st::line_ends_paired(utf16(c.text)), c.paired) << c.paired;
  // A long text, to pass the vector loop the compiler makes of it.
  std::u16string lines;
  for (int i = 0; i < 100; ++i)
    lines += u"line\r\n";
  EXPECT_TRUE(st::line_ends_paired(utf16(lines)));
  for (const std::size_t at : {std::size_t{0}, std::size_t{37}, lines.size() - 1}) {
    std::u16string broken = lines;
    broken[at] = broken[at] == u'\r' ? u'x' : u'\r';
    EXPECT_FALSE(st::line_ends_paired(utf16(broken))) << at;
  }
}

// The fast reading of a HEX code takes its four digits at once: every unit
// value in every place gives what one digit at a time gives.
TEST(ScriptReader, FastHexCodesAgreeWithDigitByDigit) {
  namespace st = script_text;
  for (const unsigned high : {0x00u, 0x01u, 0xFFu}) {
    for (unsigned place = 0; place < 4; ++place) {
      for (unsigned low = 0; low < 256; ++low) {
        std::u16string text = u"{9aF0}";
        text[1 + place] = static_cast<char16_t>(high << 8 | low);
        if (text[1] == u'{') continue;  // "{{", the character '{'
        text += std::u16string(16, u' ');
        const Bytes bytes = utf16(text);
        st::Reader reader(bytes);
        const st::Reader::Stop stop = reader.fast_stop();
        const int digit = hex_digit_value(static_cast<std::uint8_t>(low));
        if (digit > 15) {
          EXPECT_EQ(stop.kind, st::Reader::Stop::kNone) << place << ' ' << low;
          EXPECT_EQ(reader.position(), 0u);
          continue;
        }
        const unsigned shift = 4 * (3 - place);
        const std::uint32_t expected =
            (0x9AF0u & ~(0xFu << shift)) | static_cast<std::uint32_t>(digit) << shift;
        EXPECT_EQ(stop.kind, st::Reader::Stop::kHexCode) << place << ' ' << low;
        EXPECT_EQ(stop.value, expected) << place << ' ' << low;
        EXPECT_EQ(reader.position(), 6u);
      }
    }
  }
}

}  // namespace
}  // namespace kalvo::testing
