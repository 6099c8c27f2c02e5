/*
 * Turns raw bytes and UTF-16 units into the wording a check shows: which line ends or encoding a
 * text seems to have, and how one character reads in a report. line_ends_of scans the whole text
 * and gives a LineEnds, which line_ends_detail turns into advice; encoding_detail judges by the
 * first bytes and reads on when these settle nothing. describe_unit joins the name tables, the
 * UTF-8 writer and the hexadecimal helpers into one phrase. The functions share no changing state,
 * so they need no order of calls.
 */
#include "formats/text_hints.hpp"

#include "formats/hex_digits.hpp"

namespace kalvo::text_hints {
namespace {

constexpr std::uint32_t kCarriageReturn = 0x000D;
constexpr std::uint32_t kLineFeed = 0x000A;

// Joins bytes 2i and 2i+1, low byte first: 0D 00 gives 0x000D. There is no bounds check, so the
// caller must keep i below file.size() / 2.
std::uint32_t unit_at(std::span<const std::uint8_t> file, std::size_t i) {
  return static_cast<std::uint32_t>(file[2 * i]) | static_cast<std::uint32_t>(file[2 * i + 1]) << 8;
}

// Names of the C0 controls, as a report shows them.
constexpr std::string_view kControlNames[32] = {"NULL",
                                                "START OF HEADING",
                                                "START OF TEXT",
                                                "END OF TEXT",
                                                "END OF TRANSMISSION",
                                                "ENQUIRY",
                                                "ACKNOWLEDGE",
                                                "BELL",
                                                "BACKSPACE",
                                                "TAB",
                                                "LINE FEED",
                                                "LINE TABULATION",
                                                "FORM FEED",
                                                "CARRIAGE RETURN",
                                                "SHIFT OUT",
                                                "SHIFT IN",
                                                "DATA LINK ESCAPE",
                                                "DEVICE CONTROL ONE",
                                                "DEVICE CONTROL TWO",
                                                "DEVICE CONTROL THREE",
                                                "DEVICE CONTROL FOUR",
                                                "NEGATIVE ACKNOWLEDGE",
                                                "SYNCHRONOUS IDLE",
                                                "END OF TRANSMISSION BLOCK",
                                                "CANCEL",
                                                "END OF MEDIUM",
                                                "SUBSTITUTE",
                                                "ESCAPE",
                                                "FILE SEPARATOR",
                                                "GROUP SEPARATOR",
                                                "RECORD SEPARATOR",
                                                "UNIT SEPARATOR"};

struct Named {
  std::uint32_t unit;
  std::string_view name;
};
// Characters that look like nothing, or like a plain space, on screen.
constexpr Named kInvisible[] = {
    {0x0020, "SPACE"},
    {0x007F, "DELETE"},
    {0x00A0, "NO-BREAK SPACE"},
    {0x00AD, "SOFT HYPHEN"},
    {0x034F, "COMBINING GRAPHEME JOINER"},
    {0x061C, "ARABIC LETTER MARK"},
    {0x1680, "OGHAM SPACE MARK"},
    {0x180E, "MONGOLIAN VOWEL SEPARATOR"},
    {0x2000, "EN QUAD"},
    {0x2001, "EM QUAD"},
    {0x2002, "EN SPACE"},
    {0x2003, "EM SPACE"},
    {0x2004, "THREE-PER-EM SPACE"},
    {0x2005, "FOUR-PER-EM SPACE"},
    {0x2006, "SIX-PER-EM SPACE"},
    {0x2007, "FIGURE SPACE"},
    {0x2008, "PUNCTUATION SPACE"},
    {0x2009, "THIN SPACE"},
    {0x200A, "HAIR SPACE"},
    {0x200B, "ZERO WIDTH SPACE"},
    {0x200C, "ZERO WIDTH NON-JOINER"},
    {0x200D, "ZERO WIDTH JOINER"},
    {0x200E, "LEFT-TO-RIGHT MARK"},
    {0x200F, "RIGHT-TO-LEFT MARK"},
    {0x2028, "LINE SEPARATOR"},
    {0x2029, "PARAGRAPH SEPARATOR"},
    {0x202A, "LEFT-TO-RIGHT EMBEDDING"},
    {0x202B, "RIGHT-TO-LEFT EMBEDDING"},
    {0x202C, "POP DIRECTIONAL FORMATTING"},
    {0x202D, "LEFT-TO-RIGHT OVERRIDE"},
    {0x202E, "RIGHT-TO-LEFT OVERRIDE"},
    {0x202F, "NARROW NO-BREAK SPACE"},
    {0x205F, "MEDIUM MATHEMATICAL SPACE"},
    {0x2060, "WORD JOINER"},
    {0x3000, "IDEOGRAPHIC SPACE"},
    {0xFE0F, "VARIATION SELECTOR-16"},
    {0xFEFF, "ZERO WIDTH NO-BREAK SPACE"},
    {0xFFFC, "OBJECT REPLACEMENT CHARACTER"},
    {0xFFFD, "REPLACEMENT CHARACTER"},
};

// An empty result means that no name applies, and describe_unit then quotes the character itself.
// The units 0x80 to 0x9F share one name, while 0x20 and 0x7F are found in the table, since the
// array of control names ends at 0x1F.
std::string_view name_of(std::uint32_t unit) {
  if (unit < 0x20) return kControlNames[unit];
  if (unit >= 0x80 && unit < 0xA0) return "CONTROL";
  for (const Named& named : kInvisible)
    if (named.unit == unit) return named.name;
  return {};
}

// Picks the length from the size of cp: U+00E9 takes two bytes, C3 A9. Surrogate values are not
// refused here though UTF-8 has no form for them, so the caller must deal with them first, as
// describe_unit does.
void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | cp >> 6);
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | cp >> 12);
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    // U+1F600 gives F0 9F 98 80: the top three bits go into the lead byte, then six bits into each
    // byte after it.
    out += static_cast<char>(0xF0 | cp >> 18);
    out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Goes from the highest digit down, so leading zeros are kept: 0xE9 with 4 digits uses the shifts
