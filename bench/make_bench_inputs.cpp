// Writes the benchmark inputs into a folder:
//   font.bin, table.tbl   a font and a table with several hundred characters
//   big.msg, big.txt      about 100,000 messages (8 MB) and their script text (just under 16 MB)
//   small/NNNN.msg        1,000 small message files, for the cost per file
//   huge/NNmb.po          catalogs of 4 huge messages, 1, 4 and 16 MB, for the
//                         growth of the PO reading with the size of one message
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/failure.hpp"
#include "base/file_services.hpp"
#include "bench_inputs.hpp"
#include "convert/msg_to_txt.hpp"
#include "tables/conversion_table.hpp"
#include "tables/font_table.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::puts("usage: make_bench_inputs FOLDER");
    return 1;
  }
  using namespace kalvo;
  try {
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder / "small");
    const bench::Bytes font = bench::make_font();
    const bench::Bytes table = bench::make_table();
    save_file((folder / "font.bin").string(), font);
    save_file((folder / "table.tbl").string(), table);
    CharacterMaps maps;
    build_font_maps(font, maps);
    apply_conversion_table(table, maps);
    const Lookups lookups = derive_lookups(maps);

    const bench::Bytes msg = bench::make_message_file(100000, 16'700'000);
    const ByteBuffer txt = convert_msg_to_txt(msg, lookups);
    save_file((folder / "big.msg").string(), msg);
    save_file((folder / "big.txt").string(), txt);
    std::printf("big.msg: %zu bytes, %u messages; big.txt: %zu bytes\n", msg.size(),
                (msg[0] | msg[1] << 8 | msg[2] << 16) / 8, txt.size());
    const bench::Bytes small = bench::make_message_file(8, 16'700'000);
    for (int i = 0; i < 1000; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "%04d.msg", i);
      save_file((folder / "small" / name).string(), small);
    }
    std::printf("small/: 1000 message files of %zu bytes\n", small.size());
    // Each message a string per line, as gettext writes a long message;
    // the 16 MB catalog's message file stays below the file size limit.
    std::filesystem::create_directories(folder / "huge");
    constexpr std::string_view kLine =
        "\"The quick brown fox jumps over the lazy dog, again and again.\\n\"\n";
    for (const std::size_t mb : {std::size_t{1}, std::size_t{4}, std::size_t{16}}) {
      const std::size_t lines = (mb * 1'000'000 - 2'000) / 4 / kLine.size();
      std::string po = "msgid \"\"\nmsgstr \"\"\n\"Content-Type: text/plain; charset=UTF-8\\n\"\n";
      po.reserve(mb * 1'000'000);
      for (int k = 1; k <= 4; ++k) {
        po += "\nmsgctxt \"0000000" + std::to_string(k) + "\"\nmsgid \"\"\n";
        for (std::size_t i = 0; i < lines; ++i)
          po += kLine;
        po += "msgstr \"\"\n";
      }
      save_file((folder / "huge" / (std::to_string(mb) + "mb.po")).string(),
                {reinterpret_cast<const std::uint8_t*>(po.data()), po.size()});
      std::printf("huge/%zumb.po: %zu bytes, 4 messages\n", mb, po.size());
    }
  } catch (const Failure& failure) {
    std::fputs(failure.console_text().c_str(), stdout);
    return 1;
  }
  return 0;
}
