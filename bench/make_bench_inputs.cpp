// Writes the benchmark inputs into a folder:
//   font.bin, table.tbl   a font and a table with several hundred characters
//   big.msg, big.txt      about 100,000 messages (8 MB) and their script text (just under 16 MB)
//   small/NNNN.msg        1,000 small message files, for the cost per file
//   huge/NNmb.po          catalogs of 4 huge messages, 1, 4 and 16 MB, for the
//                         growth of the PO reading with the size of one message
//   mixes/MIX/NNmb.msg    with sizes given (make_bench_inputs FOLDER 1 4 16): for
//   mixes/MIX/txt/NNmb.txt  each content mix, a message file whose script text
//   mixes/MIX/po/NNmb.po    and catalog stay below NN MB, and both of them, for
//                         the growth of every direction with the input
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/failure.hpp"
#include "base/file_services.hpp"
#include "bench_inputs.hpp"
#include "convert/msg_to_po.hpp"
#include "convert/msg_to_txt.hpp"
#include "tables/conversion_table.hpp"
#include "tables/font_table.hpp"

namespace {

using namespace kalvo;

// For each content mix and each size: the message file, its script text and
// its catalog, each in a folder of its own so that every direction writes a
// new output beside its input. The message file is made smaller until both
// the script text and the catalog fit in the size.
void write_mixes(const std::filesystem::path& folder, const Lookups& lookups, int count,
                 char** sizes) {
  const std::pair<bench::Mix, const char*> mixes[] = {{bench::Mix::kMixed, "mixed"},
                                                      {bench::Mix::kAscii, "ascii"},
                                                      {bench::Mix::kTwoByte, "two-byte"},
                                                      {bench::Mix::kHex, "hex"},
                                                      {bench::Mix::kShortMessages, "4-code"}};
  for (const auto& [mix, name] : mixes) {
    const std::filesystem::path dir = folder / "mixes" / name;
    std::filesystem::create_directories(dir / "txt");
    std::filesystem::create_directories(dir / "po");
    for (int k = 0; k < count; ++k) {
      const std::size_t mb = std::strtoul(sizes[k], nullptr, 10);
      const std::size_t size = mb * 1'000'000;
      std::size_t limit = size;
      for (;;) {
        const bench::Bytes msg = bench::make_mix_message_file(mix, limit);
        const ByteBuffer txt = convert_msg_to_txt(msg, lookups);
        ByteBuffer po;
        try {
          po = convert_msg_to_po(msg, lookups, "bench");
        } catch (const Failure&) {
          limit = limit * 2 / 3;  // the catalog is over the largest output
          continue;
        }
        if (po.size() > size) {
          limit =
              static_cast<std::size_t>(static_cast<double>(limit) * 0.98 *
                                       static_cast<double>(size) / static_cast<double>(po.size()));
          continue;
        }
        const std::string base = std::to_string(mb) + "mb";
        save_file((dir / (base + ".msg")).string(), msg);
        save_file((dir / "txt" / (base + ".txt")).string(), txt);
        save_file((dir / "po" / (base + ".po")).string(), po);
        std::printf("mixes/%s/%s: .msg %zu bytes, .txt %zu bytes, .po %zu bytes\n", name,
                    base.c_str(), msg.size(), txt.size(), po.size());
        break;
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::puts("usage: make_bench_inputs FOLDER [MIX_SIZE_MB...]");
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
    write_mixes(folder, lookups, argc - 2, argv + 2);
  } catch (const Failure& failure) {
    std::fputs(failure.console_text().c_str(), stdout);
    return 1;
  }
  return 0;
}
