// The vector loops of the conversions, one file per instruction set, each
// function built for its instructions alone and run only where the processor
// has them. Each takes over from its portable loop where input and output
// room allow and hands back at the start of a code, so that the portable
// loop goes on exactly as if it had done the work itself.
//
// Script text to message file has none: on the processors measured (AVX2
// ones, and one with AVX-512), every vector form was slower than the portable
// loop: a vector scan for '{' and CR with branch-free lookups of 16 units;
// gathering the lookups 8 or 16 at a time and packing the bytes by shuffles
// or by a compress. Runs between line breaks and codes are short (4 units at
// the median), a gather costs more than the loads it replaces, and where the
// next run starts then waits for the vector work, while the portable loop's
// predicted branches let the processor run ahead. The work per unit is a
// load, a lookup and a store on every path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "convert/code_text.hpp"
#include "convert/po_entry.hpp"
#include "formats/po_format.hpp"
#include "formats/script_format.hpp"

namespace kalvo::vector_loops {

// Whether this build has the AVX2 loops (only for x86-64, and not when
// KALVO_PORTABLE_ONLY is set), and the AVX-512 form of the script text loop.
bool have_avx2();
bool have_avx512();

// ---- Message file to script text.

// Bytes of input read past a block's start, and output written past the
// position at a block's start, at most.
inline constexpr std::size_t kMsgBlockInput = 33;
inline constexpr std::size_t kMsgBlockOutput = 32 * 12 + 16;

inline constexpr std::size_t kMsgidTextMax = 8;

// The longest range of one-byte codes first to first + span whose texts are
// each the one unit byte + delta (span 0: none worth widening).
struct SingleUnits {
  std::uint8_t first = 0;
  std::uint8_t span = 0;
  std::uint16_t delta = 0;
};

struct MessageRun {
  std::span<const std::uint8_t> file;
  std::uint64_t text_area;  // of the file's index
  std::uint32_t entry;      // the message p is in
  std::uint32_t count;      // of index entries
  SingleUnits singles;      // written 16 bytes at once where a half block holds only them
};

struct ScriptStep {
  const std::uint8_t* p;  // at the start of a code, or after the end byte
  std::uint8_t* at;       // after the text written
  bool ended;             // the end byte of message entry was taken, its END MARK not written
  std::uint32_t entry;    // the message p is in, or whose end byte was taken
};

// Output room the seam between two messages takes: the END MARK, the blank
// line and the ID line (42 bytes), and what its stores write past them.
inline constexpr std::size_t kMsgSeamOutput = 52;
static_assert(kMsgSeamOutput >= 2 * (script_text::kEndMarkUnits + script_text::kEntryHeadUnits));

// Writes the texts of the codes of the back-to-back messages of a whole
// message file from p, which starts a code, for its script text, 32 bytes at
// a time while p + kMsgBlockInput <= input_end and at + kMsgBlockOutput <=
// output_end: where a message ends and the next index entry's message
// starts right after its end byte, the END MARK, the blank line and the next
// ID line are written here too and the loop goes on.
ScriptStep write_script_avx2(const std::uint8_t* p, const std::uint8_t* input_end, std::uint8_t* at,
                             const std::uint8_t* output_end, const CodeText* code_texts,
                             const MessageRun& run);

// The same with AVX-512 (BW, VL, VBMI, VBMI2), which writes the one-unit
// codes of 32 bytes with one store: their units come from a few groups of 64
// code slots held in registers (unit_groups), and every other code (HEX codes,
// line breaks, "{{", codes of the other groups) is written from its text entry
// between those units. Output room it needs past a block's start:
inline constexpr std::size_t kMsgBlockOutputAvx512 = 32 * 12 + 64;

// The groups of 64 code slots (slot / 64) whose units the AVX-512 loop looks
// up in registers: units[k] holds the unit of each slot of group[k] whose
// text is one unit, and none elsewhere; none is a unit no such slot has.
// A group of kNoGroup is not used.
inline constexpr std::size_t kUnitGroups = 11;
inline constexpr std::uint16_t kNoGroup = 0xFF;
struct UnitGroups {
  alignas(64) std::uint16_t units[kUnitGroups][64];
  std::uint16_t group[kUnitGroups];
  std::uint16_t none;
};

ScriptStep write_script_avx512(const std::uint8_t* p, const std::uint8_t* input_end,
                               std::uint8_t* at, const std::uint8_t* output_end,
                               const CodeText* code_texts, const MessageRun& run,
                               const UnitGroups& unit_groups);

// ---- The msgid of a PO catalog.

// A code's msgid text as the msgid loop stores it, by code slot: its bytes
// (at most kMsgidWordText) in the low bytes of a word and how many in the top
// byte, so that each code is one load, one store of 8 bytes and a shift. The
// end byte's text is one zero byte, which ends each msgid the loop writes (no
// msgid text holds a zero byte), and slot kSilentSlot, which no code takes,
// writes nothing: the loop gives it to the positions that start no code.
inline constexpr std::size_t kMsgidWordText = 7;
inline constexpr std::uint16_t kSilentSlot = 0xFA;
constexpr std::uint64_t msgid_word(const std::uint8_t* text, std::size_t length) {
  std::uint64_t word = std::uint64_t{length} << 56;
  for (std::size_t k = 0; k < length; ++k)
    word |= std::uint64_t{text[k]} << 8 * k;
  return word;
}

// The msgid texts of back-to-back messages, one after the other, each
// followed by a zero byte, from the msgid words of their codes: where a
// message ends and the next index entry's message starts right after its end
// byte, the loop goes on with it, up to most messages.
struct MsgidsStep {
  const std::uint8_t* p;  // at the start of a code, or after the end byte
  std::uint8_t* at;       // after the text written, and the zero byte where ended
  bool ended;             // the end byte of message entry was taken
  std::uint32_t entry;    // the message p is in, or whose end byte was taken
};
MsgidsStep write_msgids_avx2(const std::uint8_t* p, const std::uint8_t* input_end, std::uint8_t* at,
                             const std::uint8_t* output_end, const std::uint64_t* msgid_words,
                             const MessageRun& run, std::uint32_t most);

inline constexpr std::size_t kMarkBlock = 32;

// The LF bytes of blocks blocks of text (read that far; at most
// kMostMarkBlocks), and bit k of braces[b] set where byte kMarkBlock * b + k
// of text is '{'; and whether there is any.
inline constexpr std::size_t kMostMarkBlocks = 255;
struct MsgidMarks {
  std::uint32_t line_feeds;
  bool braces;
};
MsgidMarks msgid_shape_avx2(const std::uint8_t* text, std::size_t blocks, std::uint32_t* braces);

// Writes at at the entry whose msgid text is the length bytes at text (read
// kShortMsgid bytes far), or where length is kToZeroByte, the bytes up to the
// first zero byte, from one reading of the text: where it is at most
// kShortMsgid bytes long and shows no "{{" and at most kShortCodes HEX codes.
// Gives the end of the entry, or none for any other text (then at is left to
// the general writer), and the text's length where known or found. The
// other EntryFields are given; at has room for lines.room(kShortCodes) +
// kShortMsgid bytes.
inline constexpr std::size_t kShortMsgid = 6 * kMarkBlock;
inline constexpr std::size_t kShortCodes = 4;
inline constexpr std::size_t kToZeroByte = ~std::size_t{0};
struct ShortEntry {
  std::uint8_t* end;
  std::size_t length;  // kToZeroByte where not found
};
ShortEntry put_short_entry_avx2(const std::uint8_t* text, std::size_t length, std::uint8_t* at,
                                EntryLines& lines, std::uint32_t place, std::uint32_t id,
                                std::uint32_t occurrence);

// The entries of index entries first to last (not included) of file, whose
// msgid texts lie one after the other from text, each ended by a zero byte,
// as put_short_entry_avx2 writes each, up to the first it does not write;
// occurrences: of each entry's ID, or none where every ID is the first. at
// has room for that many entries. Gives how far it read the texts (their
// zero bytes included), the position and the entry where it stopped.
struct ShortEntries {
  std::size_t taken;
  std::uint8_t* at;
  std::uint32_t entry;
};
ShortEntries put_short_entries_avx2(const std::uint8_t* text, std::uint8_t* at, EntryLines& lines,
                                    std::span<const std::uint8_t> file, std::uint32_t first,
                                    std::uint32_t last, const std::uint32_t* occurrences);

// ---- PO catalog strings.

// What po_file::scan_plain gives, 32 bytes at a time.
const std::uint8_t* scan_po_plain_avx2(const std::uint8_t* p, const std::uint8_t* end);

// Whether the size bytes from p are well-formed UTF-8 (false where the build
// has no AVX2 loops).
bool utf8_well_formed_avx2(const std::uint8_t* p, std::size_t size);

// What po_file::scan_plain gives from p, the start of a character, to end,
// where every byte from p to end is known to be well-formed UTF-8: only the
// stops and escapes are looked for, 32 bytes at a time.
const std::uint8_t* scan_po_checked_avx2(const std::uint8_t* p, const std::uint8_t* end);

// The same over a msgid's lines (po_file::LinesScan): where a closing quote
// is followed by a line feed and a quote, the string after it is scanned too.
po_file::ScannedLines scan_po_lines_checked_avx2(const std::uint8_t* p, const std::uint8_t* end,
                                                 const std::uint8_t** starts, std::size_t most);

// ---- The check's reading of an original message file.

inline constexpr std::size_t kCodeBlock = 64;

// For blocks blocks of kCodeBlock bytes from p: bit k of leads[b] set where
// byte kCodeBlock * b + k is a lead byte, and of from[b] where it is first
// or above. Gives the number of blocks done (all, or none where the build
// has no AVX2 loops).
std::size_t code_byte_masks_avx2(const std::uint8_t* p, std::size_t blocks, unsigned first,
                                 std::uint64_t* leads, std::uint64_t* from);

}  // namespace kalvo::vector_loops
