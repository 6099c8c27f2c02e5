// The check's lookups, derived in one pass over every code's bytes.
#include "convert/check_lookups.hpp"

#include <algorithm>

#include "formats/script_format.hpp"

namespace kalvo {

namespace mf = message_file;
namespace st = script_text;

CheckLookups derive_check_lookups(const CharacterMaps& maps, const Lookups& lookups) {
  CheckLookups check;
  check.kernel = lookups.kernel;
  check.comes_back_other.assign(CharacterMaps::kSize / 64, 0);
  check.text_to_font = maps.text_to_font;
  check.end_or_control.assign(CharacterMaps::kSize / 64, 0);
  check.run_sizes.resize(CharacterMaps::kSize);
  for (std::uint32_t u = 0; u < CharacterMaps::kSize; ++u) {
    const std::int32_t packed = lookups.text_to_bytes[u];
    check.run_sizes[u] = packed < 0
                             ? CheckLookups::kStop
                             : static_cast<std::int8_t>(static_cast<std::uint32_t>(packed) >> 16);
  }
  // One pass over every code's bytes: the end and the control codes, and the
  // characters written for a code they do not read back as.
  for (std::uint32_t bytes = 0; bytes < CharacterMaps::kSize; ++bytes) {
    const std::int32_t text = lookups.bytes_to_text[bytes];
    std::uint32_t u;
    std::int32_t back;
    if (text >= 0) {
      u = static_cast<std::uint32_t>(text);
      back = lookups.text_to_bytes[u];
      if (back < 0) continue;  // a character that does not come back at all is an error when read
    } else if (text == Lookups::kWriteBrace) {
      u = st::kOpenBrace;
      if (lookups.brace_code < 0) continue;
      back = mf::pack_code_bytes(static_cast<std::uint32_t>(lookups.brace_code));
    } else {
      // Only bytes whose first is a lead byte are a two-byte code.
      const bool control = text == Lookups::kWriteHex &&
                           mf::is_lead_byte(static_cast<std::uint8_t>(bytes)) &&
                           is_control_code(static_cast<std::uint32_t>(mf::code_of_bytes(bytes)));
      if (control || text == Lookups::kWriteEnd)
        check.end_or_control[bytes >> 6] |= std::uint64_t{1} << (bytes & 63);
      if (control) check.first_control_lead = std::min(check.first_control_lead, bytes & 0xFF);
      continue;
    }
    const std::int32_t code = mf::code_of_bytes(bytes);
    if (mf::pack_code_bytes(static_cast<std::uint32_t>(code)) == back) continue;
    check.comes_back_other[u >> 6] |= std::uint64_t{1} << (u & 63);
    // A run of plain characters stops at it.
    check.run_sizes[u] = CheckLookups::kStop;
  }
  check.paired_run_sizes = check.run_sizes;
  check.paired_run_sizes[st::kCarriageReturn] = static_cast<std::int8_t>(
      static_cast<std::uint32_t>(mf::pack_code_bytes(mf::kNewLineCode)) >> 16);
  check.paired_run_sizes[st::kLineFeed] = 0;
  check.paired_run_sizes[st::kStartId] = CheckLookups::kStop;
  return check;
}

}  // namespace kalvo
