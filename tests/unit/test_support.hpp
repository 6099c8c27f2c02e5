// Builders for the small in-memory fixtures the unit tests share.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/byte_buffer.hpp"
#include "base/failure.hpp"
#include "base/fault.hpp"
#include "base/processor.hpp"
#include "convert/lookups.hpp"
#include "tables/character_maps.hpp"

namespace kalvo {

// A list the tool fills (in huge pages, uninitialized) equals a list a test
// writes out when it holds the same values; found by argument lookup.
template <class T>
bool operator==(const LargeList<T>& filled, const std::vector<T>& expected) {
  return std::equal(filled.begin(), filled.end(), expected.begin(), expected.end());
}

}  // namespace kalvo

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

// The bytes of a narrow string, as a file holds them.
inline Bytes text_bytes(std::string_view text) {
  Bytes out;
  for (const char ch : text)
    out.push_back(static_cast<std::uint8_t>(ch));
  return out;
}

// A message file as the tests lay it out: the index end, an entry (ID, text
// offset) per message in index order, the reserved word, then the text area.
// Entries may share, reorder or leave the text; the text may end cut short.
class MessageFileBuilder {
 public:
  // A message whose codes (with their end byte, or without it for one cut
  // short) follow the text so far.
  MessageFileBuilder& message(std::uint32_t id, const Bytes& codes) {
    entry(id, static_cast<std::uint32_t>(text_.size()));
    return text(codes);
  }
  // An entry at any offset of the text area, or past it.
  MessageFileBuilder& entry(std::uint32_t id, std::uint32_t offset) {
    index_.push_back({id, offset});
    return *this;
  }
  // Bytes added to the text area without an entry of their own.
  MessageFileBuilder& text(const Bytes& codes) {
    text_.insert(text_.end(), codes.begin(), codes.end());
    return *this;
  }
  // Zero bytes up to a whole number of 4-byte words.
  MessageFileBuilder& pad_to_word() {
    while (text_.size() % 4 != 0)
      text_.push_back(0);
    return *this;
  }
  Bytes file() const {
    Bytes out;
    const auto u32 = [&out](std::uint32_t v) {
      for (int k = 0; k < 4; ++k)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
    };
    u32(static_cast<std::uint32_t>(4 + 8 * index_.size()));
    for (const auto& [id, offset] : index_) {
      u32(id);
      u32(offset);
    }
    u32(0);
    out.insert(out.end(), text_.begin(), text_.end());
    return out;
  }

 private:
  std::vector<std::pair<std::uint32_t, std::uint32_t>> index_;
  Bytes text_;
};

// A message file of the given entries (ID, text offset) over the given text area.
inline Bytes message_file(std::initializer_list<std::pair<std::uint32_t, std::uint32_t>> entries,
                          const Bytes& text) {
  MessageFileBuilder builder;
  for (const auto& [id, offset] : entries)
    builder.entry(id, offset);
  return builder.text(text).file();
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
  lookups.script_avx512 = fastest_script_avx512(lookups.kernel, processor_has_avx512());
  return lookups;
}

// ASCII identity, 'あ' in block FA's first slot (code FA00), 'é' through the table.
inline const Lookups& demo_maps() {
  static const Lookups maps =
      make_lookups(FontBuilder().ascii().set(256, u'あ').set(0x80, 0x0080), u"0080=00E9\r\n");
  return maps;
}

// Keeps every fault as "LINE:COLUMN severity message".
class Keeper final : public FaultSink {
 public:
  std::vector<std::string> faults;
  void take(Fault fault) override {
    std::string_view message = fault.message;
    if (message.ends_with('\n')) message.remove_suffix(1);
    const char* severity = fault.severity == Fault::Severity::kError     ? "error"
                           : fault.severity == Fault::Severity::kWarning ? "warning"
                                                                         : "note";
    faults.push_back(std::to_string(fault.line) + ":" + std::to_string(fault.column) + " " +
                     severity + " " + std::string(message));
  }
};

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
