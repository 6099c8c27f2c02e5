#include "convert/msg_to_txt.hpp"

#include <algorithm>
#include <array>
#include <bitset>
#include <numeric>

#include "convert/output_buffer.hpp"
#include "convert/vector_loops.hpp"
#include "formats/message_format.hpp"
#include "formats/message_walk.hpp"
#include "formats/script_format.hpp"

namespace kalvo {

namespace mf = message_file;
namespace st = script_text;

namespace {

// The size the script of msg will most likely have. Each byte of a plain
// message file gives about one unit, and each index entry its ID line and
// END MARK; where the codes of the first 16 KiB of messages take more of the
// script a byte than that (HEX codes, "{{"), the size they show, with a
// sixteenth to spare, so that the output seldom has to grow and be copied.
std::size_t likely_script_size(std::span<const std::uint8_t> msg, const mf::Index& index,
                               const Lookups& lookups) {
  constexpr std::size_t kSampledLeast = 1 << 20;
  constexpr std::size_t kSample = 16 * 1024;
  const std::size_t entries = 48 * std::size_t{index.count} + 64;
  const std::size_t plain = 2 * msg.size() + entries;
  if (msg.size() < kSampledLeast || index.text_area >= msg.size() - 1) return plain;
  const std::uint8_t* p = msg.data() + index.text_area;
  const std::uint8_t* const end =
      p + std::min(kSample, static_cast<std::size_t>(msg.size() - 1 - index.text_area));
  const std::size_t sampled = static_cast<std::size_t>(end - p);
  std::size_t written = 0;
  while (p < end) {
    written += lookups.code_texts[mf::code_slot(p[0], p[1])].bytes[CodeText::kLength];
    p += mf::is_lead_byte(p[0]) ? 2 : 1;
  }
  const auto text = static_cast<std::size_t>(msg.size() - index.text_area);
  const std::size_t shown =
      static_cast<std::size_t>(static_cast<double>(written) / static_cast<double>(sampled) *
                               static_cast<double>(text) * (1.0 + 1.0 / 16));
  // At most four times the plain size, so that a file whose first messages
  // are unlike the rest takes no more than the growth by doubling would.
  return std::clamp(shown + entries, plain, 4 * plain);
}

// Whether the range pays for its check in the vector loop: where fewer than
// one in eight 16-byte pieces of the first 64 KiB of messages lie wholly in
// it (as in text of mixed scripts, whose runs of such codes are short), the
// check costs more than the widening gains.
bool widening_pays(std::span<const std::uint8_t> msg, std::uint64_t text_area,
                   const vector_loops::SingleUnits& singles) {
  constexpr std::size_t kSample = 64 * 1024;
  constexpr std::size_t kPiece = 16;
  if (singles.span == 0 || text_area >= msg.size()) return false;
  const auto from = static_cast<std::size_t>(text_area);
  const std::size_t end = std::min(msg.size(), from + kSample);
  std::size_t pieces = 0;
  std::size_t whole = 0;
  for (std::size_t at = from; at + kPiece <= end; at += kPiece) {
    unsigned outside = 0;
    for (std::size_t k = 0; k < kPiece; ++k)
      outside |= static_cast<unsigned>(static_cast<std::uint8_t>(msg[at + k] - singles.first) >
                                       singles.span);
    ++pieces;
    whole += outside == 0;
  }
  return pieces > 0 && 8 * whole >= pieces;
}

// The groups of 64 code slots whose units the AVX-512 loop holds: of those
// with codes written as one unit, the most used in the first 16 KiB of
// messages, then those with the most such codes. Codes of the other groups
// are written from their text entries, as slowly as a HEX code but the same.
// The loop pays where those other codes are few: at most one in 16 bytes of
// the sample (two a block, which it writes without a branch); HEX-heavy text
// goes faster through the AVX2 loop.
struct UnitGroupChoice {
  vector_loops::UnitGroups groups;
  bool pays;
};
UnitGroupChoice unit_groups_of(std::span<const CodeText> code_texts,
                               std::span<const std::uint8_t> msg, std::uint64_t text_area) {
  constexpr std::size_t kSample = 16 * 1024;
  constexpr std::size_t kGroupSlots = 64;
  constexpr std::size_t kGroups = mf::kCodeSlots / kGroupSlots;
  auto one_unit = [&](std::size_t slot) { return code_texts[slot].bytes[CodeText::kLength] == 2; };
  auto unit_of = [&](std::size_t slot) {
    return static_cast<std::uint16_t>(code_texts[slot].bytes[0] | code_texts[slot].bytes[1] << 8);
  };
  std::array<std::size_t, kGroups> used{};
  std::array<std::size_t, kGroups> one_units{};
  for (std::size_t slot = 0; slot < mf::kCodeSlots; ++slot)
    one_units[slot / kGroupSlots] += one_unit(slot);
  const auto from = static_cast<std::size_t>(std::min<std::uint64_t>(text_area, msg.size()));
  const std::size_t end = std::min(msg.size(), from + kSample);
  // Each code of the sample by its slot (the end byte's too).
  auto for_each_code = [&](auto action) {
    for (std::size_t at = from; at < end;) {
      const bool two = mf::is_lead_byte(msg[at]) && at + 1 < end;
      action(two ? mf::code_slot(msg[at], msg[at + 1]) : msg[at]);
      at += two ? 2 : 1;
    }
  };
  for_each_code([&](unsigned slot) { used[slot / kGroupSlots] += one_unit(slot); });
  std::array<std::size_t, kGroups> order;
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return used[a] != used[b] ? used[a] > used[b] : one_units[a] > one_units[b];
  });
  UnitGroupChoice choice{};
  vector_loops::UnitGroups& groups = choice.groups;
  std::bitset<0x10000> taken;
  std::array<bool, kGroups> held_group{};
  for (std::size_t k = 0; k < vector_loops::kUnitGroups; ++k) {
    const bool held = one_units[order[k]] > 0;
    held_group[order[k]] = held;
    groups.group[k] = held ? static_cast<std::uint16_t>(order[k]) : vector_loops::kNoGroup;
    for (std::size_t slot = order[k] * kGroupSlots; held && slot < (order[k] + 1) * kGroupSlots;
         ++slot) {
      if (one_unit(slot)) taken.set(unit_of(slot));
    }
  }
  // A unit no held code is written as marks the codes written otherwise
  // (there are more units than slots).
  groups.none = 0xFFFF;
  while (taken.test(groups.none))
    --groups.none;
  for (std::size_t k = 0; k < vector_loops::kUnitGroups; ++k) {
    for (std::size_t j = 0; j < kGroupSlots; ++j) {
      const std::size_t slot = order[k] * kGroupSlots + j;
      groups.units[k][j] =
          groups.group[k] != vector_loops::kNoGroup && one_unit(slot) ? unit_of(slot) : groups.none;
    }
  }
  std::size_t others = 0;
  for_each_code([&](unsigned slot) {
    others += slot != mf::kEndByte && !(one_unit(slot) && held_group[slot / kGroupSlots]);
  });
  choice.pays = 16 * others <= end - from;
  return choice;
}

