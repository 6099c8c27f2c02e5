#include "formats/po_format.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstring>

#include "base/failure.hpp"
#include "formats/message_format.hpp"
#include "formats/script_format.hpp"

namespace kalvo::po_file {
namespace {

constexpr std::uint16_t kCarriageReturn = 0x0D;
constexpr std::uint16_t kLineFeed = 0x0A;

constexpr bool is_blank(std::uint8_t byte) {
  return byte == ' ' || byte == '\t';
}

// By byte, whether it may stand in a keyword: one load a byte, where the
// tests of its kind cost the reading of every entry's three keywords more.
constexpr std::array<bool, 256> kKeywordBytes = [] {
  std::array<bool, 256> bytes{};
  for (std::size_t byte = 0; byte < bytes.size(); ++byte)
    bytes[byte] = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                  (byte >= '0' && byte <= '9') || byte == '_' || byte == '[' || byte == ']';
  return bytes;
}();

constexpr bool is_keyword_byte(std::uint8_t byte) {
  return kKeywordBytes[byte];
}

constexpr bool is_plain_byte(std::uint8_t byte) {
  return byte >= 0x20 && byte < 0x80 && byte != '"' && byte != '\\';
}

// Four bytes from p, the first in the lowest bits.
std::uint32_t load_four(const std::uint8_t* p) {
  std::uint32_t window;
  std::memcpy(&window, p, sizeof window);
  if constexpr (std::endian::native == std::endian::big) window = __builtin_bswap32(window);
  return window;
}

// By lead byte, how the fast decoder takes a character: the top bits of the
// continuation bytes that must be 10 (never matched for every byte it leaves
// to the full decoder), the lead byte's part of the value in the widest form,
// the shift that brings the value of the widest form to the character's, and
// its length. Whole words, so that each is one load.
struct Lead {
  std::uint32_t continuation_mask = 0;
  std::uint32_t continuation_bits = 1;
  std::uint32_t value = 0;
  std::uint32_t shift = 0;
  std::uint32_t length = 0;
};
constexpr std::array<Lead, 256> make_leads() {
  std::array<Lead, 256> leads{};
  for (std::uint32_t byte = 0; byte < 256; ++byte) {
    if (is_plain_byte(static_cast<std::uint8_t>(byte))) leads[byte] = {0, 0, byte << 12, 12, 1};
    if (byte >= 0xC2 && byte <= 0xDF) leads[byte] = {0xC0, 0x80, (byte & 0x1F) << 12, 6, 2};
    // E0 (where overlong forms lie) and ED (where the surrogates do) are
    // left to the full decoder, so that no three-byte value needs a test.
    if (byte >= 0xE1 && byte <= 0xEF && byte != 0xED)
      leads[byte] = {0xC0C0, 0x8080, (byte & 0x0F) << 12, 0, 3};
  }
  return leads;
}
constexpr std::array<Lead, 256> kLeads = make_leads();

// The column, counted in characters from 1, of byte at on the line that starts at line_start.
int column_of(std::span<const std::uint8_t> data, std::size_t line_start, std::size_t at) {
  int column = 1;
  for (std::size_t i = line_start; i < at && i < data.size(); ++i)
    if ((data[i] & 0xC0) != 0x80) ++column;
  return column;
}

// The byte an escape stands for, given the bytes after the '\' (at least one):
// the C escapes gettext writes and octal escapes of one to three digits. "\x"
// is refused: gettext reads every hexadecimal digit after it, however many.
// Gives 0 for an invalid escape, and sets length to the bytes it takes.
std::uint32_t escape_value(const std::uint8_t* p, const std::uint8_t* end, std::size_t& length) {
  length = 1;
  switch (*p) {
    case 'n':
      return kLineFeed;
    case 't':
      return 0x09;
    case 'r':
      return kCarriageReturn;
    case 'a':
      return 0x07;
    case 'b':
      return 0x08;
    case 'f':
      return 0x0C;
    case 'v':
      return 0x0B;
    case '\\':
      return '\\';
    case '"':
      return '"';
    default:
      break;
  }
  std::uint32_t value = 0;
  for (length = 0; length < 3 && p + length < end && p[length] >= '0' && p[length] <= '7'; ++length)
    value = value * 8 + (p[length] - '0');
  // A zero byte would end the string for gettext; above 0377 is no byte.
  return value > 0xFF ? 0 : value;
}

}  // namespace

std::uint8_t* put_head(std::uint8_t* out, const HeadFields& fields) {
  out = put_text(put_text(put_text(out, kHeadStart), fields.revision_date), kHeadTeam);
  if (!fields.language.empty())
    out = put_text(put_text(put_text(out, kHeadLanguage), fields.language), kHeadFieldEnd);
  return put_text(put_text(put_text(out, kHeadForm), fields.generator), kHeadFieldEnd);
}

std::size_t box_length(TextBox box, std::span<const std::uint8_t> msgid) {
  // Sizes are capped, so that the product cannot overflow.
  constexpr std::size_t kMostSize = 0xFFFFFF;
  const std::size_t line = std::min(box.line, kMostSize);
  const std::size_t lines = std::min(box.lines, kMostSize);
  std::size_t length = line * lines + (lines - 1);
  // In a written msgid, '{' opens only "{{" or a HEX code "{XXXX}": one
  // character or none in the box, two or six in the string.
  constexpr auto digits = static_cast<std::size_t>(script_text::kHexCodeDigits);
  for (std::size_t i = 0; i < msgid.size(); ++i) {
    if (msgid[i] != script_text::kOpenBrace) continue;
    if (i + 1 < msgid.size() && msgid[i + 1] == script_text::kOpenBrace) {
      length += 1;
      ++i;
    } else {
      length += digits + 2;
      i += digits + 1;
    }
  }
  return length;
}

std::uint8_t* put_box_flags(std::uint8_t* out, TextBox box, std::span<const std::uint8_t> msgid) {
  out = put_text(put_text(out, kFlagsStart), kMaxLengthFlag);
  char digits[20];
  int n = 0;
  for (std::size_t length = box_length(box, msgid); n == 0 || length > 0; length /= 10)
    digits[n++] = static_cast<char>('0' + length % 10);
  while (n > 0)
    *out++ = static_cast<std::uint8_t>(digits[--n]);
  *out++ = '\n';
  return out;
}

std::uint8_t* put_repeat(std::uint8_t* out, std::uint32_t occurrence) {
  *out++ = kRepeatMark;
  char digits[10];
  int n = 0;
  for (; occurrence > 0; occurrence /= 10)
    digits[n++] = static_cast<char>('0' + occurrence % 10);
  while (n > 0)
    *out++ = static_cast<std::uint8_t>(digits[--n]);
  return out;
}

// By ASCII unit, the value of a hexadecimal digit, 16 for any other: one
// load a digit, where tests of its kind would be mispredicted on IDs that
// mix figures and letters.
constexpr std::array<std::uint8_t, 128> kDigitValues = [] {
  std::array<std::uint8_t, 128> values{};
  for (std::size_t ch = 0; ch < values.size(); ++ch)
    values[ch] = static_cast<std::uint8_t>(hex_digit_value(static_cast<std::uint8_t>(ch)));
  return values;
}();

namespace {

// The ID of a msgctxt of units (UTF-16 units or bytes).
template <class Unit>
std::optional<std::uint32_t> id_of(std::span<const Unit> units) {
  if (units.size() < kContextDigits) return std::nullopt;
  std::uint32_t id = 0;
  std::uint32_t bad = 0;
  for (std::size_t i = 0; i < kContextDigits; ++i) {
    const std::uint32_t digit = units[i] < 0x80 ? kDigitValues[units[i]] : 16;
    bad |= digit;
    id = id << 4 | (digit & 0x0F);
  }
  if (bad > 15) return std::nullopt;
  if (units.size() == kContextDigits) return id;
  // A repeated ID: "#" and a number from 2 on, as the writer gives it.
  if (units[kContextDigits] != kRepeatMark || units.size() == kContextDigits + 1 ||
      units[kContextDigits + 1] == '0')
    return std::nullopt;
  for (std::size_t i = kContextDigits + 1; i < units.size(); ++i)
    if (units[i] < '0' || units[i] > '9') return std::nullopt;
  return id;
}

template <class Unit>
std::optional<ContextKey> key_of(std::span<const Unit> units) {
  const std::optional<std::uint32_t> id = id_of(units);
  if (!id) return std::nullopt;
  std::uint32_t occurrence = 1;
  if (units.size() > kContextDigits) {
    // The most index entries a message file of the largest size holds.
    constexpr std::uint32_t kMost = 0xFFFFFF / 8;
    occurrence = 0;
    for (std::size_t i = kContextDigits + 1; i < units.size(); ++i)
      occurrence = std::min(occurrence * 10 + (units[i] - '0'), kMost + 1);
  }
  return ContextKey{*id, occurrence};
}

}  // namespace

std::optional<std::uint32_t> context_id(std::span<const std::uint16_t> units) {
  return id_of(units);
}

std::optional<ContextKey> context_key(std::span<const std::uint16_t> units) {
  return key_of(units);
}

std::optional<ContextKey> context_key(std::span<const std::uint8_t> bytes) {
  return key_of(bytes);
}

void refuse_repeated_context(FaultSink& sink, int line, int first_line) {
  const std::string first = std::string(kFirstOnLine) + std::to_string(first_line);
  if (&sink == &throwing_sink())
    fail_at_line(line, std::string(kRepeatedContext.substr(0, kRepeatedContext.size() - 1)) + ", " +
                           first + "\n");
  stop_at(sink, Fault::error_at(kRepeatedContext, line, 1, first));
}

std::optional<std::uint32_t> place_index(std::string_view place, std::string_view file_name) {
  if (place.size() <= file_name.size() + 1 || !place.starts_with(file_name) ||
      place[file_name.size()] != kPlaceSeparator)
    return std::nullopt;
  std::uint32_t n = 0;
  for (const char ch : place.substr(file_name.size() + 1)) {
    if (ch < '0' || ch > '9' || n > 0xFFFFFF) return std::nullopt;
    n = n * 10 + static_cast<std::uint32_t>(ch - '0');
  }
  if (n == 0) return std::nullopt;
  return n;
}

int ContextLines::repeat_of(ContextKey key, int line) {
  if (key.occurrence == 1) {
    if (lines_.empty() && (in_order_.empty() || key.id > in_order_.back().id)) {
      in_order_.push_back({key.id, line});
      return 0;
    }
    const auto found =
        std::lower_bound(in_order_.begin(), in_order_.end(), key.id,
                         [](const Noted& noted, std::uint32_t id) { return noted.id < id; });
    if (found != in_order_.end() && found->id == key.id) return found->line;
  }
  const auto [place, added] = lines_.try_emplace(key.packed(), line);
  return added ? 0 : place->second;
}

void Reader::fault(int line, int column, std::string_view message) const {
  stop_at(*sink_, Fault::error_at(message, line, static_cast<std::size_t>(column)));
}

void Reader::fault_here(std::size_t at, std::string_view message) const {
  fault(line_, column_of(data_, line_start_, at), message);
}

void Reader::fault_at(const Text& text, std::size_t i, std::string_view message) const {
  if (text.quoted.empty()) fault(text.line, 1, message);
  std::size_t k = text.quoted.size() - 1;
  while (k > 0 && text.quoted[k].first_unit > i)
    --k;
  const Text::Quoted& quoted = text.quoted[k];
  // Walks the quoted string again to the element that gave unit i.
  std::size_t at = quoted.start;
  std::size_t unit = quoted.first_unit;
  const std::uint8_t* const end = data_.data() + data_.size();
  while (at < data_.size() && data_[at] != '"') {
    std::uint32_t byte = data_[at];
    std::size_t length = 1;
    if (byte == '\\' && at + 1 < data_.size()) {
      byte = escape_value(data_.data() + at + 1, end, length);
      ++length;
    }
    const std::size_t units = byte == kLineFeed       ? 2
                              : byte >= 0xF0          ? 2
                              : (byte & 0xC0) == 0x80 ? 0
                                                      : 1;
    if (unit + units > i) break;
    unit += units;
    at += length;
  }
  fault(quoted.line, column_of(data_, quoted.line_start, at), message);
}

void Reader::check_head(const Entry& head) const {
  static constexpr std::u16string_view kCharset = u"charset=";
  static constexpr std::string_view kUtf8 = "utf-8";
  const auto& units = head.str.units;
  for (std::size_t i = 0; i + kCharset.size() <= units.size(); ++i) {
    if (!std::equal(kCharset.begin(), kCharset.end(),
                    units.begin() + static_cast<std::ptrdiff_t>(i)))
      continue;
    const std::size_t value = i + kCharset.size();
    std::size_t end = value;
    while (end < units.size() && units[end] != ' ' && units[end] != '\t' && units[end] != ';' &&
           units[end] != kCarriageReturn && units[end] != kLineFeed)
      ++end;
    // "utf8", which msgfmt takes with a warning, is the same charset.
    const bool dash = end - value == kUtf8.size();
    bool utf8 = dash || end - value == kUtf8.size() - 1;
    for (std::size_t k = 0, at = value; utf8 && k < kUtf8.size(); ++k) {
      if (kUtf8[k] == '-' && !dash) continue;
      const std::uint32_t unit = units[at++];
      utf8 =
          (unit >= 'A' && unit <= 'Z' ? unit + 0x20 : unit) == static_cast<std::uint8_t>(kUtf8[k]);
    }
    if (!utf8) fault_at(head.str, value, kNotUtf8Charset);
    return;
  }
}

Reader::Encoded Reader::encode_unit(std::uint8_t* out, std::uint32_t unit, std::size_t at,
                                    std::uint16_t* units) const {
  const std::int32_t packed = char_bytes_[unit];
  if (packed >= 0) return {message_file::store_code_bytes(out, packed), 0};
  if (unit != script_text::kOpenBrace) return {nullptr, 0};
  const std::uint8_t* const p = data_.data() + at;
  const std::size_t left = data_.size() - at;
  if (left >= 1 && p[0] == script_text::kOpenBrace) {
    if (brace_code_ < 0) return {nullptr, 0};
    *units = script_text::kOpenBrace;
    return {message_file::put_code(out, static_cast<std::uint32_t>(brace_code_)), 1};
  }
  constexpr auto digits = static_cast<std::size_t>(script_text::kHexCodeDigits);
  if (left < digits + 1 || p[digits] != script_text::kCloseBrace) return {nullptr, 0};
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < digits; ++i) {
    const int digit = hex_digit_value(p[i]);
    if (digit > 15) return {nullptr, 0};
    value = value << 4 | static_cast<std::uint32_t>(digit);
  }
  for (std::size_t i = 0; i <= digits; ++i)
    units[i] = p[i];
  return {message_file::put_raw_code(out, value), digits + 1};
}

