// Arbitrary bytes as a script text, converted to a message file.
#include "convert/txt_to_msg.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kalvo;
  const bool identity = size > 0 && (data[0] & 1);
  fuzzing::completes([&] {
    convert_txt_to_msg({data, size},
                       (identity ? fuzzing::identity_maps() : fuzzing::shuffled_maps()).lookups);
  });
  return 0;
}
