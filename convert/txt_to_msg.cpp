#include "convert/txt_to_msg.hpp"

#include <algorithm>

#include "driver/failure.hpp"
#include "driver/file_services.hpp"
#include "formats/message_format.hpp"
#include "formats/script_format.hpp"

namespace kalvo {

namespace mf = message_file;
namespace st = script_text;

namespace {

// Fewest units a script text needs: 13 for the mark and the TOTAL line, then
// 19 per entry ("[IIIIIIII]" CR LF and "{end}" CR LF).
constexpr std::uint64_t kHeadUnits = 13;
constexpr std::uint64_t kEntryUnits = 19;

std::int32_t character_code(const CharacterMaps& maps, const st::Reader& reader, std::uint32_t u) {
  const std::int32_t code = maps.code_of_text(u);
  if (code == CharacterMaps::kNotInTable) reader.error(st::kNotInTable);
  if (code == CharacterMaps::kNotInFont) reader.error(st::kNotInFont);
  return code;
}

}  // namespace

std::vector<std::uint8_t> convert_txt_to_msg(std::span<const std::uint8_t> txt,
                                             const CharacterMaps& maps) {
  st::Reader reader(txt);
  const std::uint32_t count = reader.head();

  // The index is laid out for the entries the text can hold at most, so that
  // a TOTAL larger than the text fails at its end and never allocates for it.
  const std::uint64_t units = reader.unit_count();
  const std::uint64_t can_hold = units < kHeadUnits ? 0 : (units - kHeadUnits) / kEntryUnits;
  const std::uint64_t slots = std::min<std::uint64_t>(count, can_hold);
  const std::size_t text_area = static_cast<std::size_t>(mf::header_size(slots));
  // Every body element takes at least as many bytes of text as it writes, and
  // the end byte for N = 0 and the padding need at most 4 more.
  std::vector<std::uint8_t> out(text_area + txt.size() + 8);
  std::uint8_t* const base = out.data();
  std::uint8_t* at = base + text_area;
  const std::int32_t* text_to_code = maps.text_to_code.data();

  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t id = reader.entry_head();
    if (i < slots) {
      std::uint8_t* entry = base + mf::kIndexStart + mf::kIndexEntrySize * i;
      mf::write_u32(entry, id);
      mf::write_u32(entry + 4, static_cast<std::uint32_t>(at - (base + text_area)));
    }
    for (;;) {
      const std::uint32_t u = reader.take();
      const std::int32_t code = text_to_code[u];
      if (code >= 0) {
        at = mf::put_code(at, static_cast<std::uint32_t>(code));
        continue;
      }
      if (code == CharacterMaps::kBodyCarriageReturn) {
        reader.body_line_break();
        at = mf::put_new_line(at);
        continue;
      }
      if (code != CharacterMaps::kBodyBrace)
        reader.error(code == CharacterMaps::kNotInTable ? st::kNotInTable : st::kNotInFont);
      const st::Reader::Brace brace = reader.after_brace();
      if (brace.kind == st::Reader::Brace::kEndMark) break;
      if (brace.kind == st::Reader::Brace::kHexCode)
        at = mf::put_raw_code(at, brace.value);
      else
        at = mf::put_code(at, static_cast<std::uint32_t>(character_code(maps, reader, '{')));
    }
    at = mf::put_end_byte(at);
  }
  if (count == 0) at = mf::put_end_byte(at);

  mf::write_u32(base, static_cast<std::uint32_t>(mf::header_size(count) - 4));
  const std::size_t length = mf::padded_length(static_cast<std::size_t>(at - base));
  if (length > mf::kMaxWrittenSize) fail("Output file too big");
  out.resize(length);
  return out;
}

void txt_to_msg(const std::string& path, const CharacterMaps& maps) {
  const std::string target = output_name(path, ".txt", ".new");
  const std::vector<std::uint8_t> txt = load_file(path);
  save_file(target, convert_txt_to_msg(txt, maps));
}

}  // namespace kalvo