std::size_t Reader::read_string(std::size_t at, Text& text) {
  text.quoted.push_back({text.dropped + text.units.size(), at, line_start_, line_});
  const std::size_t size = data_.size();
  const std::uint8_t* const data = data_.data();
  // An empty string, as every untranslated msgstr is, adds nothing.
  if (at < size && data[at] == '"') return at + 1;
  // A short string of plain ASCII that is not encoded, as every msgctxt is,
  // is widened in one go.
  if (text.bytes_end == nullptr) {
    constexpr std::size_t kShort = 32;
    std::size_t end = at;
    while (end < size && end - at < kShort && is_plain_byte(data[end]))
      ++end;
    if (end < size && data[end] == '"') {
      const std::size_t first = text.units.size();
      text.units.resize(first + (end - at));
      std::copy(data + at, data + end, text.units.begin() + static_cast<std::ptrdiff_t>(first));
      return end + 1;
    }
  }
  // Units go into room made ahead for the rest of the line, which the
  // string cannot pass: no element gives more units than it takes bytes (a
  // '{' with its HEX code gives one unit per byte), so the room is made
  // once per string, in time that grows with the string alone. It is still
  // grown where it runs out, as a guard; every element gives at most seven
  // units. While the bytes are written, the units are let go each time the
  // room fills (Text::dropped), so that a huge line takes only that room.
  constexpr std::size_t kSpare = 8;
  constexpr std::size_t kWrittenRoom = 4096;
  std::uint8_t* out = text.bytes_end;
  std::size_t used = text.units.size();
  assert(out == nullptr || used == 0);
  const void* const line_end = std::memchr(data + at, '\n', size - at);
  const std::size_t line_left =
      (line_end != nullptr
           ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(line_end) - data)
           : size) -
      at;
  text.units.resize(used + (out != nullptr ? std::min(line_left, kWrittenRoom) : line_left) +
                    2 * kSpare);
  std::uint16_t* u = text.units.data() + used;
  std::uint16_t* room_end = text.units.data() + text.units.size() - kSpare;
  // The fast decoder reads four bytes at a time.
  const std::size_t fast_end = size >= 4 ? size - 3 : 0;
  // Kept here: the bytes stored through out could alias a member.
  const std::int32_t* const char_bytes = char_bytes_;
  std::uint32_t ch = 0;
  std::uint32_t least = 0;
  int need = 0;
  std::size_t lead_at = 0;
  for (;;) {
    // Whole characters while they are plain ASCII or well-formed two- and
    // three-byte sequences, the bulk of every catalog, decoded without a
    // branch on their kind: the lead byte gives the length and how the bytes
    // make the value. Anything else goes one byte at a time below.
    if (u >= room_end && out != nullptr) {
      // Written so far: the units are let go and the room is used again.
      text.dropped += static_cast<std::size_t>(u - text.units.data());
      u = text.units.data();
    } else if (u >= room_end) {
      // Growing into the room the vector already holds, and doubling only
      // when it is full, keeps the growth linear.
      used = static_cast<std::size_t>(u - text.units.data());
      const std::size_t room = text.units.capacity();
      text.units.resize(room > text.units.size() ? room : 2 * room);
      u = text.units.data() + used;
      room_end = text.units.data() + text.units.size() - kSpare;
    }
    // A character takes at least as many bytes as it gives units, so the
    // room left bounds the bytes the loop may take.
    const std::size_t limit =
        need != 0 ? 0 : std::min(fast_end, at + static_cast<std::size_t>(room_end - u));
    while (at < limit) {
      const std::uint32_t window = load_four(data + at);
      const Lead& lead = kLeads[window & 0xFF];
      if ((window >> 8 & lead.continuation_mask) != lead.continuation_bits) break;
      const std::uint32_t unit =
          (lead.value | (window >> 2 & 0xFC0) | (window >> 16 & 0x3F)) >> lead.shift;
      *u++ = static_cast<std::uint16_t>(unit);
      at += lead.length;
      if (out == nullptr) continue;
      const std::int32_t packed = char_bytes[unit];
      if (packed >= 0) {
        out = message_file::store_code_bytes(out, packed);
        continue;
      }
      const Encoded encoded = encode_unit(out, unit, at, u);
      out = encoded.out;
      at += encoded.taken;
      u += encoded.taken;
    }
    if (u >= room_end) continue;
    if (at == size || data[at] == '\n') fault_here(at, kUnterminatedString);
    const std::size_t here = at;
    std::uint32_t byte = data[at];
    if (byte == '"') break;
    if (byte == '\\') {
      if (at + 1 == size) fault_here(here, kBadEscape);
      std::size_t length = 0;
      byte = escape_value(data + at + 1, data + size, length);
      if (byte == 0) fault_here(here, kBadEscape);
      at += 1 + length;
      if (byte == kLineFeed) {
        if (need != 0) fault_here(lead_at, kBadUtf8);
        *u++ = kCarriageReturn;
        *u++ = kLineFeed;
        if (out != nullptr) out = message_file::put_new_line(out);
        continue;
      }
    } else {
      ++at;
    }
    if (need != 0) {
      if ((byte & 0xC0) != 0x80) fault_here(lead_at, kBadUtf8);
      ch = ch << 6 | (byte & 0x3F);
      if (--need != 0) continue;
      if (ch < least || (ch >= 0xD800 && ch <= 0xDFFF) || ch > 0x10FFFF)
        fault_here(lead_at, kBadUtf8);
      if (ch < 0x10000) {
        *u++ = static_cast<std::uint16_t>(ch);
        if (out != nullptr) {
          const Encoded encoded = encode_unit(out, ch, at, u);
          out = encoded.out;
          at += encoded.taken;
          u += encoded.taken;
        }
      } else {
        *u++ = static_cast<std::uint16_t>(0xD800 + ((ch - 0x10000) >> 10));
        *u++ = static_cast<std::uint16_t>(0xDC00 + ((ch - 0x10000) & 0x3FF));
        out = nullptr;
      }
      continue;
    }
    if (byte < 0x80) {
      if (byte == 0) fault_here(here, kBadUtf8);
      *u++ = static_cast<std::uint16_t>(byte);
      if (out != nullptr) {
        const Encoded encoded = encode_unit(out, byte, at, u);
        out = encoded.out;
        at += encoded.taken;
        u += encoded.taken;
      }
      continue;
    }
    lead_at = here;
    if (byte >= 0xC2 && byte <= 0xDF) {
      need = 1, ch = byte & 0x1F, least = 0x80;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
      need = 2, ch = byte & 0x0F, least = 0x800;
    } else if (byte >= 0xF0 && byte <= 0xF4) {
      need = 3, ch = byte & 0x07, least = 0x10000;
    } else {
      fault_here(here, kBadUtf8);
    }
  }
  if (need != 0) fault_here(lead_at, kBadUtf8);
  text.units.resize(static_cast<std::size_t>(u - text.units.data()));
  text.bytes_end = out;
  if (out != nullptr) {
    // Written whole so far: its units are let go, and the Quoted of the
    // string too, unless it is the text's first.
    text.dropped += text.units.size();
    text.units.clear();
    if (text.quoted.size() > 1) text.quoted.pop_back();
  } else if (text.dropped != 0) {
    read_dropped_again(text);
  }
  return at + 1;
}

