// Arbitrary bytes checked as a script text (or as a message file), beside the
// conversion of the same bytes: the check never crashes, finds an error
// exactly where the conversion fails, and its first error is the one the
// conversion ends with, byte for byte, where the lines of a script end in
// CR LF (else the check counts lines as editors do) and the conversion does
// not stop at the end of the file for a message that lost its {end} (the
// check names that message instead).
#include <string>
#include <vector>

#include "convert/check.hpp"
#include "convert/check_compare.hpp"
#include "convert/check_txt.hpp"
#include "convert/message_codes.hpp"
#include "convert/msg_to_txt.hpp"
#include "convert/po_to_msg.hpp"
#include "convert/txt_to_msg.hpp"
#include "formats/message_format.hpp"
#include "formats/script_format.hpp"
#include "fuzz_support.hpp"

namespace {

using namespace kalvo;

class Keeper final : public FaultSink {
 public:
  std::vector<Fault> errors;
  void take(Fault fault) override {
    if (fault.severity == Fault::Severity::kError) errors.push_back(std::move(fault));
  }
};

// The console text a run would end with for fault.
std::string normal_text(const Fault& fault) {
  try {
    throwing_sink().take(fault);
  } catch (const Failure& failure) {
    return failure.console_text();
  }
  std::fputs("the throwing sink kept an error\n", stderr);
  std::abort();
}

const CheckLookups& check_lookups(const fuzzing::Tables& tables) {
  static const CheckLookups identity =
      derive_check_lookups(fuzzing::identity_maps().maps, fuzzing::identity_maps().lookups);
  static const CheckLookups shuffled =
      derive_check_lookups(fuzzing::shuffled_maps().maps, fuzzing::shuffled_maps().lookups);
  return &tables == &fuzzing::identity_maps() ? identity : shuffled;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A script text starts with the mark's byte FF; other bytes are read as a
  // message file. The size picks the maps and whether to compare.
  const bool as_msg = size > 0 && data[0] != 0xFF;
  const bool identity = (size & 2) != 0;
  const bool compared = (size & 4) != 0;
  const fuzzing::Tables& tables = identity ? fuzzing::identity_maps() : fuzzing::shuffled_maps();
  const std::span<const std::uint8_t> bytes(data, size);

  std::string normal;
  const bool converts = fuzzing::completes([&] {
    try {
      if (as_msg)
        convert_msg_to_txt(bytes, tables.lookups);
      else
        convert_txt_to_msg(bytes, tables.lookups);
    } catch (const Failure& failure) {
      normal = failure.console_text();
      throw;
    }
  });

  Keeper keeper;
  if (as_msg) {
    check_msg(bytes, tables.lookups, check_lookups(tables), keeper);
    // The fast reading of an original is the plain one on every input.
    if (read_message_codes(bytes, check_lookups(tables)) !=
        read_message_codes_plain(bytes, check_lookups(tables))) {
      std::fputs("the fast reading of the control codes differs from the plain one\n", stderr);
      std::abort();
    }
  } else if (compared) {
    // The bytes also stand in for the original message file, to run the comparison.
    ScriptRead read = check_txt(bytes, tables.lookups, check_lookups(tables));
    compare_with_original(read, read_message_codes(bytes, check_lookups(tables)), "original.msg");
    report_script(read, keeper);
  } else {
    check_txt(bytes, tables.lookups, check_lookups(tables), keeper);
  }

  // The same bytes as a catalog: the check of a catalog never crashes, and
  // finds an error wherever its conversion fails.
  {
    Keeper po_keeper;
    check_po(bytes, tables.lookups, check_lookups(tables), po_keeper, Pieces{1});
    const bool po_converts = fuzzing::completes([&] { convert_po_to_msg(bytes, tables.lookups); });
    if (!po_converts && po_keeper.errors.empty()) {
      std::fputs("the catalog's conversion fails, its check finds no error\n", stderr);
      std::abort();
    }
  }

  if (converts != keeper.errors.empty()) {
    std::fprintf(stderr, "conversion %s, check found %zu errors\n", converts ? "passes" : "fails",
                 keeper.errors.size());
    std::abort();
  }
  // Where a message file's script grows too big, the two may meet another
  // fault of the same message first.
  // Where lines end otherwise, the message is the conversion's, and the line
  // the one an editor shows.
  const bool same_lines = as_msg || script_text::line_ends_paired(bytes);
  if (converts || normal == std::string(message_file::kOutputTooBig) + "\n") return 0;
  const Fault& first = keeper.errors.front();
  if (!as_msg && first.message == check_messages::kEndMarkMissing) return 0;
  const std::string checked = normal_text(first);
  const bool agree = same_lines ? checked == normal
                                : normal.ends_with(": " + std::string(first.message)) ||
                                      (first.form == Fault::Form::kPlain && checked == normal);
  if (!agree) {
    std::fprintf(stderr, "conversion fails with '%s', the check first with '%s'\n", normal.c_str(),
                 checked.c_str());
    std::abort();
  }
  return 0;
}
