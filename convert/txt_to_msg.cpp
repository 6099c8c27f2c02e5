#include "convert/txt_to_msg.hpp"

#include <algorithm>

#include "base/failure.hpp"
#include "formats/message_format.hpp"
#include "formats/script_format.hpp"
#include "formats/script_walk.hpp"

namespace kalvo {

namespace mf = message_file;
namespace st = script_text;

namespace {

// Fewest units a script text needs: 13 for the mark and the TOTAL line, then
// st::kFewestEntryUnits per entry.
constexpr std::uint64_t kHeadUnits = 13;
constexpr std::uint64_t kEntryUnits = st::kFewestEntryUnits;

[[noreturn]] void character_error(const st::Reader& reader, std::int32_t code) {
  reader.error(code == Lookups::kNotInTable ? st::kNotInTable : st::kNotInFont);
}

// The walk's action: each element of a body written as its message bytes
// at at; a character the maps lack ends the run.
struct BodyWriter {
  const st::Reader& reader;
  const Lookups& lookups;
  std::uint8_t* at;

  void plain(std::int32_t packed) { at = mf::store_code_bytes(at, packed); }
  void run(std::size_t, std::size_t) {}
  void line_break() { at = mf::put_new_line(at); }
  void hex_code(std::uint32_t value, std::size_t) { at = mf::put_raw_code(at, value); }
  void open_brace(std::size_t) {
    const std::int32_t code = lookups.brace_code;
    if (code < 0) character_error(reader, code);
    at = mf::put_code(at, static_cast<std::uint32_t>(code));
  }
  [[noreturn]] void stop_unit(std::uint32_t, std::int32_t packed, std::size_t) {
    character_error(reader, packed);
  }
};

// The message file of a whole script, each unit of a run of plain
// characters through text_to_bytes (Lookups::text_to_bytes, or text_to_body_bytes where
// the line ends are paired), faults to sink.
ByteBuffer convert_script(std::span<const std::uint8_t> txt, const Lookups& lookups,
                          const std::int32_t* const text_to_bytes, FaultSink& sink) {
  st::Reader reader(txt, sink);
  const std::uint32_t count = reader.head();

  // The index is laid out for the entries the text can hold at most, so that
  // a TOTAL larger than the text fails at its end and never allocates for it.
  const std::uint64_t units = reader.unit_count();
  const std::uint64_t can_hold = units < kHeadUnits ? 0 : (units - kHeadUnits) / kEntryUnits;
  const std::uint64_t slots = std::min<std::uint64_t>(count, can_hold);
  const std::size_t text_area = static_cast<std::size_t>(mf::header_size(slots));
  // Every body element takes at least as many bytes of text as it writes; the
  // end byte for N = 0, the padding and one spare byte need at most 8 more.
  ByteBuffer out(text_area + txt.size() + 8);
  std::uint8_t* const base = out.data();
  std::uint8_t* at = base + text_area;

  for (std::uint32_t i = 0; i < count; ++i) {
    const std::int64_t fast_id = reader.lookahead() ? reader.fast_entry_head() : -1;
    const std::uint32_t id =
        fast_id >= 0 ? static_cast<std::uint32_t>(fast_id) : reader.entry_head();
    if (i < slots)
      mf::write_index_entry(base, i, {id, static_cast<std::uint32_t>(at - (base + text_area))});
    BodyWriter writer{reader, lookups, at};
    st::walk_body(reader, text_to_bytes, writer);
    at = mf::put_end_byte(writer.at);
  }
  if (count == 0) at = mf::put_end_byte(at);

  // The header, the reserved word and the padding are written here: the
  // buffer starts uninitialized.
  mf::write_u32(base, static_cast<std::uint32_t>(mf::header_size(count) - 4));
  mf::write_u32(base + text_area - 4, 0);
  const std::size_t used = static_cast<std::size_t>(at - base);
  const std::size_t length = mf::padded_length(used);
  std::fill(base + used, base + length, std::uint8_t{0});
  if (length > mf::kMaxWrittenSize) fail("Output file too big");
  out.resize(length);
  return out;
}

}  // namespace

ByteBuffer convert_txt_to_msg(std::span<const std::uint8_t> txt, const Lookups& lookups) {
  // Where every line ends in CR LF, a line break in a body is read as one
  // more character of the run. The lines of a body are then not counted: a
  // fault stops that reading, and the reading that counts them reports it.
  if (!lookups.text_to_body_bytes.empty() && st::line_ends_paired(txt)) {
    try {
      return convert_script(txt, lookups, lookups.text_to_body_bytes.data(), discarding_sink());
    } catch (const StopReading&) {
      // Read again below, for the fault's message and line.
    }
  }
  return convert_script(txt, lookups, lookups.text_to_bytes.data(), throwing_sink());
}

}  // namespace kalvo