// The script text of each message, as an action over the message walk.
class ScriptWriter {
 public:
  static constexpr bool kWindow = true;
  static constexpr bool kKernel = true;
  // Below this size of message file, choosing the AVX-512 loop's unit groups
  // costs more than the loop gains over the AVX2 one.
  static constexpr std::size_t kAvx512Least = 64 * 1024;

  ScriptWriter(std::span<const std::uint8_t> msg, const mf::Index& index, const Lookups& lookups,
               OutputBuffer& out)
      : msg_(msg),
        index_(index),
        bytes_to_text_(lookups.bytes_to_text.data()),
        code_texts_(lookups.code_texts.data()),
        out_(out),
        vector_(lookups.kernel == Kernel::kAvx2),
        avx512_(vector_ && (lookups.script_avx512 == ScriptAvx512::kAlways ||
                            (lookups.script_avx512 == ScriptAvx512::kWherePays &&
                             msg.size() >= kAvx512Least))) {
    if (avx512_) {
      const UnitGroupChoice choice = unit_groups_of(lookups.code_texts, msg, index.text_area);
      unit_groups_ = choice.groups;
      avx512_ = choice.pays || lookups.script_avx512 == ScriptAvx512::kAlways;
    }
    if (vector_ && !avx512_) {
      singles_ = lookups.single_units;
      if (!widening_pays(msg, index.text_area, singles_)) singles_ = {};
    }
  }

