// Builders for the small in-memory fixtures the unit tests share.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "base/byte_buffer.hpp"
#include "base/failure.hpp"
#include "base/processor.hpp"
#include "convert/lookups.hpp"
#include "tables/character_maps.hpp"

namespace kalvo::testing {

using Bytes = ByteBuffer;

// UTF-16LE bytes of text, without a mark unless text has one.
inline Bytes utf16(std::u16string_view text) {
  Bytes bytes;
  for (const char16_t unit : text) {
    bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
  }
  return bytes;
}

// A script text or table: the mark, then text.
inline Bytes unicode_file(std::u16string_view text) {
  Bytes bytes = {0xFF, 0xFE};
  const Bytes rest = utf16(text);
  bytes.insert(bytes.end(), rest.begin(), rest.end());
  return bytes;
}

inline Bytes bytes(std::initializer_list<int> values) {
  Bytes result;
  for (const int v : values)
    result.push_back(static_cast<std::uint8_t>(v));
  return result;
}

// A font file of 1,280 slots, all 0xFFFF unless set.
struct FontBuilder {
  std::vector<std::uint16_t> slots = std::vector<std::uint16_t>(1280, 0xFFFF);
  FontBuilder& set(std::size_t slot, std::uint16_t ch) {
    slots[slot] = ch;
    return *this;
  }
  // ASCII 0x20-0x7E in the slots of the same number.
  FontBuilder& ascii() {
    for (std::uint16_t ch = 0x20; ch < 0x7F; ++ch)
      slots[ch] = ch;
    return *this;
  }
  Bytes file() const {
    Bytes bytes;
    for (const std::uint16_t v : slots) {
      bytes.push_back(static_cast<std::uint8_t>(v & 0xFF));
      bytes.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    return bytes;
  }
};

// The four maps from a font and a table (mark only by default).
CharacterMaps make_maps(const FontBuilder& font, std::u16string_view table = u"");

// The conversions' lookups of the same, with the loops a run would choose
// (KALVO_PORTABLE forces the portable ones, so that the tests cover both).
inline Lookups make_lookups(const FontBuilder& font, std::u16string_view table = u"") {
  Lookups lookups = derive_lookups(make_maps(font, table));
  lookups.kernel = fastest_kernel(processor_has_avx2() && !portable_loops_forced());
  return lookups;
}

// The console text of the Failure that action throws; fails the test if none.
inline std::string failure_of(const std::function<void()>& action) {
  try {
    action();
  } catch (const Failure& failure) {
    return failure.console_text();
  }
  ADD_FAILURE() << "no failure";
  return {};
}

// A fresh empty folder under the system's temporary folder, removed at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string path(std::string_view name) const { return root_ + "/" + std::string(name); }
  void write(std::string_view name, const Bytes& data) const;
  Bytes read(std::string_view name) const;
  std::vector<std::string> names() const;

 private:
  std::string root_;
};

}  // namespace kalvo::testing
