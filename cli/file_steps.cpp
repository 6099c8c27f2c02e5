#include "cli/file_steps.hpp"

#include "base/failure.hpp"
#include "base/file_services.hpp"
#include "base/mapped_input.hpp"
#include "convert/msg_to_txt.hpp"
#include "convert/txt_to_msg.hpp"

namespace kalvo {
namespace {

// Converts a mapped input; a file cut short during the run fails as a read
// error, before any other failure its missing bytes led to.
template <class Convert>
ByteBuffer convert_whole(const MappedInput& input, Convert convert) {
  try {
    ByteBuffer output = convert(input.bytes());
    input.check_whole();
    return output;
  } catch (const Failure&) {
    input.check_whole();
    throw;
  }
}

}  // namespace

void msg_to_txt(const std::string& path, const Lookups& lookups) {
  const std::string target = output_name(path, ".msg", ".txt");
  const MappedInput msg = map_input(path);
  save_file(target, convert_whole(msg, [&](std::span<const std::uint8_t> bytes) {
              return convert_msg_to_txt(bytes, lookups);
            }));
}

void txt_to_msg(const std::string& path, const Lookups& lookups) {
  const std::string target = output_name(path, ".txt", ".new");
  const MappedInput txt = map_input(path);
  save_file(target, convert_whole(txt, [&](std::span<const std::uint8_t> bytes) {
              return convert_txt_to_msg(bytes, lookups);
            }));
}

}  // namespace kalvo