void Reader::read_dropped_again(Text& text) {
  const Text::Quoted last = text.quoted.back();
  const Text::Quoted first = text.quoted.front();
  const std::size_t line_start = line_start_;
  const int line = line_;
  // The strings from the first to the one in hand, whose bytes were all read
  // without a fault, as the first reading took them: between two strings
  // only blanks and line ends stand.
  Text again;
  line_start_ = first.line_start;
  line_ = first.line;
  const std::uint8_t* const data = data_.data();
  for (std::size_t at = first.start;;) {
    const bool in_hand = at == last.start;
    at = read_string(at, again);
    if (in_hand) break;
    while (data[at] != '"') {
      if (data[at] == '\n') {
        ++line_;
        line_start_ = at + 1;
      }
      ++at;
    }
    ++at;
  }
  line_start_ = line_start;
  line_ = line;
  assert(again.quoted.back().start == last.start && again.quoted.back().line == last.line);
  text.units = std::move(again.units);
  text.quoted = std::move(again.quoted);
  text.dropped = 0;
}

const std::uint8_t* scan_plain(const std::uint8_t* p, const std::uint8_t* end) {
  while (p < end) {
    const std::uint32_t byte = *p;
    if (byte < 0x80) {
      if (byte == '"') return p;
      if (byte == '\n' || byte == 0) return nullptr;
      if (byte == '\\') {
        if (end - p < 2 || !is_plain_escape(p[1])) return nullptr;
        ++p;
      }
      ++p;
      continue;
    }
    // The length of the character, and the range of its second byte, which
    // leaves out overlong forms, surrogates and values past U+10FFFF.
    std::size_t length = 0;
    std::uint32_t low = 0x80;
    std::uint32_t high = 0xBF;
    if (byte >= 0xC2 && byte <= 0xDF) {
      length = 2;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
      length = 3;
      if (byte == 0xE0) low = 0xA0;
      if (byte == 0xED) high = 0x9F;
    } else if (byte >= 0xF0 && byte <= 0xF4) {
      length = 4;
      if (byte == 0xF0) low = 0x90;
      if (byte == 0xF4) high = 0x8F;
    } else {
      return nullptr;
    }
    if (static_cast<std::size_t>(end - p) < length || p[1] < low || p[1] > high) return nullptr;
    for (std::size_t k = 2; k < length; ++k)
      if ((p[k] & 0xC0) != 0x80) return nullptr;
    p += length;
  }
  return nullptr;
}