  void begin(std::uint8_t*& at, std::uint32_t, const mf::IndexEntry& entry) {
    at = st::put_entry_head(out_.room(at, 2 * st::kEntryHeadUnits), entry.id);
  }

  // The vector loop goes as far as it can without asking for room, so that
  // the buffer grows and fails exactly where the portable loop has it.
  mf::KernelStep<std::uint8_t*> kernel(const std::uint8_t* p, std::uint8_t* at, std::uint32_t i) {
    if (!vector_) return {p, at, i, false};
    const vector_loops::MessageRun run{msg_, index_.text_area, i, index_.count, singles_};
    const vector_loops::ScriptStep step =
        avx512_ ? vector_loops::write_script_avx512(p, msg_.data() + msg_.size(), at,
                                                    out_.safe_end(), code_texts_, run, unit_groups_)
                : vector_loops::write_script_avx2(p, msg_.data() + msg_.size(), at, out_.safe_end(),
                                                  code_texts_, run);
    return {step.p, step.at, step.entry, step.ended};
  }

  bool window_ready() const { return true; }
  const std::uint8_t* safe_end() { return out_.safe_end(); }

  // Each code is one lookup that tells how it is written.
  struct Window {
    const std::int32_t* bytes_to_text;
    mf::WindowStep code(std::uint8_t*& at, mf::CodeBytes bytes) const {
      const std::int32_t text = bytes_to_text[mf::value(bytes)];
      if (text >= 0) {
        at = st::put_unit(at, static_cast<std::uint32_t>(text));
      } else {
        if (text == entry_of(WriteAs::kEnd)) return mf::WindowStep::kEnded;
        at = put_code_text<CodeForm::kScript>(at, bytes, text, nullptr);
      }
      return mf::WindowStep::kTaken;
    }
  };
  Window window() const { return {bytes_to_text_}; }

  void code(std::uint8_t*& at, mf::Code code) {
    const mf::CodeBytes bytes = mf::bytes_of(code);
    at = put_code_text<CodeForm::kScript>(out_.room(at, 2 * st::kHexCodeUnits), bytes,
                                          bytes_to_text_[mf::value(bytes)], nullptr);
  }

  void end(std::uint8_t*& at, std::uint32_t, const mf::IndexEntry&) {
    at = st::put_end_mark(out_.room(at, 2 * st::kEndMarkUnits));
  }

 private:
  std::span<const std::uint8_t> msg_;
  const mf::Index& index_;
  const std::int32_t* bytes_to_text_;
  const CodeText* code_texts_;
  OutputBuffer& out_;
  bool vector_;
  bool avx512_;
  vector_loops::SingleUnits singles_;
  vector_loops::UnitGroups unit_groups_;
};

}  // namespace

ByteBuffer convert_msg_to_txt(std::span<const std::uint8_t> msg, const Lookups& lookups) {
  const mf::Index index = mf::read_index(msg);
  // The buffer grows where the likely size is short.
  OutputBuffer out(mf::kMaxWrittenSize, likely_script_size(msg, index, lookups));
  ScriptWriter writer(msg, index, lookups, out);
  std::uint8_t* const at =
      mf::walk_messages(msg, index, 0, index.count, writer, st::put_head(out.begin(), index.count));
  return out.finish(at);
}

}  // namespace kalvo