// 12, 8, 4, 0 and gives 00E9.
std::string hex_digits(std::uint32_t value, int digits) {
  std::string out;
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
    out += upper_hex_digit(value >> shift);
  return out;
}

// Whether bytes are well-formed UTF-8 with at least one sequence beyond ASCII.
bool is_utf8_beyond_ascii(std::span<const std::uint8_t> bytes) {
  bool beyond = false;
  for (std::size_t i = 0; i < bytes.size();) {
    const std::uint8_t lead = bytes[i];
    // 80 to BF can only continue a sequence, C0 and C1 could only start overlong forms, and F5 and
    // up would go past U+10FFFF; the length 0 marks them all as no lead byte.
    std::size_t length = lead < 0x80                   ? 1
                         : lead >= 0xC2 && lead < 0xE0 ? 2
                         : lead >= 0xE0 && lead < 0xF0 ? 3
                         : lead >= 0xF0 && lead < 0xF5 ? 4
                                                       : 0;
    // A sequence cut off by the end of the bytes fails here, before the loop below would read past
    // them.
    if (length == 0 || i + length > bytes.size()) return false;
    for (std::size_t k = 1; k < length; ++k)
      if ((bytes[i + k] & 0xC0) != 0x80) return false;
    beyond = beyond || length > 1;
    i += length;
  }
  // Pure ASCII and empty input give false, so encoding_detail does not call such a file UTF-8.
  return beyond;
}

}  // namespace

LineEnds line_ends_of(std::span<const std::uint8_t> file) {
  // An odd last byte is dropped by the division, which keeps each unit_at below within the file.
  const std::size_t units = file.size() / 2;
  std::size_t pairs = 0, lone_lf = 0, lone_cr = 0;
  for (std::size_t i = 1; i < units; ++i) {
    const std::uint32_t unit = unit_at(file, i);
    if (unit == kCarriageReturn) {
      // A CR in the last unit has nothing after it and counts as lone. Stepping over the LF of a
      // pair keeps it from being counted again as a lone one.
      if (i + 1 < units && unit_at(file, i + 1) == kLineFeed) {
        ++pairs;
        ++i;
      } else {
        ++lone_cr;
      }
    } else if (unit == kLineFeed) {
      ++lone_lf;
    }
  }
  // Only a text with a single wrong kind of line end gets a verdict. Three lone LFs give
  // kLfThroughout, but three lone LFs and one CR LF give kCrLf, as does a text without line ends;
  // kCrLf thus also stands for a mixture.
  if (pairs == 0 && lone_lf > 0 && lone_cr == 0) return LineEnds::kLfThroughout;
  if (pairs == 0 && lone_cr > 0 && lone_lf == 0) return LineEnds::kCrThroughout;
  return LineEnds::kCrLf;
}

