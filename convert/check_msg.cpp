// The check of a message file: the conversion's message reader with a sink
// that keeps every fault, one index entry after another.
#include <string>

#include "convert/check.hpp"
#include "formats/message_format.hpp"
#include "formats/script_format.hpp"
#include "formats/text_hints.hpp"

namespace kalvo {

namespace mf = message_file;
namespace st = script_text;
namespace cm = check_messages;
namespace hints = text_hints;

namespace {

using Severity = Fault::Severity;

// Names the index entry in hand in front of the reader's detail, counts, and
// passes every fault on.
class MessageFaults final : public FaultSink {
 public:
  explicit MessageFaults(FaultSink& out) : out_(out) {}

  // Entries are counted from 1, as the script counts its messages.
  void at_entry(std::uint32_t i, std::uint32_t id) {
    entry_ = "index entry " + std::to_string(i + 1) + " (ID [" + hints::hex8(id) + "]): ";
  }

  void take(Fault fault) override {
    if (fault.severity == Severity::kError) ++counts_.errors;
    if (fault.severity == Severity::kWarning) ++counts_.warnings;
    fault.detail = entry_ + fault.detail;
    out_.take(std::move(fault));
  }

  const CheckCounts& counts() const { return counts_; }

 private:
  FaultSink& out_;
  std::string entry_;
  CheckCounts counts_;
};

// Script units a code is written as (MSG-to-TXT): a character, "{{", a line
// break or a HEX code.
std::uint64_t units_of(std::int32_t text) {
  if (text >= 0) return 1;
  return text == Lookups::kWriteHex ? st::kHexCodeUnits : 2;
}

}  // namespace

CheckCounts check_msg(std::span<const std::uint8_t> msg, const Lookups& lookups,
                      const CheckLookups& check, FaultSink& sink) {
  MessageFaults faults(sink);
  mf::Index index{};
  try {
    index = mf::read_index(msg, faults);
  } catch (const StopReading&) {
    return faults.counts();
  }
  std::vector<std::uint64_t> reported(CharacterMaps::kSize / 64, 0);
  // The script text's length in units: the mark, the TOTAL line, and per
  // entry its head, body and END MARK.
  std::uint64_t units = 13;
  for (std::uint32_t i = 0; i < index.count; ++i) {
    const mf::IndexEntry entry = mf::index_entry(msg, i);
    faults.at_entry(i, entry.id);
    units += st::kEntryHeadUnits + st::kEndMarkUnits;
    try {
      std::size_t pos = mf::message_start(msg, index, entry, faults);
      for (;;) {
        const std::size_t at = pos;
        const mf::Decoded step = mf::decode_code(msg, pos, faults);
        if (step.code == mf::Decoded::kEnd) break;
        pos = step.next;
        const std::int32_t text = lookups.bytes_to_text[mf::bytes_of_code(step.code)];
        units += units_of(text);
        const std::uint32_t u =
            text == Lookups::kWriteBrace ? st::kOpenBrace : static_cast<std::uint32_t>(text);
        if ((text < 0 && text != Lookups::kWriteBrace) || !check.flagged(u)) continue;
        const std::int32_t back =
            u == st::kOpenBrace
                ? (lookups.brace_code < 0
                       ? lookups.brace_code
                       : mf::pack_code_bytes(static_cast<std::uint32_t>(lookups.brace_code)))
                : lookups.text_to_bytes[u];
        const auto code = static_cast<std::uint32_t>(step.code);
        std::uint64_t& word = reported[u >> 6];
        const std::uint64_t bit = std::uint64_t{1} << (u & 63);
        if (back == mf::pack_code_bytes(code) || (word & bit) != 0) continue;
        word |= bit;
        faults.take(
            Fault::warning(cm::kComesBackAsAnother,
                           "the code " + hints::hex4(code) + " at byte offset " +
                               hints::hex_offset(at) + " is written as " + hints::describe_unit(u) +
                               ", which is read back as " + hints::hex4(mf::code_of_packed(back)) +
                               " (the font holds its character in several slots, or the table maps "
                               "several font characters to it)"));
      }
    } catch (const StopReading&) {
      continue;
    }
    if (2 * units > mf::kMaxWrittenSize) {
      faults.take(Fault::error(mf::kOutputTooBig, "the script text would pass " +
                                                      std::to_string(mf::kMaxWrittenSize) +
                                                      " bytes here: split the message file"));
      break;
    }
  }
  return faults.counts();
}

}  // namespace kalvo
