// The combined lookups that join the character maps with the two file
// formats, derived once per run, so that each conversion does one lookup per
// message code or text unit.
#pragma once

#include <cassert>
#include <cstdint>
#include <memory>
#include <span>

#include "convert/code_text.hpp"
#include "convert/vector_loops.hpp"
#include "formats/message_format.hpp"
#include "formats/po_format.hpp"
#include "formats/script_format.hpp"
#include "tables/character_maps.hpp"

namespace kalvo {

// Which loops the conversions run: the portable loops are the definition and
// run everywhere; the vector loops give the same bytes, messages and line
// numbers where the processor has their instructions.
enum class Kernel : std::uint8_t { kPortable, kAvx2 };

// Where the loops are the AVX2 ones, when message file to script text runs
// its AVX-512 loop instead: never, where a sample of the file shows that it
// pays (as a run chooses), or always (for comparing it with the portable
// loop on any input).
enum class ScriptAvx512 : std::uint8_t { kNever, kWherePays, kAlways };

// What bytes_to_text holds for a code that is not written as one text unit
// (a unit is 0 to 0xFFFF): every entry below zero is one of these.
enum class WriteAs : std::int32_t {
  kHex = -1,        // "{XXXX}"
  kLineBreak = -2,  // the new-line code
  kBrace = -3,      // '{', written doubled
  kEnd = -4,        // the end byte
};

// What text_to_bytes holds for a unit that is no character's bytes (packed
// bytes are 0 or above): every entry below zero is one of these.
enum class BodyStop : std::int32_t {
  kNotInTable = CharacterMaps::kNotInTable,
  kNotInFont = CharacterMaps::kNotInFont,
  kBrace = -3,           // '{' opens an escape
  kCarriageReturn = -4,  // a line break, or a CR alone
};

// A table entry's value.
constexpr std::int32_t entry_of(WriteAs as) {
  return static_cast<std::int32_t>(as);
}
constexpr std::int32_t entry_of(BodyStop stop) {
  return static_cast<std::int32_t>(stop);
}

struct Lookups {
  // A message code, indexed by its bytes as they lie in the file with the
  // first byte low (message_file::bytes_of_code), to the text unit the
  // script shows for it (0 to 0xFFFF), or how else it is written; entry
  // 0x00FF, the end byte, stands for the end of the message.
  // (The names below are WriteAs's, as entries.)
  static constexpr std::int32_t kWriteHex = entry_of(WriteAs::kHex);
  static constexpr std::int32_t kWriteLineBreak = entry_of(WriteAs::kLineBreak);
  static constexpr std::int32_t kWriteBrace = entry_of(WriteAs::kBrace);
  static constexpr std::int32_t kWriteEnd = entry_of(WriteAs::kEnd);
  std::span<const std::int32_t> bytes_to_text;

  // Script text unit to the message bytes of its character, packed by
  // message_file::pack_code_bytes, or what stops a run of plain characters.
  // (The names below are BodyStop's, as entries.)
  static constexpr std::int32_t kNotInTable = entry_of(BodyStop::kNotInTable);
  static constexpr std::int32_t kNotInFont = entry_of(BodyStop::kNotInFont);
  static constexpr std::int32_t kBodyBrace = entry_of(BodyStop::kBrace);
  static constexpr std::int32_t kBodyCarriageReturn = entry_of(BodyStop::kCarriageReturn);
  std::span<const std::int32_t> text_to_bytes;

  // The same for the bodies of a script whose every CR is followed by LF and
  // every LF follows a CR (script_text::line_ends_paired): CR gives the line
  // break's bytes and LF none, so that line breaks do not stop a run.
  std::span<const std::int32_t> text_to_body_bytes;

  // The message code of the character '{' (written "{{" in a body), or
  // kNotInTable / kNotInFont.
  std::int32_t brace_code = kNotInTable;

  // The written text of every code, indexed by message_file::code_slot.
  std::span<const CodeText> code_texts;
  // The same for a msgid of a PO catalog: the text of a code that does not
  // wait (po_text_waits), and nothing for one that does and for the end byte.
  std::span<const CodeText> po_texts;
  // The longest range of one-byte codes of code_texts written as the code
  // plus one same delta, each as one unit: found once here, not per file.
  vector_loops::SingleUnits single_units;