std::string_view line_ends_detail(LineEnds ends) {
  switch (ends) {
    case LineEnds::kLfThroughout:
      return "the file uses LF line ends throughout: save it with Windows CR LF line ends";
    case LineEnds::kCrThroughout:
      return "the file uses lone CR line ends throughout: save it with Windows CR LF line ends";
    case LineEnds::kCrLf:
      break;
  }
  // Reached for kCrLf. The other results view string literals, so they stay valid after the call.
  return {};
}

std::string encoding_detail(std::span<const std::uint8_t> file) {
  constexpr std::string_view kFix = ": save it as UTF-16 LE with a byte-order mark (\"Unicode\")";
  std::string what;
  // Must come before the UTF-8 test further down: EF BB BF is itself a well-formed three-byte
  // sequence, and the file would be reported as having no mark.
  if (file.size() >= 3 && file[0] == 0xEF && file[1] == 0xBB && file[2] == 0xBF) {
    what = "the file is UTF-8 with a byte-order mark";
  } else if (file.size() >= 2 && file[0] == 0xFE && file[1] == 0xFF) {
    what = "the file is UTF-16 big-endian";
  } else if (file.size() >= 2 && file[0] != 0 && file[1] == 0) {
    // A guess from the first character: one below U+0100 has a zero high byte, so 3A 00 points to
    // little-endian and 00 3A, in the next branch, to big-endian.
    what = "the file is UTF-16 LE without a byte-order mark";
  } else if (file.size() >= 2 && file[0] == 0 && file[1] != 0) {
    what = "the file is UTF-16 big-endian without a byte-order mark";
  } else if (is_utf8_beyond_ascii(file)) {
    what = "the file is UTF-8 without a byte-order mark";
  } else {
    // What is left, such as an empty file, pure ASCII or bytes that do not read as UTF-8, gets no
    // guess at its encoding.
    what = "the file has no UTF-16 LE byte-order mark";
  }
  return what + std::string(kFix);
}

std::string describe_unit(std::uint32_t unit, std::uint32_t next) {
  std::string out;
  if (unit >= 0xD800 && unit < 0xDC00 && next >= 0xDC00 && next < 0xE000) {
    // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    const std::uint32_t cp = 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00);
    out = "'";
    append_utf8(out, cp);
    // A pair reaches from U+10000 to U+10FFFF, so five digits do up to U+FFFFF and six are needed
    // above it.
    out += "' U+" + hex_digits(cp, cp > 0xFFFFF ? 6 : 5) + " (UTF-16 units " + hex4(unit) + " " +
           hex4(next) + ")";
    return out;
  }
  // Has to return before append_utf8 below, which would write malformed UTF-8 for half a pair.
  // With the default next of 0, a high surrogate ends here too.
  if (unit >= 0xD800 && unit < 0xE000) return "U+" + hex4(unit) + " (a lone surrogate)";
  const std::string_view name = name_of(unit);
  if (!name.empty()) return "U+" + hex4(unit) + " " + std::string(name);
  out = "'";
  append_utf8(out, unit);
  out += "' U+" + hex4(unit);
  return out;
}

std::string hex4(std::uint32_t value) {
  return hex_digits(value, 4);
}

std::string hex8(std::uint32_t value) {
  return hex_digits(value, 8);
}

std::string hex_offset(std::uint64_t offset) {
  std::string digits;
  // The body runs before the test, so that offset 0 still gets a digit, "0x0". Digits come out
  // lowest first and go in at the front: 0x1A2 grows as 2, A2, 1A2.
  do {
    digits.insert(digits.begin(), upper_hex_digit(static_cast<unsigned>(offset & 0xF)));
    offset >>= 4;
  } while (offset != 0);
  return "0x" + digits;
}

}  // namespace kalvo::text_hints