std::size_t Reader::skip_string(std::size_t at, Text& text) {
  const std::uint8_t* const data = data_.data();
  const std::size_t first_unit = text.skipped ? 1 : 0;
  const std::uint8_t* const end = data + data_.size();
  // The strings of the lines after it go first to lines_scan_, where there is one.
  constexpr std::size_t kLinesAtOnce = 64;
  const std::uint8_t* starts[kLinesAtOnce];
  const ScannedLines scanned = lines_scan_ != nullptr
                                   ? lines_scan_(data + at, end, starts, kLinesAtOnce)
                                   : ScannedLines{scan_(data + at, end), 0};
  const std::uint8_t* quote = scanned.quote;
  if (quote != nullptr) {
    // A text whose units are passed over is only ever faulted at its first
    // unit (fault_at with 0), which the last string noted before that unit
    // gives: the strings after it are counted as lines, not noted.
    text.quoted.push_back({first_unit, at, line_start_, line_});
    bool any = text.skipped || (scanned.lines > 0 ? starts[0] - 3 : quote) != data + at;
    std::size_t k = 0;
    for (; k < scanned.lines && !any; ++k) {
      ++line_;
      line_start_ = static_cast<std::size_t>(starts[k] - 1 - data);
      text.quoted.push_back({0, line_start_ + 1, line_start_, line_});
      any = (k + 1 < scanned.lines ? starts[k + 1] - 3 : quote) != starts[k];
    }
    if (k < scanned.lines) {
      line_ += static_cast<int>(scanned.lines - k);
      line_start_ = static_cast<std::size_t>(starts[scanned.lines - 1] - 1 - data);
    }
    // The strings of the lines after it, each a line of its own with its
    // quote first, as a msgid of several lines is written, are taken here
    // too, line by line as next() would; the first that scan_ does not
    // take is left to it.
    for (;;) {
      const std::uint8_t* line = quote + 1;
      if (line < end && *line == '\r') ++line;
      if (end - line < 2 || line[0] != '\n' || line[1] != '"') break;
      const std::uint8_t* const again = scan_(line + 2, end);
      if (again == nullptr) break;
      ++line_;
      line_start_ = static_cast<std::size_t>(line + 1 - data);
      if (!any) text.quoted.push_back({0, line_start_ + 1, line_start_, line_});
      any = any || again != line + 2;
      quote = again;
    }
    text.skipped = any;
    return static_cast<std::size_t>(quote - data) + 1;
  }
  const std::size_t after = read_string(at, text);
  text.quoted.back().first_unit = first_unit;
  text.skipped = text.skipped || !text.units.empty();
  text.units.clear();
  return after;
}

