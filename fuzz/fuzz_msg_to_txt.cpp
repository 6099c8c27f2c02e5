// Arbitrary bytes as a message file, converted to script text. The result
// must equal that of a plain reference converter that decodes one code at a
// time through the four maps, so that the fast paths are checked too; fonts
// with and without empty slots are used in turn.
#include <string>

#include "convert/msg_to_txt.hpp"
#include "formats/message_format.hpp"
#include "formats/script_format.hpp"
#include "fuzz_support.hpp"

namespace {

using namespace kalvo;

// Slots of the distinct font, but every third one empty.
const fuzzing::Tables& sparse_maps() {
  // Built on the first call and kept for later inputs.
  static const fuzzing::Tables tables = [] {
    std::vector<std::uint8_t> font = fuzzing::distinct_font();
    for (std::size_t slot = 0; slot < kFontSlots; slot += 3)
      font[2 * slot] = font[2 * slot + 1] = 0xFF;
    // UTF-16LE text with its mark and the entry 4100=007B, which shows font character 4100 as '{'
    // and so leads to the doubled brace in reference.
    const std::vector<std::uint8_t> table = {0xFF, 0xFE, '4', 0, '1', 0, '0', 0, '0',  0, '=', 0,
                                             '0',  0,    '0', 0, '7', 0, 'B', 0, '\r', 0};
    return fuzzing::tables_from(font, table);
  }();
  return tables;
}

void unit(std::string& out, std::uint32_t u) {
  out += static_cast<char>(u & 0xFF);
  out += static_cast<char>(u >> 8);
}

// Writes the digits at a fixed width between two marks: 0x1F with 4 digits and braces gives
// {001F}.
void hex_piece(std::string& out, char open, std::uint32_t value, int digits, char close) {
  unit(out, static_cast<std::uint8_t>(open));
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
    unit(out, static_cast<std::uint8_t>("0123456789ABCDEF"[value >> shift & 0xF]));
  unit(out, static_cast<std::uint8_t>(close));
}

// Builds the whole script text unit by unit, low byte first, using the maps and not the lookups
// the conversion is given. Faults in the index or the codes, and too much output, leave it as a
// Failure.
std::string reference(std::span<const std::uint8_t> msg, const CharacterMaps& maps) {
  namespace mf = message_file;
  const mf::Index index = mf::read_index(msg);
  std::string out;
  unit(out, 0xFEFF);
  hex_piece(out, ':', index.count, 8, ':');
  unit(out, '\r');
  unit(out, '\n');
  for (std::uint32_t i = 0; i < index.count; ++i) {
    const mf::IndexEntry entry = mf::index_entry(msg, i);
    std::size_t pos = mf::message_start(msg, index, entry);
    unit(out, '\r');
    unit(out, '\n');
    hex_piece(out, '[', entry.id, 8, ']');
    unit(out, '\r');
    unit(out, '\n');
    for (;;) {
      const mf::Decoded step = mf::decode_code(msg, pos);
      // The end is tested while the code is still signed, before it is cast and used as an index.
      if (step.code == mf::Decoded::kEnd) break;
      pos = step.next;
      const auto code = static_cast<std::uint32_t>(step.code);
      // Comes before the map lookup, so this code is a line break whatever its slot holds.
      if (code == mf::kNewLineCode) {
        unit(out, '\r');
        unit(out, '\n');
      } else if (maps.code_to_char[code] == 0xFFFF) {
        hex_piece(out, '{', code, 4, '}');
      } else {
        const auto text = static_cast<std::uint32_t>(
            maps.font_to_text[static_cast<std::size_t>(maps.code_to_char[code])]);
        unit(out, text);
        // A single '{' opens a HEX code or the END MARK in a script, so the character itself is
        // written twice.
        if (text == '{') unit(out, text);
      }
    }
    for (const char ch : std::string_view("{end}\r\n"))
      unit(out, static_cast<std::uint8_t>(ch));
    // Output only grows, so stopping early cannot refuse a result that would fit; it keeps a huge
    // input from filling memory. The exact limit is tested after the loop.
    if (out.size() > mf::kMaxWrittenSize + 64) fail("Output file too big");
  }
  if (out.size() > mf::kMaxWrittenSize) fail("Output file too big");
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The low bit of the last byte picks the font. The size test comes first because empty input has
  // no last byte.
  const fuzzing::Tables& tables =
      size > 0 && data[size - 1] & 1 ? sparse_maps() : fuzzing::shuffled_maps();
  ByteBuffer txt;
  std::string expected_failure;
  const bool converted = fuzzing::completes([&] {
    txt = convert_msg_to_txt({data, size}, tables.lookups);
  });
  std::string expected;
  try {
    expected = reference({data, size}, tables.maps);
  } catch (const Failure& failure) {
    expected_failure = failure.console_text();
  }
  // expected_failure stays empty unless the reference failed, so the first test catches one side
  // failing alone. When both fail, their messages are not compared.
  if (converted != expected_failure.empty() ||
      (converted && std::string(txt.begin(), txt.end()) != expected)) {
    std::fputs("the conversion differs from the reference\n", stderr);
    std::abort();
  }
  return 0;
}
