/*
 * Backs the shared fixtures with character maps built from in-memory font and table bytes, and
 * with scratch folders on disk that live as long as their object.
 */
#include "test_support.hpp"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>

#include "tables/conversion_table.hpp"
#include "tables/font_table.hpp"

namespace kalvo::testing {

CharacterMaps make_maps(const FontBuilder& font, std::u16string_view table) {
  CharacterMaps maps;
  build_font_maps(font.file(), maps);
  // The table goes second because it works on maps the font has already filled.
  apply_conversion_table(unicode_file(table), maps);
  return maps;
}

TempDir::TempDir() {
  static std::atomic<int> counter{0};
  // Drawn once per process, while the counter grows with each object: one run's folders end in -0,
  // -1 and so on.
  static const unsigned run = std::random_device{}();
  std::filesystem::path root =
      std::filesystem::temp_directory_path() /
      ("kalvo-unit-" + std::to_string(run) + "-" + std::to_string(counter++));
  // A folder left under the same name would otherwise bring its old files into the test.
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root);
  root_ = root.string();
}

TempDir::~TempDir() {
  std::filesystem::remove_all(root_);
}

void TempDir::write(std::string_view name, const Bytes& data) const {
  std::ofstream out(path(name), std::ios::binary);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

Bytes TempDir::read(std::string_view name) const {
  std::ifstream in(path(name), std::ios::binary);
  // Sized up front, since read fills existing bytes and never grows the buffer.
  Bytes data(static_cast<std::size_t>(std::filesystem::file_size(path(name))));
  in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(data.size()));
  return data;
}

std::vector<std::string> TempDir::names() const {
  std::vector<std::string> result;
  for (const auto& entry : std::filesystem::directory_iterator(root_))
    result.push_back(entry.path().filename().string());
  // Directory iteration has no specified order, so sorting lets tests compare against a fixed
  // list.
  std::sort(result.begin(), result.end());
  return result;
}

}  // namespace kalvo::testing
