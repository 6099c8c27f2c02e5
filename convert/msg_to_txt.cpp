#include "convert/msg_to_txt.hpp"

#include "convert/output_buffer.hpp"
#include "driver/file_services.hpp"
#include "formats/message_format.hpp"
#include "formats/script_format.hpp"

namespace kalvo {

namespace mf = message_file;
namespace st = script_text;

std::vector<std::uint8_t> convert_msg_to_txt(std::span<const std::uint8_t> msg,
                                             const CharacterMaps& maps) {
  const mf::Index index = mf::read_index(msg);
  // A plain message file turns each code byte into one unit and each index
  // entry into its ID line and END MARK; the buffer grows where that is short.
  OutputBuffer out(mf::kMaxWrittenSize, 2 * msg.size() + 48 * std::size_t{index.count} + 64);
  std::uint8_t* at = st::put_head(out.begin(), index.count);
  const std::int32_t* code_to_text = maps.code_to_text.data();

  for (std::uint32_t i = 0; i < index.count; ++i) {
    const mf::IndexEntry entry = mf::index_entry(msg, i);
    std::size_t pos = mf::message_start(msg, index, entry);
    at = st::put_entry_head(out.room(at, 2 * st::kEntryHeadUnits), entry.id);
    for (;;) {
      const mf::Decoded step = mf::decode_code(msg, pos);
      if (step.code == mf::Decoded::kEnd) break;
      pos = step.next;
      at = out.room(at, 2 * st::kHexCodeUnits);
      const std::int32_t text = code_to_text[step.code];
      if (text >= 0) {
        at = st::put_unit(at, static_cast<std::uint32_t>(text));
        // '{' opens every escape, so a '{' that stands for itself is doubled.
        if (text == st::kOpenBrace) at = st::put_unit(at, st::kOpenBrace);
      } else if (text == CharacterMaps::kWriteHex) {
        at = st::put_hex_code(at, static_cast<std::uint32_t>(step.code));
      } else {
        at = st::put_line_end(at);
      }
    }
    at = st::put_end_mark(out.room(at, 2 * st::kEndMarkUnits));
  }
  return out.finish(at);
}

void msg_to_txt(const std::string& path, const CharacterMaps& maps) {
  const std::string target = output_name(path, ".msg", ".txt");
  const std::vector<std::uint8_t> msg = load_file(path);
  save_file(target, convert_msg_to_txt(msg, maps));
}

}  // namespace kalvo
