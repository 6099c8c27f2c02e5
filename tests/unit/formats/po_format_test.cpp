#include "formats/po_format.hpp"
#include "test_support.hpp"

namespace kalvo::testing {
namespace {

TEST(PoFormat, ContextIds) {
  const std::pair<std::u16string, std::optional<std::uint32_t>> cases[] = {
      {u"0000002A", 0x2A},           {u"deadBEEF", 0xDEADBEEF},        {u"0000002A#2", 0x2A},
      {u"0000002A#10", 0x2A},        {u"0000002", std::nullopt},       {u"0000002A#", std::nullopt},
      {u"0000002A#0", std::nullopt}, {u"0000002A#2x", std::nullopt},   {u"0000002A ", std::nullopt},
      {u"0000002G", std::nullopt},   {u"\uFF10000002A", std::nullopt},  // a full-width digit is no
                                                                        // digit here
  };
  for (const auto& [text, id] : cases) {
    const std::vector<std::uint16_t> units(text.begin(), text.end());
    EXPECT_EQ(po_file::context_id(units), id) << std::string(text.begin(), text.end());
  }
}

// The decoder of quoted strings takes whole characters at a time where it
// can; it must agree with a plain decoder, one byte at a time, on every mix
// of valid and broken sequences.
std::optional<std::vector<std::uint16_t>> plain_utf8(const std::string& bytes) {
  std::vector<std::uint16_t> units;
  for (std::size_t i = 0; i < bytes.size();) {
    const auto b = static_cast<std::uint8_t>(bytes[i]);
    const int need = b < 0x80                 ? 0
                     : b >= 0xC2 && b <= 0xDF ? 1
                     : b >= 0xE0 && b <= 0xEF ? 2
                     : b >= 0xF0 && b <= 0xF4 ? 3
                                              : -1;
    if (need < 0 || b == 0 || i + static_cast<std::size_t>(need) >= bytes.size() + (need == 0))
      return std::nullopt;
    std::uint32_t ch = need == 0 ? b : b & (0x3Fu >> need);
    for (int k = 1; k <= need; ++k) {
      const auto c = static_cast<std::uint8_t>(bytes[i + static_cast<std::size_t>(k)]);
      if ((c & 0xC0) != 0x80) return std::nullopt;
      ch = ch << 6 | (c & 0x3Fu);
    }
    const std::uint32_t least[] = {0, 0x80, 0x800, 0x10000};
    if (ch < least[need] || (ch >= 0xD800 && ch <= 0xDFFF) || ch > 0x10FFFF) return std::nullopt;
    if (ch >= 0x10000) {
      units.push_back(static_cast<std::uint16_t>(0xD800 + ((ch - 0x10000) >> 10)));
      units.push_back(static_cast<std::uint16_t>(0xDC00 + ((ch - 0x10000) & 0x3FF)));
    } else {
      units.push_back(static_cast<std::uint16_t>(ch));
    }
    i += static_cast<std::size_t>(need) + 1;
  }
  return units;
}

TEST(PoFormat, StringDecoderAgreesWithAPlainOne) {
  const char* const pieces[] = {"a",
                                "Hello, ",
                                "\xC3\xA9",
                                "\xE3\x81\x82",
                                "\xE0\xA4\x80",
                                "\xED\x9F\xBF",
                                "\xED\xA0\x80",
                                "\xE0\x80\x80",
                                "\xF0\x9F\x98\x80",
                                "\xC0\xAF",
                                "\x80",
                                "\xFF",
                                "\xE3\x81",
                                "\xC3",
                                "\xEF\xBF\xBF"};
  std::uint32_t seed = 2024;
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    seed = seed * 1103515245 + 12345;
    for (std::uint32_t n = (seed >> 16) % 12; n > 0; --n) {
      seed = seed * 1103515245 + 12345;
      const std::string_view piece = pieces[(seed >> 16) % std::size(pieces)];
      // The pieces are written with \x for this table; the string holds the bytes.
      for (std::size_t i = 0; i < piece.size(); ++i) {
        if (piece[i] == '\\' && piece[i + 1] == 'x') {
          text += static_cast<char>(std::stoi(std::string(piece.substr(i + 2, 2)), nullptr, 16));
          i += 3;
        } else {
          text += piece[i];
        }
      }
    }
    const Bytes po = text_bytes("msgctxt \"00000001\"\nmsgid \"" + text + "\"\nmsgstr \"\"\n");
    po_file::Reader reader(po);
    po_file::Entry entry;
    bool read = false;
    try {
      read = reader.next(entry);
    } catch (const Failure&) {
    }
    const auto expected = plain_utf8(text);
    ASSERT_EQ(read, expected.has_value()) << text;
    if (read) {
      const std::vector<std::uint16_t> units(entry.id.units.begin(), entry.id.units.end());
      ASSERT_EQ(units, *expected) << text;
    }
  }
}

// A message named again is found with the line that named it first, whether
// it came among entries of ascending IDs or after them, and an occurrence
// other than the first is a message of its own.
TEST(ContextLines, FindsEveryRepeatInOrderOrNot) {
  struct Named {
    std::uint32_t id;
    std::uint32_t occurrence;
    int first;  // the line of the entry named before, 0 for none
  };
  const std::vector<std::vector<Named>> cases = {
      {{1, 1, 0}, {2, 1, 0}, {5, 1, 0}, {5, 1, 3}},
      {{1, 1, 0}, {3, 1, 0}, {2, 1, 0}, {3, 1, 2}, {2, 1, 3}, {1, 1, 1}, {4, 1, 0}, {4, 1, 7}},
      {{2, 1, 0}, {2, 2, 0}, {2, 2, 2}, {2, 1, 1}, {1, 1, 0}},
      {{7, 2, 0}, {8, 1, 0}, {7, 2, 1}, {7, 1, 0}, {7, 1, 4}}};
  for (std::size_t c = 0; c < cases.size(); ++c) {
    po_file::ContextLines lines;
    lines.reserve(2);
    for (std::size_t k = 0; k < cases[c].size(); ++k) {
      const Named& named = cases[c][k];
      EXPECT_EQ(lines.repeat_of({named.id, named.occurrence}, static_cast<int>(k + 1)), named.first)
          << c << " " << k;
    }
  }
}

}  // namespace
}  // namespace kalvo::testing
