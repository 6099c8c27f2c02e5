// Arbitrary bytes as a message file, converted to script text.
#include "convert/msg_to_txt.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kalvo;
  fuzzing::completes([&] { convert_msg_to_txt({data, size}, fuzzing::shuffled_maps()); });
  return 0;
}
