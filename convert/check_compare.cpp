// The comparison with the original: message by message in the order read,
// each fault at its place in the script.
#include "convert/check_compare.hpp"

#include <algorithm>
#include <span>
#include <string>
#include <utility>

#include "formats/text_hints.hpp"

namespace kalvo {

namespace cm = check_messages;

namespace {

std::string hex_code_text(std::uint32_t code) {
  std::string out(1, '{');
  out += text_hints::hex4(code);
  out += '}';
  return out;
}

std::string codes_text(std::span<const std::uint16_t> codes) {
  if (codes.empty()) return "none";
  std::string out;
  for (const std::uint16_t code : codes)
    out += hex_code_text(code);
  return out;
}

}  // namespace

// Reports the count, then message by message in the order read, the first
// ID that differs (after which the IDs no longer line up), naming the
// message missing or added where one is, and in each message the first
// control code that differs, at its place (at the END MARK where the
// script's message has fewer).
void compare_with_original(ScriptRead& ours, const MessageCodes& original,
                           std::string_view original_name) {
  if (!ours.comparable) return;
  std::string quoted(1, '\'');
  quoted += original_name;
  quoted += '\'';
  if (!original.readable) {
    ours.add(Fault::note_at(cm::kNotCompared, 1, 1,
                            quoted + ": " + std::string(cm::kHintUnreadableOriginal)),
             0);
    return;
  }
  // Where every ID and every message's codes are the same, nothing differs
  // but perhaps the count: three comparisons of whole lists instead of one
  // a message.
  const bool all_same = ours.ids == original.ids && ours.codes_end == original.codes_end &&
                        ours.codes == original.codes;
  const std::size_t read = all_same ? 0 : std::min(ours.ids.size(), original.ids.size());
  bool ids_differ = false;
  for (std::size_t i = 0; i < read; ++i) {
    const std::uint32_t id = ours.ids[i];
    if (id != original.ids[i]) {
      if (!ids_differ) {
        std::string why = "an ID was changed, or messages were added, removed or moved";
        if (i + 1 < original.ids.size() && original.ids[i + 1] == id)
          why = "the original's message " + id_text(original.ids[i]) + " is missing before it";
        else if (i + 1 < ours.ids.size() && ours.ids[i + 1] == original.ids[i])
          why = "the message " + id_text(id) + " is not in the original here";
        ours.add(Fault::warning_at(cm::kIdDiffers, "message " + std::to_string(i + 1) +
                                                       " has the ID " + id_text(id) +
                                                       ", the original " + quoted + " has " +
                                                       id_text(original.ids[i]) + " there: " + why),
                 ours.id_places[i]);
      }
      ids_differ = true;
      continue;
    }
    const std::span<const std::uint16_t> mine = ours.codes_of(i);
    const std::size_t begin = i == 0 ? 0 : original.codes_end[i - 1];
    const std::span<const std::uint16_t> theirs(original.codes.data() + begin,
                                                original.codes_end[i] - begin);
    if (std::equal(mine.begin(), mine.end(), theirs.begin(), theirs.end())) continue;
    const auto a = std::mismatch(mine.begin(), mine.end(), theirs.begin(), theirs.end()).first;
    const auto k = static_cast<std::size_t>(a - mine.begin());
    const std::size_t place =
        k < mine.size() ? ours.code_places[ours.first_code_of(i) + k] : ours.end_places[i];
    ours.add(Fault::warning_at(cm::kControlCodesDiffer, "message " + id_text(id) + " has " +
                                                            codes_text(mine) + ", the original " +
                                                            quoted + " has " + codes_text(theirs)),
             place);
  }
  if (ours.count != original.count) {
    std::string detail = "line 1 counts " + std::to_string(ours.count) + ", the original " +
                         quoted + " holds " + std::to_string(original.count);
    if (!ids_differ && ours.ids.size() < original.ids.size())
      detail +=
          "; its message " + id_text(original.ids[ours.ids.size()]) + " is missing at the end";
    else if (!ids_differ && ours.ids.size() > original.ids.size())
      detail += "; the message " + id_text(ours.ids[original.ids.size()]) + " is not in it";
    ours.add(Fault::warning_at(cm::kCountDiffers, std::move(detail)), 0);
  }
}

}  // namespace kalvo
