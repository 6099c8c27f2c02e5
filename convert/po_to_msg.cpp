#include "convert/po_to_msg.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/failure.hpp"
#include "formats/message_format.hpp"
#include "formats/po_format.hpp"
#include "formats/script_format.hpp"

namespace kalvo {

namespace mf = message_file;
namespace po = po_file;
namespace st = script_text;

namespace {

// Encodes the units of a message exactly as a script body: characters through
// the maps, CR LF as the line break, "{{" and HEX codes. Faults name the
// catalog line of the unit.
std::uint8_t* encode_body(const po::Reader& reader, const po::Text& text, const Lookups& lookups,
                          std::uint8_t* at) {
  const std::uint16_t* const units = text.units.data();
  const std::size_t n = text.units.size();
  const std::int32_t* const text_to_bytes = lookups.text_to_bytes.data();
  std::size_t i = 0;
  for (;;) {
    // The run of plain characters: one lookup gives each unit's bytes.
    std::int32_t packed = 0;
    for (; i < n; ++i) {
      packed = text_to_bytes[units[i]];
      if (packed < 0) break;
      at = mf::store_code_bytes(at, packed);
    }
    if (i == n) return at;
    if (packed == Lookups::kBodyCarriageReturn) {
      if (i + 1 == n || units[i + 1] != st::kLineFeed)
        reader.fault_at(text, i, st::kExpectedLineFeed);
      at = mf::put_new_line(at);
      i += 2;
      continue;
    }
    if (packed != Lookups::kBodyBrace)
      reader.fault_at(text, i, packed == Lookups::kNotInTable ? st::kNotInTable : st::kNotInFont);
    const st::BraceCode brace = st::read_brace_code({units + i + 1, n - i - 1});
    if (!brace.fault.empty()) reader.fault_at(text, i, brace.fault);
    if (brace.open_brace) {
      const std::int32_t code = lookups.brace_code;
      if (code < 0)
        reader.fault_at(text, i, code == Lookups::kNotInTable ? st::kNotInTable : st::kNotInFont);
      at = mf::put_code(at, static_cast<std::uint32_t>(code));
    } else {
      at = mf::put_raw_code(at, brace.value);
    }
    i += 1 + brace.taken;
  }
}

}  // namespace

ByteBuffer convert_po_to_msg(std::span<const std::uint8_t> po, const Lookups& lookups,
                             FaultSink& sink) {
  po::Reader reader(po, sink);
  po::Entry entry;
  std::vector<mf::IndexEntry> index;
  // The text area is written straight into the output, after room for the
  // most index entries the catalog can hold: each takes at least its three
  // keyword lines, 34 bytes (msgctxt with eight digits, msgid and msgstr with
  // their quotes, and two line ends). Once the count is known, the text
  // moves down to the end of the index. A message's units come from at least
  // as many bytes of the catalog, and each gives at most two bytes; an end
  // byte per entry, the end byte of an empty file and one spare byte fit in
  // what the keywords take.
  constexpr std::size_t kLeastEntryBytes = 34;
  const auto room = static_cast<std::size_t>(mf::header_size(po.size() / kLeastEntryBytes));
  ByteBuffer out(room + 2 * po.size() + 8);
  std::uint8_t* const base = out.data() + room;
  std::uint8_t* at = base;
  // The reader writes the bytes of plain messages itself, in its one pass
  // over them; encode_body takes the rest.
  reader.encode_messages(lookups.text_to_bytes.data(), lookups.brace_code);
  for (reader.set_output(at); reader.next(entry); reader.set_output(at)) {
    // The entry is read whole: after a fault that a sink kept, the next one
    // is still read and encoded.
    try {
      if (!entry.has_context) {
        if (!entry.id.units.empty()) reader.fault_at(entry.id, 0, po::kBadContext);
        reader.check_head(entry);
        continue;
      }
      const std::optional<std::uint32_t> id = po::context_id(entry.context.units);
      if (!id) reader.fault_at(entry.context, 0, po::kBadContext);
      // An untranslated or fuzzy entry keeps its original text.
      const po::Text& source = entry.fuzzy || entry.str.units.empty() ? entry.id : entry.str;
      std::uint8_t* const end =
          mf::put_end_byte(source.bytes_end != nullptr ? source.bytes_end
                                                       : encode_body(reader, source, lookups, at));
      index.push_back({*id, static_cast<std::uint32_t>(at - base)});
      at = end;
    } catch (const StopReading&) {
      // Kept by the sink; the entry is left out.
    }
  }
  if (index.empty()) at = mf::put_end_byte(at);

  const auto count = static_cast<std::uint32_t>(index.size());
  const auto head = static_cast<std::size_t>(mf::header_size(count));
  const std::size_t used = head + static_cast<std::size_t>(at - base);
  const std::size_t length = mf::padded_length(used);
  if (length > mf::kMaxWrittenSize)
    stop_at(sink, {Fault::Severity::kError, Fault::Form::kPlain, mf::kOutputTooBig, 1, 1, {}});
  std::memmove(out.data() + head, base, static_cast<std::size_t>(at - base));
  mf::write_u32(out.data(), static_cast<std::uint32_t>(head - 4));
  for (std::uint32_t i = 0; i < count; ++i)
    mf::write_index_entry(out.data(), i, index[i]);
  mf::write_u32(out.data() + head - 4, 0);
  std::fill(out.data() + used, out.data() + length, std::uint8_t{0});
  out.resize(length);
  return out;
}

}  // namespace kalvo
