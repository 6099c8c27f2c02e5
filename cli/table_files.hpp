// Reading the font file and the conversion table file of a run, each after
// its progress line.
#pragma once

#include <string>

#include "base/fault.hpp"
#include "tables/character_maps.hpp"

namespace kalvo {

// Prints the progress line, reads the font file and builds its two maps;
// its faults go to sink.
void load_font(const std::string& font_path, CharacterMaps& maps,
               FaultSink& sink = throwing_sink());

// Builds all four maps from the font file and the table file, printing a
// progress line before each file; the faults of each go to its sink. Where a
// sink keeps a fault of the font, the table is still read for its own faults.
CharacterMaps load_tables(const std::string& font_path, const std::string& table_path,
                          FaultSink& font_sink = throwing_sink(),
                          FaultSink& table_sink = throwing_sink());

}  // namespace kalvo