std::size_t Reader::read_strings(std::size_t at, Text& text, bool skip) {
  const std::size_t size = data_.size();
  for (bool first = true;; first = false) {
    while (at < size && is_blank(data_[at]))
      ++at;
    const std::size_t after = line_after(at);
    if (after != 0) {
      if (first) fault_here(at, kExpectedString);
      return after;
    }
    if (data_[at] != '"') fault_here(at, kExpectedString);
    at = skip ? skip_string(at + 1, text) : read_string(at + 1, text);
  }
}

std::size_t Reader::line_after(std::size_t at) const {
  const std::size_t size = data_.size();
  if (at == size) return size;
  if (data_[at] == '\n') return at + 1;
  if (data_[at] == '\r' && at + 1 < size && data_[at + 1] == '\n') return at + 2;
  return 0;
}

void Reader::take_comment(std::size_t at, Entry& entry) {
  const void* found = std::memchr(data_.data() + at, '\n', data_.size() - at);
  const std::size_t end =
      found ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - data_.data())
            : data_.size();
  pos_ = found ? end + 1 : end;
  const std::size_t line_end = end > at && data_[end - 1] == '\r' ? end - 1 : end;
  const std::uint8_t kind = at + 1 < line_end ? data_[at + 1] : 0;
  if (kind == '~') {
    entry.fuzzy = false;  // flags and places before it were the obsolete entry's
    entry.place = {};
  }
  if (kind == ':' && entry.place.empty()) {
    std::size_t word = at + 2;
    while (word < line_end && is_blank(data_[word]))
      ++word;
    std::size_t word_end = word;
    while (word_end < line_end && !is_blank(data_[word_end]))
      ++word_end;
    entry.place = {reinterpret_cast<const char*>(data_.data() + word), word_end - word};
  }
  if (kind != ',') return;
  // Flags: words between commas.
  for (std::size_t word = at + 2; word < line_end;) {
    while (word < line_end && (is_blank(data_[word]) || data_[word] == ','))
      ++word;
    std::size_t word_end = word;
    while (word_end < line_end && data_[word_end] != ',' && !is_blank(data_[word_end]))
      ++word_end;
    if (std::string_view(reinterpret_cast<const char*>(data_.data() + word), word_end - word) ==
        "fuzzy")
      entry.fuzzy = true;
    word = word_end;
  }
}

