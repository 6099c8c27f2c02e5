// Arbitrary bytes as a PO catalog, converted to a message file: every fault
// must be the tool's own, the catalog read in pieces must give what it gives
// read whole, and the catalog the tool writes for the result must read back.
// The plain-run scan of every kernel must find what the portable one finds,
// and the catalog read over the message file it gave must give the same with
// every kernel.
#include <functional>
#include <string>

#include "convert/msg_to_po.hpp"
#include "convert/po_to_msg.hpp"
#include "convert/vector_loops.hpp"
#include "formats/po_format.hpp"
#include "fuzz_support.hpp"

namespace {

// The message file, or the console text of the failure.
std::string outcome(const std::function<kalvo::ByteBuffer()>& convert) {
  try {
    const kalvo::ByteBuffer msg = convert();
    return std::string(msg.begin(), msg.end());
  } catch (const kalvo::Failure& failure) {
    return "failure: " + failure.console_text();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kalvo;
  const Lookups& maps =
      (size > 0 && (data[0] & 1) ? fuzzing::identity_maps() : fuzzing::shuffled_maps()).lookups;
  const unsigned pieces = size > 0 ? 2 + data[0] / 2 % 4 : 2;
  if (outcome([&] {
        return convert_po_to_msg({data, size}, maps, throwing_sink(), nullptr, Pieces{pieces, 0});
      }) != outcome([&] {
        return convert_po_to_msg({data, size}, maps);
      })) {
    std::fputs("the catalog read in pieces differs from the catalog read whole\n", stderr);
    std::abort();
  }
  if (fastest_kernel(processor_has_avx2()) == Kernel::kAvx2) {
    for (std::size_t from = 0; from < size && from < 64; ++from) {
      if (po_file::scan_plain(data + from, data + size) !=
          vector_loops::scan_po_plain_avx2(data + from, data + size)) {
        std::fputs("the vector scan differs from the portable scan\n", stderr);
        std::abort();
      }
    }
    // Over well-formed bytes, the scans that look for stops and escapes
    // alone, of one string and of a msgid's lines, find the same from the
    // start of every character.
    if (vector_loops::utf8_well_formed_avx2(data, size)) {
      for (std::size_t from = 0; from < size && from < 64; ++from) {
        if ((data[from] & 0xC0) == 0x80) continue;
        const std::uint8_t* const end = data + size;
        const std::uint8_t* const plain = po_file::scan_plain(data + from, end);
        if (vector_loops::scan_po_checked_avx2(data + from, end) != plain) {
          std::fputs("the checked scan differs from the portable scan\n", stderr);
          std::abort();
        }
        const std::uint8_t* starts[4];
        const po_file::ScannedLines lines =
            vector_loops::scan_po_lines_checked_avx2(data + from, end, starts, 4);
        const std::uint8_t* quote = plain;
        std::size_t k = 0;
        bool same_starts = true;
        for (; quote != nullptr && end - quote >= 3 && quote[1] == '\n' && quote[2] == '"' && k < 4;
             ++k) {
          const std::uint8_t* const again = po_file::scan_plain(quote + 3, end);
          if (again == nullptr) break;
          same_starts = same_starts && k < lines.lines && starts[k] == quote + 3;
          quote = again;
        }
        if (!same_starts || lines.quote != quote || lines.lines != k) {
          std::fputs("the lines scan differs from the portable scan line by line\n", stderr);
          std::abort();
        }
      }
    }
  }
  ByteBuffer msg;
  if (!fuzzing::completes([&] { msg = convert_po_to_msg({data, size}, maps); })) return 0;
  Lookups portable = maps;
  portable.kernel = Kernel::kPortable;
  const Lookups vector = fuzzing::with_fastest_loops(maps);
  if (outcome([&] {
        return convert_po_over_msg({data, size}, msg, "fuzz.msg", portable);
      }) != outcome([&] {
        return convert_po_over_msg({data, size}, msg, "fuzz.msg", vector);
      })) {
    std::fputs("the catalog over its message file differs by kernel\n", stderr);
    std::abort();
  }
  // The message file's own catalog reads back, and under the identity maps
  // it is its own catalog's catalog. (A HEX code such as {FF03} need not
  // read back as itself: its first byte ends a message.)
  ByteBuffer po;
  ByteBuffer msg_again;
  ByteBuffer po_again;
  if (!fuzzing::completes([&] { po = convert_msg_to_po(msg, maps, "fuzz"); }) ||
      !fuzzing::completes([&] { msg_again = convert_po_to_msg(po, maps); }) ||
      !fuzzing::completes([&] { po_again = convert_msg_to_po(msg_again, maps, "fuzz"); })) {
    std::fputs("a catalog the tool wrote does not read back\n", stderr);
    std::abort();
  }
  if (&maps == &fuzzing::identity_maps().lookups && po_again != po) {
    std::fputs("a catalog the tool wrote is not its message file's catalog\n", stderr);
    std::abort();
  }
  return 0;
}
