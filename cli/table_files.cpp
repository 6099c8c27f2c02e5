#include "cli/table_files.hpp"

#include "base/console.hpp"
#include "base/file_services.hpp"
#include "base/run_lines.hpp"
#include "tables/conversion_table.hpp"
#include "tables/font_table.hpp"

namespace kalvo {

void load_font(const std::string& font_path, CharacterMaps& maps, FaultSink& sink) {
  say_progress(kReadingFont, font_path);
  build_font_maps(load_file(font_path, sink), maps, sink);
}

CharacterMaps load_tables(const std::string& font_path, const std::string& table_path,
                          FaultSink& font_sink, FaultSink& table_sink) {
  CharacterMaps maps;
  try {
    load_font(font_path, maps, font_sink);
  } catch (const StopReading&) {
    // The font's fault is with its sink.
  }
  say_progress(kReadingTable, table_path);
  try {
    apply_conversion_table(load_file(table_path, table_sink), maps, table_sink);
  } catch (const StopReading&) {
    // The table file could not be read: its fault is with its sink.
  }
  return maps;
}

}  // namespace kalvo