  // The loops to run, chosen once per run by the caller.
  Kernel kernel = Kernel::kPortable;
  // Where kernel is kAvx2: when message file to script text runs its AVX-512
  // loop instead (fastest_script_avx512), chosen with kernel.
  ScriptAvx512 script_avx512 = ScriptAvx512::kNever;

  // The one allocation the tables above live in, shared by copies.
  std::shared_ptr<const void> storage;
};

// The lookups of four final maps, for the portable loops. Only the font's
// slots give a code a character (as build_font_maps does).
Lookups derive_lookups(const CharacterMaps& maps);

// The same into lookups, reusing its tables' allocation where no copy shares
// it; the kernel is kept.
void derive_lookups(const CharacterMaps& maps, Lookups& lookups);

// Whether a code's text in a msgid depends on the next code's (a CR, which
// with a LF is a line break, and a high surrogate), given what bytes_to_text
// holds for it.
constexpr bool po_text_waits(std::int32_t text) {
  return text == 0x0D || (text >= 0xD800 && text <= 0xDBFF);
}

// The HEX code that shows, in a msgid, a character a string cannot hold: the
// code the script text would write it back with (text_to_bytes of unit), so
// that both roads lead to the same message file; where the maps give it
// none, the script's road fails, and the code's own (bytes, first byte low)
// is shown.
std::uint32_t po_shown_code(std::uint32_t bytes, std::uint32_t unit,
                            const std::int32_t* text_to_bytes);

// The forms a message code is written in: a script text's UTF-16LE units,
// or a msgid's UTF-8.
enum class CodeForm : std::uint8_t { kScript, kMsgid };

// Writes the code whose bytes (first byte low) are bytes, given what
// bytes_to_text holds for it (text), in form: a unit as itself ('{', which
// opens every escape, doubled), the line break, a code without a character
// as its HEX code; text is not the end byte's kWriteEnd. A msgid shows a unit that a
// string cannot hold by the HEX code of po_shown_code, so that a CR or a
// high surrogate that waits for a next code which does not pair with it
// comes out as it would alone. At most 12 bytes.
template <CodeForm form>
std::uint8_t* put_code_text(std::uint8_t* at, message_file::CodeBytes code_bytes, std::int32_t text,
                            const std::int32_t* text_to_bytes) {
  namespace mf = message_file;
  namespace st = script_text;
  namespace po = po_file;
  const std::uint32_t bytes = mf::value(code_bytes);
  assert(text >= 0 || text == entry_of(WriteAs::kBrace) || text == entry_of(WriteAs::kLineBreak) ||
         text == entry_of(WriteAs::kHex));
  if constexpr (form == CodeForm::kScript) {
    static_cast<void>(text_to_bytes);
    if (text >= 0) return st::put_unit(at, static_cast<std::uint32_t>(text));
    switch (static_cast<WriteAs>(text)) {
      case WriteAs::kBrace:
        return st::put_unit(st::put_unit(at, st::kOpenBrace), st::kOpenBrace);
      case WriteAs::kLineBreak:
        return st::put_line_end(at);
      default:
        return st::put_hex_code(at, static_cast<std::uint32_t>(mf::code_of_bytes(bytes)));
    }
  } else {
    if (text >= 0) {
      const auto unit = static_cast<std::uint32_t>(text);
      return po::is_written_unit(unit)
                 ? po::put_unit(at, unit)
                 : po::put_hex_code(at, po_shown_code(bytes, unit, text_to_bytes));
    }
    switch (static_cast<WriteAs>(text)) {
      case WriteAs::kBrace:
        return po::put_unit(po::put_unit(at, st::kOpenBrace), st::kOpenBrace);
      case WriteAs::kLineBreak:
        return po::put_text(at, po::kLineBreak);
      default:
        return po::put_hex_code(at, static_cast<std::uint32_t>(mf::code_of_bytes(bytes)));
    }
  }
}

// The fastest loops of this build that the processor runs, given whether it
// has AVX2 (and BMI1 and BMI2).
Kernel fastest_kernel(bool processor_has_avx2);

// When message file to script text runs its AVX-512 loop (where it pays, or
// never), given the loops chosen and whether the processor has AVX-512 (F,
// BW, VL, VBMI, VBMI2).
ScriptAvx512 fastest_script_avx512(Kernel kernel, bool processor_has_avx512);

}  // namespace kalvo
