#include "convert/txt_to_msg.hpp"

#include <algorithm>

#include "base/failure.hpp"
#include "formats/message_format.hpp"
#include "formats/script_format.hpp"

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

// The message file of a whole script, each unit of a run of plain
// characters through run_bytes (text_to_bytes, or text_to_body_bytes where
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
  const std::uint8_t* const text_end = reader.bytes() + 2 * reader.unit_count();

  for (std::uint32_t i = 0; i < count; ++i) {
    const std::int64_t fast_id = reader.lookahead() ? reader.fast_entry_head() : -1;
    const std::uint32_t id =
        fast_id >= 0 ? static_cast<std::uint32_t>(fast_id) : reader.entry_head();
    if (i < slots)
      mf::write_index_entry(base, i, {id, static_cast<std::uint32_t>(at - (base + text_area))});
    for (;;) {
      // The run of plain characters: one lookup gives each unit's bytes. Two
      // units at a time take one test for both; the unit loop below goes on
      // from the first pair with a unit that stops the run.
      const std::uint8_t* p = reader.bytes() + 2 * reader.position();
      for (; p + 4 <= text_end; p += 4) {
        const std::int32_t first = text_to_bytes[p[0] | p[1] << 8];
        const std::int32_t second = text_to_bytes[p[2] | p[3] << 8];
        if ((first | second) < 0) break;
        at = mf::store_code_bytes(mf::store_code_bytes(at, first), second);
      }
      for (; p < text_end; p += 2) {
        const std::int32_t packed = text_to_bytes[p[0] | p[1] << 8];
        if (packed < 0) break;
        at = mf::store_code_bytes(at, packed);
      }
      reader.seek(static_cast<std::size_t>(p - reader.bytes()) / 2);
      // What stopped the run: a line break, a brace, a character the maps
      // lack. The common, well-formed ones are read at once first.
      if (reader.lookahead()) {
        const st::Reader::Stop stop = reader.fast_stop();
        if (stop.kind == st::Reader::Stop::kLineBreak) {
          at = mf::put_new_line(at);
          continue;
        }
        if (stop.kind == st::Reader::Stop::kHexCode) {
          at = mf::put_raw_code(at, stop.value);
          continue;
        }
        if (stop.kind == st::Reader::Stop::kOpenBraceCharacter) {
          const std::int32_t code = lookups.brace_code;
          if (code < 0) character_error(reader, code);
          at = mf::put_code(at, static_cast<std::uint32_t>(code));
          continue;
        }
        if (stop.kind == st::Reader::Stop::kEndMark) break;
      }
      const std::int32_t packed = text_to_bytes[reader.take()];
      if (packed == Lookups::kBodyCarriageReturn) {
        reader.body_line_break();
        at = mf::put_new_line(at);
        continue;
      }
      if (packed != Lookups::kBodyBrace) character_error(reader, packed);
      const st::Reader::Brace brace = reader.after_brace();
      if (brace.kind == st::Reader::Brace::kEndMark) break;
      if (brace.kind == st::Reader::Brace::kHexCode) {
        at = mf::put_raw_code(at, brace.value);
      } else {
        const std::int32_t code = lookups.brace_code;
        if (code < 0) character_error(reader, code);
        at = mf::put_code(at, static_cast<std::uint32_t>(code));
      }
    }
    at = mf::put_end_byte(at);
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
