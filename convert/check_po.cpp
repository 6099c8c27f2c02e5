// The check of a PO catalog: its conversion with a sink that keeps every
// fault and says what makes it actionable (the character, the fix), and a
// second reading of the entries for what the conversion lets pass: a msgstr
// whose control codes differ from its msgid's, a text box overrun. (A
// repeated msgctxt stops the conversion, which reports it.)
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "convert/check.hpp"
#include "convert/po_to_msg.hpp"
#include "formats/po_format.hpp"
#include "formats/script_format.hpp"
#include "formats/text_hints.hpp"

namespace kalvo {

namespace po = po_file;
namespace st = script_text;
namespace cm = check_messages;
namespace hints = text_hints;

namespace {

using Severity = Fault::Severity;

// A character of a UTF-8 line: its code point and its length in bytes.
struct Decoded {
  std::uint32_t code_point;
  std::size_t length;
};

Decoded decode_utf8(std::span<const std::uint8_t> file, std::size_t at) {
  const std::uint32_t lead = file[at];
  const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  if (length == 1 || at + length > file.size()) return {lead, 1};
  std::uint32_t value = lead & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k)
    value = value << 6 | (file[at + k] & 0x3F);
  return {value, length};
}

// Keeps the catalog's faults, each with what makes it actionable, and passes
// them on in line order with columns in the run's unit.
class CatalogFaults final : public FaultSink {
 public:
  CatalogFaults(std::span<const std::uint8_t> po, const CheckLookups& check)
      : po_(po), check_(check) {
    line_starts_.push_back(0);
    for (std::size_t i = 0; i < po.size(); ++i)
      if (po[i] == '\n') line_starts_.push_back(i + 1);
  }

  void take(Fault fault) override {
    if (fault.severity == Severity::kError && fault.detail.empty() &&
        fault.form == Fault::Form::kAtLine)
      fault.detail = detail_of(fault);
    put(std::move(fault));
  }

  void put(Fault fault) {
    if (fault.severity == Severity::kError) ++counts_.errors;
    if (fault.severity == Severity::kWarning) ++counts_.warnings;
    kept_.push_back(std::move(fault));
  }

  const CheckCounts& counts() const { return counts_; }

  void flush(FaultSink& out) {
    std::stable_sort(kept_.begin(), kept_.end(), [](const Fault& a, const Fault& b) {
      return a.line != b.line ? a.line < b.line : a.column < b.column;
    });
    for (Fault& fault : kept_) {
      if (fault.form == Fault::Form::kAtLine) fault.column = column_in_unit(fault);
      out.take(std::move(fault));
    }
    kept_.clear();
  }

 private:
  // The byte of character column (from 1) of line (from 1); the line's end
  // where it is shorter.
  std::size_t byte_of(int line, std::size_t column) const {
    if (line < 1 || static_cast<std::size_t>(line) > line_starts_.size()) return po_.size();
    std::size_t at = line_starts_[static_cast<std::size_t>(line) - 1];
    for (std::size_t c = 1; c < column && at < po_.size() && po_[at] != '\n'; ++c)
      at += decode_utf8(po_, at).length;
    return at;
  }

  // The reader counts characters; the run may count UTF-16 units or bytes.
  std::size_t column_in_unit(const Fault& fault) const {
    if (check_.column_unit == ColumnUnit::kChar || fault.line < 1 ||
        static_cast<std::size_t>(fault.line) > line_starts_.size())
      return fault.column;
    const std::size_t start = line_starts_[static_cast<std::size_t>(fault.line) - 1];
    const std::size_t at = byte_of(fault.line, fault.column);
    if (check_.column_unit == ColumnUnit::kUtf8) return at - start + 1;
    std::size_t column = 1;
    for (std::size_t i = start; i < at;) {
      const Decoded ch = decode_utf8(po_, i);
      column += ch.code_point > 0xFFFF ? 2 : 1;
      i += ch.length;
    }
    return column;
  }

  // The character at a fault as a report shows it.
  std::string character_at(const Fault& fault, std::size_t skip = 0) const {
    std::size_t at = byte_of(fault.line, fault.column);
    for (; skip > 0 && at < po_.size(); --skip)
      at += decode_utf8(po_, at).length;
    if (at >= po_.size()) return "the end of the file";
    const std::uint32_t cp = decode_utf8(po_, at).code_point;
    if (cp == '"') return "the end of the string";
    if (cp > 0xFFFF)
      return hints::describe_unit(0xD800 + ((cp - 0x10000) >> 10), 0xDC00 + (cp & 0x3FF));
    return hints::describe_unit(cp);
  }

  std::string detail_of(const Fault& fault) const {
    const std::string_view m = fault.message;
    if (m == st::kNotInTable)
      return character_at(fault) + ": neither the font nor the table has it";
    if (m == st::kNotInFont)
      return character_at(fault) +
             ": the table shows a font character as it that no font slot that a message can hold "
             "has";
    if (m == st::kWrongHexCode || m == st::kExpectedEndHex)
      return "found " + character_at(fault, 1) +
             " after '{'; a '{' opens {XXXX} or {{; write a lone '{' as {{";
    return {};
  }

