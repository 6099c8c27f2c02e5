/*
 * Builds in memory the font, the conversion table and the message files that the benchmarks
 * convert. The three fit together: the character codes that put_code draws all lie in filled font
 * slots, and the table turns the font's own values into real characters. The message makers append
 * codes to one text, note where each message starts, and leave it to lay_out to put the list of
 * messages in front. They add up the script text in 16-bit units as they go, so a size limit is
 * kept without running a conversion.
 */
#include "bench_inputs.hpp"

#include <string_view>

namespace kalvo::bench {
namespace {

// Marks a font slot without a character. Slots 0 to 0x1F keep it, which is what lets the kHex mix
// use those bytes as codes without a character.
constexpr std::uint16_t kEmpty = 0xFFFF;
constexpr std::size_t kAccents = 64;
constexpr std::uint16_t kAccentFontBase = 0x0080;
// Entry k is the real character of font value 0x80 + k. The run from 0xC0 to 0xFF leaves out the
// signs 0xD7 and 0xF7; 0x152 and 0x153 bring the count back to 64.
constexpr std::uint16_t kAccentText[kAccents] = {
    0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xCA,  0xCB, 0xCC,
    0xCD, 0xCE, 0xCF, 0xD0, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD8,  0xD9, 0xDA,
    0xDB, 0xDC, 0xDD, 0xDE, 0xDF, 0xE0, 0xE1, 0xE2, 0xE3, 0xE4, 0xE5,  0xE6, 0xE7,
    0xE8, 0xE9, 0xEA, 0xEB, 0xEC, 0xED, 0xEE, 0xEF, 0xF0, 0xF1, 0xF2,  0xF3, 0xF4,
    0xF5, 0xF6, 0xF8, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF, 0x152, 0x153};
constexpr std::uint16_t kKanjiFontBase = 0xE000;  // private-use values in the font
constexpr std::uint16_t kKanjiText = 0x4E00;

void put16(Bytes& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
// Low half first, as put16 writes the low byte first: 0x10001 becomes 01 00 01 00.
void put32(Bytes& out, std::uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

// A xorshift generator. The state must not be zero, or it would stay zero; bound must not be zero
// either, and results run from 0 to bound - 1. Each maker starts a new one from this seed, so
// equal arguments give equal bytes.
struct Random {
  std::uint64_t state = 0x9E3779B97F4A7C15ull;
  std::uint32_t next(std::uint32_t bound) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return static_cast<std::uint32_t>(state % bound);
  }
};

// Appends one code of the mix to body; gives the units of its script text.
std::size_t put_code(Random& random, Mix mix, Bytes& body) {
  switch (mix) {
    case Mix::kAscii: {  // letters, digits and punctuation ('{' is written doubled)
      const std::uint32_t ch = 0x20 + random.next(0x5F);
      body.push_back(static_cast<std::uint8_t>(ch));
      return ch == '{' ? 2 : 1;
    }
    case Mix::kTwoByte:  // kana and kanji only
      body.push_back(static_cast<std::uint8_t>(0xFA + random.next(2)));
      body.push_back(static_cast<std::uint8_t>(random.next(256)));
      return 1;
    case Mix::kHex: {  // mostly codes written as HEX codes: controls and codes without a character
      const std::uint32_t kind = random.next(10);
      if (kind < 5) {
        body.push_back(0xFD);
        // 1 to 16, never 0: FD 00 is the line break, which takes 2 units and not 6.
        body.push_back(static_cast<std::uint8_t>(1 + random.next(16)));
        return 6;
      }
      if (kind < 8) {
        body.push_back(static_cast<std::uint8_t>(random.next(0x20)));
        return 6;
      }
      body.push_back(static_cast<std::uint8_t>('a' + random.next(26)));
      return 1;
    }
    case Mix::kMixed:
    case Mix::kShortMessages:
      break;
  }
  // Both remaining mixes draw from these shares of 100: 66 plain, 6 accented, 23 two-byte, 3 line
  // breaks and 2 control codes.
  const std::uint32_t kind = random.next(100);
  if (kind < 66) {  // letters, digits and punctuation, mostly lower case
    std::uint32_t ch = kind < 12 ? ' ' : 'a' + random.next(26);
    // Replaces the letter already drawn for kinds 60 to 65. That earlier draw still moves the
    // generator on, so leaving it out would change all the codes that follow.
    if (kind >= 60) ch = 0x21 + random.next(0x5E);
    body.push_back(static_cast<std::uint8_t>(ch));
    return ch == '{' ? 2 : 1;
  }
  if (kind < 72) {  // accented letters
    body.push_back(static_cast<std::uint8_t>(0x80 + random.next(kAccents)));
    return 1;
  }
  if (kind < 95) {  // kana and kanji
    body.push_back(static_cast<std::uint8_t>(0xFA + random.next(2)));
    body.push_back(static_cast<std::uint8_t>(random.next(256)));
    return 1;
  }
  if (kind < 98) {  // a line break
    body.push_back(0xFD);
    body.push_back(0x00);
    return 2;
  }
  body.push_back(0xFD);  // a control code, written as {FDxx}
  body.push_back(static_cast<std::uint8_t>(1 + random.next(16)));
  return 6;
}

// The message file of the given message texts, laid out as the tool writes it.
Bytes lay_out(const Bytes& text, const std::vector<std::uint32_t>& offsets) {
  Bytes msg;
  // Counts the 8 bytes of each entry and the closing zero word, but not itself: 2 messages give
  // 20, and the text starts at byte 24. The offsets count from there.
  put32(msg, static_cast<std::uint32_t>(4 + 8 * offsets.size()));
  for (std::size_t i = 0; i < offsets.size(); ++i) {
    put32(msg, static_cast<std::uint32_t>(0x10000 + i));
    put32(msg, offsets[i]);
  }
  put32(msg, 0);
  msg.insert(msg.end(), text.begin(), text.end());
  // Rounds the size up to a multiple of 4 with zero bytes: 25 becomes 28, and 28 stays.
  msg.resize((msg.size() + 3) & ~std::size_t{3}, 0);
  return msg;
}

}  // namespace

Bytes make_font() {
  // Slots not filled below, such as 0x7F and those from 768 on, stay empty.
  std::vector<std::uint16_t> slots(1280, kEmpty);
  for (std::uint16_t ch = 0x20; ch < 0x7F; ++ch)
    slots[ch] = ch;
  for (std::size_t k = 0; k < kAccents; ++k)
    slots[0x80 + k] = static_cast<std::uint16_t>(kAccentFontBase + k);
  for (std::size_t k = 0; k < 256; ++k)
    slots[256 + k] = static_cast<std::uint16_t>(0x3041 + k);
  for (std::size_t k = 0; k < 256; ++k)
    slots[512 + k] = static_cast<std::uint16_t>(kKanjiFontBase + k);
  Bytes font;
  for (const std::uint16_t v : slots)
    put16(font, v);
  return font;
}

Bytes make_table() {
  Bytes table;
  auto text = [&](std::string_view s) {
    for (const char ch : s)
      put16(table, static_cast<std::uint8_t>(ch));
  };
  // Four upper-case digits, highest first: 0x80 is written as 0080.
  auto hex4 = [&](std::uint32_t v) {
    for (int shift = 12; shift >= 0; shift -= 4)
      put16(table, static_cast<std::uint8_t>("0123456789ABCDEF"[(v >> shift) & 0xF]));
  };
  // The UTF-16 byte order mark, which has to come before all text.
  put16(table, 0xFEFF);
  text("; benchmark table\r\n\r\n");
  for (std::size_t k = 0; k < kAccents; ++k) {
    hex4(static_cast<std::uint32_t>(kAccentFontBase + k));
    text("=");
    hex4(kAccentText[k]);
    text(" ; accented letter\r\n");
  }
  for (std::uint32_t k = 0; k < 256; ++k) {
    hex4(kKanjiFontBase + k);
    text("=");
    hex4(kKanjiText + k);
    text("\r\n");
  }
  return table;
}

// Stops at the message count or before the first message that would pass the limit, whichever
// comes first. A message has 20 to 91 codes.
Bytes make_message_file(std::size_t messages, std::size_t script_limit) {
  Random random;
  Bytes text;
  std::vector<std::uint32_t> offsets;
  // The script text: mark and TOTAL line, then 21 units of ID line and END MARK a message.
  std::size_t script = 26;
  for (std::size_t i = 0; i < messages; ++i) {
    Bytes body;
    std::size_t units = 21;
    const std::uint32_t length = 20 + random.next(72);
    for (std::uint32_t n = 0; n < length; ++n)
      units += put_code(random, Mix::kMixed, body);
    body.push_back(0xFF);
    // The body is still apart from text here, so the message that does not fit leaves no trace. A
    // unit is 2 bytes, hence the doubling.
    if (script + 2 * units > script_limit) break;
    script += 2 * units;
    offsets.push_back(static_cast<std::uint32_t>(text.size()));
    text.insert(text.end(), body.begin(), body.end());
  }
  return lay_out(text, offsets);
}

Bytes make_mix_message_file(Mix mix, std::size_t script_limit) {
  Random random;
  Bytes text;
  std::vector<std::uint32_t> offsets;
  // The mark and TOTAL line, then 21 units of ID line and END MARK a message.
  std::size_t script = 26;
  if (mix == Mix::kShortMessages) {
    for (;;) {
      const std::size_t start = text.size();
      std::size_t units = 21;
      for (int n = 0; n < 4; ++n)
        units += put_code(random, mix, text);
      text.push_back(0xFF);
      if (script + 2 * units > script_limit) {
        // The codes went straight into text, so the message that does not fit is cut off again.
        // The loop ends because a message adds at least 2 * (21 + 4) = 50 bytes.
        text.resize(start);
        break;
      }
      script += 2 * units;
      offsets.push_back(static_cast<std::uint32_t>(start));
    }
    return lay_out(text, offsets);
  }
  // Four messages, each with a quarter of the script text.
  const std::size_t quarter = (script_limit - script) / 4;
  for (int m = 0; m < 4; ++m) {
    offsets.push_back(static_cast<std::uint32_t>(text.size()));
    std::size_t bytes = 2 * 21;
    // Goes on only while the longest code, 6 units, still fits, so no message passes its quarter.
    // With a limit of 1,000,000 a quarter is 249,993 bytes and the last code starts at 249,981 or
    // below.
    while (bytes + 2 * 6 <= quarter)
      bytes += 2 * put_code(random, mix, text);
    text.push_back(0xFF);
  }
  return lay_out(text, offsets);
}

}  // namespace kalvo::bench