void Reader::clear_entry(Entry& entry) {
  entry.has_context = false;
  entry.fuzzy = false;
  entry.place = {};
  entry.key.reset();
  entry.context.clear();
  entry.id.clear();
  entry.str.clear();
}

bool Reader::next_written(Entry& entry) {
  const std::uint8_t* const data = data_.data();
  const std::size_t size = data_.size();
  const std::size_t first = pos_;
  const std::size_t first_line_start = line_start_;
  const int first_line = line_;
  const auto decline = [&] {
    pos_ = first;
    line_start_ = first_line_start;
    line_ = first_line;
    clear_entry(entry);
    return false;
  };
  // Whether the line at pos_ starts with text, a keyword's start; if so, it
  // becomes the line in hand. (Compared in as many bytes as the text has,
  // known here, so that the compare takes a load or two, not a call.)
  const auto line_starts = [&]<std::size_t n>(const char(&text)[n]) {
    if (size - pos_ < n - 1 || std::memcmp(data + pos_, text, n - 1) != 0) return false;
    line_start_ = pos_;
    ++line_;
    return true;
  };
  // "#." and "#:" lines; any other comment (flags, obsolete entries...) is
  // left to the general reading. The msgctxt names the message, so the
  // place of the "#:" line is not needed (Entry::place).
  while (pos_ < size && data[pos_] == '#') {
    const std::uint8_t kind = pos_ + 1 < size ? data[pos_ + 1] : 0;
    if (kind != '.' && kind != ':') return decline();
    line_start_ = pos_;
    ++line_;
    const void* const found = std::memchr(data + pos_, '\n', size - pos_);
    pos_ = found != nullptr
               ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - data) + 1
               : size;
  }
  // msgctxt "IIIIIIII" or "IIIIIIII#k", a plain string that the general
  // reading widens whole.
  static_assert(kContextStart == "msgctxt \"" && kMsgidStart == "msgid \"");
  if (!line_starts("msgctxt \"")) return decline();
  constexpr std::size_t kLongestContext = kContextDigits + 12;
  const std::size_t digits = pos_ + kContextStart.size();
  // Most entries name the first occurrence of their ID: the quote follows the digits.
  std::size_t quote = digits + kContextDigits;
  if (quote >= size || data[quote] != '"') {
    quote = digits;
    while (quote < size && quote - digits <= kLongestContext && data[quote] != '"')
      ++quote;
  }
  if (size - quote < 2 || data[quote] != '"' || data[quote + 1] != '\n') return decline();
  entry.key = context_key(std::span<const std::uint8_t>(data + digits, quote - digits));
  if (!entry.key) return decline();
  entry.has_context = true;
  entry.context.line = line_;
  entry.context.quoted.push_back({0, digits, line_start_, line_});
  pos_ = quote + 2;
  // msgid, its strings passed over; any further strings on lines of their
  // own are read as next() reads them.
  if (!line_starts("msgid \"")) return decline();
  entry.id.line = line_;
  std::size_t after = skip_string(pos_ + kMsgidStart.size(), entry.id);
  if (after == size || data[after] != '\n') return decline();
  pos_ = after + 1;
  while (pos_ < size && data[pos_] == '"') {
    line_start_ = pos_;
    ++line_;
    pos_ = read_strings(pos_, entry.id, true);
  }
  // msgstr: an empty string, as every untranslated entry has, or any other
  // strings, written from the entry's output.
  if (!line_starts("msgstr \"")) return decline();
  entry.str.line = line_;
  if (char_bytes_ != nullptr) entry.str.bytes_end = output_;
  if (size - pos_ >= 10 && data[pos_ + 8] == '"' && data[pos_ + 9] == '\n') {
    entry.str.quoted.push_back({0, pos_ + 8, line_start_, line_});
    pos_ += 10;
  } else {
    pos_ = read_strings(pos_ + 6, entry.str);
  }
  // Blank lines and strings of the msgstr up to the next entry's first line.
  for (;;) {
    if (pos_ == size) return true;
    const std::uint8_t byte = data[pos_];
    if (byte == '\n') {
      line_start_ = pos_++;
      ++line_;
    } else if (byte == '"') {
      line_start_ = pos_;
      ++line_;
      pos_ = read_strings(pos_, entry.str);
    } else if (is_blank(byte) || byte == '\r') {
      return decline();
    } else {
      return true;
    }
  }
}

