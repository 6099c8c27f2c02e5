// Arbitrary bytes as a message file, converted by every loop this processor
// runs: each must give the portable loop's bytes, or fail with its message.
// The first byte chooses the maps: shuffled ones (with '{' and CR among the
// texts) or a font with empty slots.
#include <string>

#include "convert/msg_to_txt.hpp"
#include "fuzz_support.hpp"

namespace {

using namespace kalvo;

struct Outcome {
  std::string bytes;
  std::string failure;
  bool operator==(const Outcome&) const = default;
};

Outcome convert(std::span<const std::uint8_t> msg, const Lookups& lookups) {
  Outcome outcome;
  try {
    const ByteBuffer txt = convert_msg_to_txt(msg, lookups);
    outcome.bytes.assign(txt.begin(), txt.end());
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
  if (!(convert({data, size}, vector) == convert({data, size}, portable))) {
    std::fputs("the vector loop differs from the portable loop\n", stderr);
    std::abort();
  }
  return 0;
}
