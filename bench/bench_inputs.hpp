// Large realistic inputs for the benchmarks, made in memory from a fixed seed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kalvo::bench {

using Bytes = std::vector<std::uint8_t>;

// A font of distinct characters: ASCII, 64 accented letters at the font's
// own values, and 512 kana and kanji in blocks FA and FB; the kanji of block
// FB are stored as private-use values. The message file therefore comes back
// from its script text byte for byte.
Bytes make_font();

// A table of several hundred entries: the accented letters and the
// private-use kanji shown as their real characters.
Bytes make_table();

// A message file of about `messages` messages mixing one- and two-byte codes,
// line breaks and control codes, laid out as the tool writes it, whose script
// text stays below `script_limit` bytes.
Bytes make_message_file(std::size_t messages, std::size_t script_limit);

// The content mixes of the growth table: the benchmark's mix, ASCII only, all
// two-byte codes, mostly codes written as HEX codes (controls and codes
// without a character), and many messages of 4 codes of the benchmark's mix.
enum class Mix { kMixed, kAscii, kTwoByte, kHex, kShortMessages };

// A message file of one mix whose script text stays below script_limit
// bytes: four huge messages, or as many 4-code messages as fit.
Bytes make_mix_message_file(Mix mix, std::size_t script_limit);

}  // namespace kalvo::bench