bool Reader::next(Entry& entry) {
  clear_entry(entry);
  if (written_ && scan_ != nullptr && !encode_ids_ && next_written(entry)) return true;
  State state = State::kNone;
  Text* current = nullptr;
  bool skip = false;  // whether the strings of current are passed over
  while (pos_ < data_.size()) {
    const std::size_t start = pos_;
    std::size_t at = start;
    while (at < data_.size() && is_blank(data_[at]))
      ++at;
    const std::size_t blank_end = line_after(at);
    // A comment line or a keyword after a complete entry belongs to the next one.
    const bool comment = blank_end == 0 && data_[at] == '#';
    const bool keyword = blank_end == 0 && data_[at] != '"' && !comment;
    if (state == State::kStr && (comment || keyword)) return true;
    line_start_ = start;
    ++line_;
    if (blank_end != 0) {
      pos_ = blank_end;
      continue;
    }
    if (comment) {
      if (state == State::kContext) fault_here(at, kExpectedMsgid);
      if (state == State::kId) fault_here(at, kExpectedMsgstr);
      take_comment(at, entry);
      continue;
    }
    if (!keyword) {
      if (current == nullptr) fault_here(at, kExpectedMsgid);
      pos_ = read_strings(at, *current, skip);
      continue;
    }
    std::size_t word_end = at;
    while (word_end < data_.size() && is_keyword_byte(data_[word_end]))
      ++word_end;
    const std::string_view word(reinterpret_cast<const char*>(data_.data() + at), word_end - at);
    if (word == "msgctxt") {
      if (state != State::kNone)
        fault_here(at, state == State::kId ? kExpectedMsgstr : kExpectedMsgid);
      entry.has_context = true;
      current = &entry.context;
      state = State::kContext;
    } else if (word == "msgid") {
      if (state == State::kId) fault_here(at, kExpectedMsgstr);
      current = &entry.id;
      state = State::kId;
    } else if (word == "msgstr") {
      if (state != State::kId) fault_here(at, kExpectedMsgid);
      current = &entry.str;
      state = State::kStr;
    } else if (word == "msgid_plural" || word.starts_with("msgstr[")) {
      fault_here(at, kPluralForms);
    } else {
      fault_here(at, kUnknownKeyword);
    }
    current->line = line_;
    // The message bytes go from the entry's output; a fuzzy entry's msgstr
    // is not used, nor the header's (no msgctxt, an empty msgid), which
    // would take the output's first page for nothing: where a caller takes
    // such an entry as a message after all, it encodes the units.
    if (char_bytes_ != nullptr && state != State::kContext &&
        !(state == State::kStr && (entry.fuzzy || (!entry.has_context && entry.id.empty()))) &&
        !(state == State::kId && !encode_ids_))
      current->bytes_end = output_;
    skip = state == State::kId && !encode_ids_ && scan_ != nullptr;
    pos_ = read_strings(word_end, *current, skip);
  }
  if (state == State::kStr) return true;
  if (state != State::kNone) fault_here(data_.size(), script_text::kUnexpectedEnd);
  return false;
}

}  // namespace kalvo::po_file
