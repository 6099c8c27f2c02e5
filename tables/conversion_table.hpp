// The conversion table file: UTF-16LE lines "ffff=tttt" that show font
// character f as text character t in the script text; remark lines start
// with ';', empty lines are allowed, lines end with CR LF.
#pragma once

#include <cstdint>
#include <span>

#include "base/fault.hpp"
#include "tables/character_maps.hpp"

namespace kalvo {

// Sets font_to_text and text_to_font: first every font character stands for
// itself, then each entry of the table applies in file order. Needs
// code_to_char as build_font_maps leaves it (characters only in the font's
// slots). Each fault of the table ("Table is not UNICODE", ...) goes to
// sink with its line and column; after one the parse goes on at the next line.
void apply_conversion_table(std::span<const std::uint8_t> table, CharacterMaps& maps,
                            FaultSink& sink = throwing_sink());

}  // namespace kalvo
