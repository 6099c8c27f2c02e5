#include "convert/lookups.hpp"

#include <algorithm>
#include <cassert>
#include <new>

#include "base/table_memory.hpp"
#include "convert/vector_loops.hpp"
#include "formats/message_format.hpp"
#include "formats/po_format.hpp"
#include "formats/script_format.hpp"
#include "tables/font_table.hpp"

namespace kalvo {
namespace {

namespace mf = message_file;
namespace po = po_file;
namespace st = script_text;

// The tables of one Lookups, in one block: two 64K-entry tables, then the
// code texts.
struct Storage {
  std::int32_t bytes_to_text[CharacterMaps::kSize];
  std::int32_t text_to_bytes[CharacterMaps::kSize];
  std::int32_t text_to_body_bytes[CharacterMaps::kSize];
  CodeText code_texts[mf::kCodeSlots];
  CodeText po_texts[mf::kCodeSlots];
};

// The table entry of the code whose bytes (first byte low) are bytes, as
// form writes it; nothing for the end byte, nor in a msgid for a code that waits.
template <CodeForm form>
CodeText code_text(std::uint32_t bytes, std::int32_t text, const std::int32_t* text_to_bytes) {
  CodeText entry{};
  std::uint8_t* const begin = entry.bytes;
  const bool waits =
      text == entry_of(WriteAs::kEnd) || (form == CodeForm::kMsgid && po_text_waits(text));
  std::uint8_t* const end =
      waits ? begin
            : put_code_text<form>(begin, static_cast<mf::CodeBytes>(bytes), text, text_to_bytes);
  entry.bytes[CodeText::kLength] = static_cast<std::uint8_t>(end - begin);
  return entry;
}

// The longest range of one-byte codes whose texts are one unit each, the
// code plus one same delta, for the script loop's widening.
vector_loops::SingleUnits single_units_of(std::span<const CodeText> code_texts) {
  vector_loops::SingleUnits best;
  unsigned start = 0;
  std::uint16_t delta = 0;
  bool in_run = false;
  for (unsigned byte = 0; byte < mf::kEndByte; ++byte) {
    const CodeText& text = code_texts[byte];
    const auto unit = static_cast<std::uint16_t>(text.bytes[0] | text.bytes[1] << 8);
    const bool single =
        !mf::is_lead_byte(static_cast<std::uint8_t>(byte)) && text.bytes[CodeText::kLength] == 2;
    const auto this_delta = static_cast<std::uint16_t>(unit - byte);
    if (!single) {
      in_run = false;
      continue;
    }
    if (!in_run || this_delta != delta) {
      start = byte;
      delta = this_delta;
      in_run = true;
    }
    if (byte - start > best.span)
      best = {static_cast<std::uint8_t>(start), static_cast<std::uint8_t>(byte - start), delta};
  }
  return best;
}

}  // namespace

Lookups derive_lookups(const CharacterMaps& maps) {
  Lookups lookups;
  derive_lookups(maps, lookups);
  return lookups;
}

void derive_lookups(const CharacterMaps& maps, Lookups& lookups) {
  constexpr std::size_t kSize = CharacterMaps::kSize;
  // A new block is left uninitialized, as every entry is written below. Of
  // a block used before, bytes_to_text differs from kWriteHex only where a
  // code lies: only those entries are set back.
  const bool reused = lookups.storage.use_count() == 1;
  std::shared_ptr<Storage> storage =
      reused ? std::const_pointer_cast<Storage>(
                   std::static_pointer_cast<const Storage>(lookups.storage))
             : std::shared_ptr<Storage>(new (allocate_table(sizeof(Storage))) Storage,
                                        [](Storage* block) { free_table(block, sizeof(Storage)); });
  std::int32_t* const bytes_to_text = storage->bytes_to_text;
  if (reused) {
    for (std::size_t slot = 0; slot < kFontSlots; ++slot)
      bytes_to_text[mf::bytes_of_code(static_cast<std::int32_t>(slot_code(slot)))] =
          entry_of(WriteAs::kHex);
    bytes_to_text[mf::bytes_of_code(mf::kNewLineCode)] = entry_of(WriteAs::kHex);
    bytes_to_text[mf::kEndByte] = entry_of(WriteAs::kHex);
  } else {
    std::fill(bytes_to_text, bytes_to_text + kSize, entry_of(WriteAs::kHex));
  }
  for (std::size_t slot = 0; slot < kFontSlots; ++slot) {
    const std::uint32_t code = slot_code(slot);
    const std::int32_t font_char = maps.code_to_char[code];
    // One-byte codes 0xFA to 0xFF are never read: their index belongs to the
    // two-byte codes 0xFA00 to 0xFE00 and to the end byte.
    if (font_char == CharacterMaps::kNoCharacter || !mf::has_byte_form(code)) continue;
    const std::int32_t text = maps.font_to_text[static_cast<std::size_t>(font_char)];
    bytes_to_text[mf::bytes_of_code(static_cast<std::int32_t>(code))] =
        text == st::kOpenBrace ? entry_of(WriteAs::kBrace) : text;
  }
  bytes_to_text[mf::bytes_of_code(mf::kNewLineCode)] = entry_of(WriteAs::kLineBreak);
  bytes_to_text[mf::kEndByte] = entry_of(WriteAs::kEnd);

  // Most units have no character: 16 at a time are tested for one at once.
  std::int32_t* const text_to_bytes = storage->text_to_bytes;
  constexpr std::size_t kChunk = 16;
  const std::int32_t* const text_to_font = maps.text_to_font.data();
  for (std::size_t first = 0; first < kSize; first += kChunk) {
    static_assert(CharacterMaps::kNoCode == -1, "the test below needs all bits set");
    std::int32_t all = CharacterMaps::kNoCode;
    for (std::size_t u = first; u < first + kChunk; ++u)
      all &= text_to_font[u];
    if (all == CharacterMaps::kNoCode) {
      std::fill(text_to_bytes + first, text_to_bytes + first + kChunk,
                entry_of(BodyStop::kNotInTable));
      continue;
    }
    for (std::size_t u = first; u < first + kChunk; ++u) {
      const std::int32_t code = maps.code_of_text(static_cast<std::uint32_t>(u));
      text_to_bytes[u] = code < 0 ? code : mf::pack_code_bytes(static_cast<std::uint32_t>(code));
    }
  }
  text_to_bytes[st::kOpenBrace] = entry_of(BodyStop::kBrace);
  text_to_bytes[st::kCarriageReturn] = entry_of(BodyStop::kCarriageReturn);
  std::int32_t* const text_to_body_bytes = storage->text_to_body_bytes;
  std::copy(text_to_bytes, text_to_bytes + kSize, text_to_body_bytes);
  text_to_body_bytes[st::kCarriageReturn] = mf::pack_code_bytes(mf::kNewLineCode);
  text_to_body_bytes[st::kLineFeed] = 0;  // no bytes

  // Slots 0xFA to 0xFF hold no one-byte code: they write nothing.
  for (std::size_t slot = 0; slot < mf::kCodeSlots; ++slot) {
    const std::uint32_t bytes = mf::bytes_of_slot(slot);
    const std::int32_t text =
        slot >= mf::kFirstLeadByte && slot < 0x100 ? entry_of(WriteAs::kEnd) : bytes_to_text[bytes];
    storage->code_texts[slot] = code_text<CodeForm::kScript>(bytes, text, text_to_bytes);
    storage->po_texts[slot] = code_text<CodeForm::kMsgid>(bytes, text, text_to_bytes);
    assert(storage->po_texts[slot].bytes[CodeText::kLength] <= vector_loops::kMsgidTextMax);
  }

  lookups.bytes_to_text = {bytes_to_text, kSize};
  lookups.text_to_bytes = {text_to_bytes, kSize};
  lookups.text_to_body_bytes = {text_to_body_bytes, kSize};
  lookups.brace_code = maps.code_of_text(st::kOpenBrace);
  lookups.code_texts = storage->code_texts;
  lookups.po_texts = storage->po_texts;
  lookups.single_units = single_units_of(lookups.code_texts);
  lookups.storage = std::move(storage);
}

std::uint32_t po_shown_code(std::uint32_t bytes, std::uint32_t unit,
                            const std::int32_t* text_to_bytes) {
  const std::int32_t packed = text_to_bytes[unit];
  return packed < 0 ? static_cast<std::uint32_t>(mf::code_of_bytes(bytes))
                    : mf::code_of_packed(packed);
}

Kernel fastest_kernel(bool processor_has_avx2) {
  return processor_has_avx2 && vector_loops::have_avx2() ? Kernel::kAvx2 : Kernel::kPortable;
}

ScriptAvx512 fastest_script_avx512(Kernel kernel, bool processor_has_avx512) {
  return kernel == Kernel::kAvx2 && processor_has_avx512 && vector_loops::have_avx512()
             ? ScriptAvx512::kWherePays
             : ScriptAvx512::kNever;
}

}  // namespace kalvo