  std::span<const std::uint8_t> po_;
  const CheckLookups& check_;
  std::vector<std::size_t> line_starts_;
  std::vector<Fault> kept_;
  CheckCounts counts_;
};

// The control codes of a message's units, in order: its HEX codes of
// two-byte codes other than the line break.
std::vector<std::uint16_t> control_codes(std::span<const std::uint16_t> units) {
  std::vector<std::uint16_t> codes;
  for (std::size_t i = 0; i < units.size(); ++i) {
    if (units[i] != st::kOpenBrace) continue;
    const st::BraceCode brace = st::read_brace_code(units.subspan(i + 1));
    if (brace.fault.empty() && !brace.open_brace && is_control_code(brace.value))
      codes.push_back(static_cast<std::uint16_t>(brace.value));
    i += brace.taken;
  }
  return codes;
}

std::string codes_text(const std::vector<std::uint16_t>& codes) {
  if (codes.empty()) return "none";
  std::string out;
  for (const std::uint16_t code : codes) {
    out += '{';
    out += hints::hex4(code);
    out += '}';
  }
  return out;
}

std::string context_text(std::span<const std::uint16_t> units) {
  std::string out;
  for (const std::uint16_t unit : units)
    out += unit < 0x80 ? static_cast<char>(unit) : '?';
  return out;
}

// A translation against the text box: the longest line past max_line (in
// characters, "{{" and a HEX code of a character one, a control code
// none), and the number of lines past max_lines.
void check_box(const po::Text& text, const std::string& context, const CheckLookups& check,
               CatalogFaults& faults) {
  std::size_t lines = 1;
  std::size_t characters = 0;
  std::size_t widest = 0;
  std::size_t widest_line = 0;
  const std::span<const std::uint16_t> units(text.units.data(), text.units.size());
  const auto close_line = [&] {
    if (characters > widest) {
      widest = characters;
      widest_line = lines;
    }
  };
  for (std::size_t i = 0; i < units.size(); ++i) {
    const std::uint16_t unit = units[i];
    if (unit == st::kCarriageReturn && i + 1 < units.size() && units[i + 1] == st::kLineFeed) {
      close_line();
      ++lines;
      characters = 0;
      ++i;
      continue;
    }
    if (unit == st::kOpenBrace) {
      const st::BraceCode brace = st::read_brace_code(units.subspan(i + 1));
      i += brace.taken;
      if (brace.fault.empty() && !brace.open_brace &&
          check.is_end_or_control(
              message_file::bytes_of_code(static_cast<std::int32_t>(brace.value))))
        continue;
    } else if (unit >= 0xDC00 && unit <= 0xDFFF && i > 0 && units[i - 1] >= 0xD800 &&
               units[i - 1] <= 0xDBFF) {
      continue;  // the second half of a surrogate pair
    }
    ++characters;
  }
  close_line();
  if (widest > check.max_line)
    faults.put(Fault::warning_at(cm::kLineTooLong, text.line, 1,
                                 "msgctxt \"" + context + "\": line " +
                                     std::to_string(widest_line) + " of the msgstr holds " +
                                     std::to_string(widest) + " characters; the text box holds " +
                                     std::to_string(check.max_line) + " (--max-line)"));
  if (lines > check.max_lines)
    faults.put(Fault::warning_at(cm::kTooManyLines, text.line, 1,
                                 "msgctxt \"" + context + "\": the msgstr has " +
                                     std::to_string(lines) + " lines; the text box holds " +
                                     std::to_string(check.max_lines) + " (--max-lines)"));
}

// What the conversion lets pass, entry by entry, up to the first fault of
// the catalog's own form.
void check_entries(std::span<const std::uint8_t> po, const CheckLookups& check,
                   CatalogFaults& faults) {
  po::Reader reader(po, discarding_sink());
  po::Entry entry;
  try {
    while (reader.next(entry)) {
      if (!entry.has_context) continue;
      const std::string context = context_text(entry.context.units);
      if (entry.fuzzy || entry.str.units.empty()) continue;
      if (check.max_line != CheckLookups::kNoLimit || check.max_lines != CheckLookups::kNoLimit)
        check_box(entry.str, context, check, faults);
      const std::vector<std::uint16_t> source = control_codes(entry.id.units);
      const std::vector<std::uint16_t> translated = control_codes(entry.str.units);
      if (source != translated)
        faults.put(Fault::warning_at(
            cm::kMsgstrCodesDiffer, entry.str.line, 1,
            "msgstr has " + codes_text(translated) + ", its msgid has " + codes_text(source)));
    }
  } catch (const StopReading&) {
    // The conversion reports the fault that stops the reading.
  }
}

}  // namespace

CheckCounts check_po(std::span<const std::uint8_t> po, const Lookups& lookups,
                     const CheckLookups& check, FaultSink& sink, Pieces pieces) {
  CatalogFaults faults(po, check);
  try {
    static_cast<void>(convert_po_to_msg(po, lookups, faults, nullptr, pieces));
  } catch (const StopReading&) {
    // The fault of the catalog's own form is kept.
  }
  check_entries(po, check, faults);
  faults.flush(sink);
  return faults.counts();
}

}  // namespace kalvo
