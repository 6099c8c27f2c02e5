// Arbitrary bytes as a script text, converted to a message file: the reading
// that takes paired line ends as characters of a body (and checks them on the
// way) must give what the reading that counts every line gives, bytes or
// failure.
#include <string>

#include "convert/txt_to_msg.hpp"
#include "fuzz_support.hpp"

namespace {

using namespace kalvo;

std::string outcome(std::span<const std::uint8_t> txt, const Lookups& lookups) {
  try {
    const ByteBuffer out = convert_txt_to_msg(txt, lookups);
    return "bytes:" + std::string(out.begin(), out.end());
  } catch (const Failure& failure) {
    if (failure.console_text().empty()) {
      std::fputs("a failure without a message\n", stderr);
      std::abort();
    }
    return "failure:" + failure.console_text();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const bool identity = size > 0 && (data[0] & 1);
  const Lookups& lookups = (identity ? fuzzing::identity_maps() : fuzzing::shuffled_maps()).lookups;
  Lookups counting = lookups;
  counting.text_to_body_bytes = {};
  if (outcome({data, size}, lookups) != outcome({data, size}, counting)) {
    std::fputs("reading line ends as characters differs from counting them\n", stderr);
    std::abort();
  }
  return 0;
}
