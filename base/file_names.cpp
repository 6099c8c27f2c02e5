#include "base/file_names.hpp"

#include <algorithm>
#include <string>

namespace kalvo {

void check_file_size(std::uint64_t size, FaultSink& sink, std::size_t max_size) {
  const auto fault = [&](std::string_view message, std::string detail) {
    stop_at(sink, {Fault::Severity::kError, Fault::Form::kPlain, message, 1, 1, std::move(detail)});
  };
  if (size < kMinFileSize) fault(kFileTooShort, "the file has fewer than 12 bytes");
  if (size > max_size)
    fault(kFileTooBig, max_size == kMaxFileSize
                           ? "the file has more than 16,777,215 bytes"
                           : "the file has more than " + std::to_string(max_size) + " bytes");
}

std::string output_name(std::string_view input, std::string_view drop, std::string_view add) {
  std::string name(input.substr(0, input.size() - std::min(input.size(), drop.size())));
  name += add;
  return name;
}

bool has_extension(std::string_view name, std::string_view suffix) {
  if (suffix.empty() || name.size() < suffix.size()) return false;
  const std::string_view tail = name.substr(name.size() - suffix.size());
  for (std::size_t i = suffix.size(); i-- > 0;) {
    if ((static_cast<unsigned char>(tail[i]) & 0xDF) !=
        (static_cast<unsigned char>(suffix[i]) & 0xDF))
      return false;
  }
  return true;
}

std::vector<std::string> original_names(std::string_view script) {
  const std::string stem = output_name(script, ".txt", "");
  const std::string_view own = script.substr(stem.size() + 1);
  unsigned own_case = 0;  // bit k set where letter k of the extension is upper case
  for (unsigned k = 0; k < 3; ++k)
    if (own[k] >= 'A' && own[k] <= 'Z') own_case |= 1u << k;
  std::vector<std::string> names;
  for (unsigned n = 0; n < 8; ++n) {
    const unsigned upper = n ^ own_case;
    std::string name = stem + ".msg";
    for (unsigned k = 0; k < 3; ++k)
      if (upper >> k & 1)
        name[stem.size() + 1 + k] = static_cast<char>(name[stem.size() + 1 + k] - 32);
    names.push_back(std::move(name));
  }
  return names;
}

}  // namespace kalvo
