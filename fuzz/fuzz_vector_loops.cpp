// Arbitrary bytes as a message file, converted to script text and to a PO
// catalog by every loop this processor runs (to script text: the AVX2 loop
// and, where the processor has it, the AVX-512 one): each must give the
// portable loop's bytes, or fail with its message.
// The first byte chooses the maps: shuffled ones (with '{' and CR among the
// texts) or a font with empty slots.
#include <string>

#include "convert/msg_to_po.hpp"
#include "convert/msg_to_txt.hpp"
#include "fuzz_support.hpp"

namespace {

using namespace kalvo;

struct Outcome {
  std::string bytes;
  std::string failure;
  bool operator==(const Outcome&) const = default;
};

template <class Convert>
Outcome convert(Convert conversion) {
  Outcome outcome;
  try {
    const ByteBuffer out = conversion();
    outcome.bytes.assign(out.begin(), out.end());
  } catch (const Failure& failure) {
    outcome.failure = failure.console_text();
  }
  return outcome;
}

const Lookups& maps_for(std::uint8_t choice) {
  static const Lookups shuffled = fuzzing::shuffled_maps().lookups;
  static const Lookups sparse =
      fuzzing::tables_from(fuzzing::font_with_empty_slots(0, 3), {0xFF, 0xFE}).lookups;
  return choice & 1 ? sparse : shuffled;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Lookups& portable = maps_for(size == 0 ? 0 : data[0]);
  Lookups vector = portable;
  vector.kernel = fastest_kernel(processor_has_avx2());
  if (vector.kernel == Kernel::kPortable) return 0;
  vector.script_avx512 = ScriptAvx512::kNever;
  const std::span<const std::uint8_t> msg(data, size);
  const Outcome script = convert([&] { return convert_msg_to_txt(msg, portable); });
  if (!(convert([&] { return convert_msg_to_txt(msg, vector); }) == script)) {
    std::fputs("the vector loop differs from the portable loop\n", stderr);
    std::abort();
  }
  // The AVX-512 loop on every input, also where a run would not take it.
  Lookups wide = vector;
  wide.script_avx512 = ScriptAvx512::kAlways;
  if (fastest_script_avx512(vector.kernel, processor_has_avx512()) != ScriptAvx512::kNever &&
      !(convert([&] { return convert_msg_to_txt(msg, wide); }) == script)) {
    std::fputs("the AVX-512 loop differs from the portable loop\n", stderr);
    std::abort();
  }
  if (!(convert([&] { return convert_msg_to_po(msg, vector, "x"); }) ==
        convert([&] { return convert_msg_to_po(msg, portable, "x"); }))) {
    std::fputs("the vector loop differs from the portable loop in a PO catalog\n", stderr);
    std::abort();
  }
  return 0;
}
