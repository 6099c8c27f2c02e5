/*
 * Applies the naming, extension, date and size rules to plain strings and numbers, without
 * touching the file system. Only check_file_size reports faults, through stop_at; the naming
 * functions just return a result. What file_name_of gives is a view into the caller's path and
 * must not outlive it.
 */
#include "base/file_names.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

namespace kalvo {

void check_file_size(std::uint64_t size, FaultSink& sink, std::size_t max_size) {
  const auto fault = [&](std::string_view message, std::string detail) {
    // Never returns, whether or not the sink keeps the fault, so one call reports at most one
    // fault.
    stop_at(sink, Fault::error(message, std::move(detail)));
  };
  if (size < kMinFileSize) fault(kFileTooShort, "the file has fewer than 12 bytes");
  if (size > max_size)
    fault(kFileTooBig, max_size == kMaxFileSize
                           ? "the file has more than 16,777,215 bytes"
                           : "the file has more than " + std::to_string(max_size) + " bytes");
}

std::string output_name(std::string_view input, std::string_view drop, std::string_view add) {
  // The minimum keeps the subtraction from wrapping where drop is longer than the name, which then
  // leaves only add.
  std::string name(input.substr(0, input.size() - std::min(input.size(), drop.size())));
  name += add;
  return name;
}

bool has_extension(std::string_view name, std::string_view suffix) {
  if (suffix.empty() || name.size() < suffix.size()) return false;
  const std::string_view tail = name.substr(name.size() - suffix.size());
  for (std::size_t i = suffix.size(); i-- > 0;) {
    // Clearing the bit makes 'm' (0x6D) and 'M' (0x4D) both 0x4D.
    if ((static_cast<unsigned char>(tail[i]) & 0xDF) !=
        (static_cast<unsigned char>(suffix[i]) & 0xDF))
      return false;
  }
  return true;
}

std::vector<std::string> original_names(std::string_view file) {
  const std::size_t dot = file.rfind('.');
  if (dot == std::string_view::npos) return {};
  const std::string stem(file.substr(0, dot));
  const std::string_view own = file.substr(dot + 1);
  // Bit k set where letter k of a script's extension is upper case; a
  // catalog's names start from ".msg" in lower case.
  unsigned own_case = 0;
  if (own.size() == 3)
    for (unsigned k = 0; k < 3; ++k)
      if (own[k] >= 'A' && own[k] <= 'Z') own_case |= 1u << k;
  std::vector<std::string> names;
  for (unsigned n = 0; n < 8; ++n) {
    // With n = 0 this is own_case itself, so that spelling comes first; the other values of n give
    // the remaining seven once each. "A.TXT" has own_case 7 and gives "A.MSG", then 7 ^ 1 = 6,
    // "A.mSG".
    const unsigned upper = n ^ own_case;
    std::string name = stem + ".msg";
    for (unsigned k = 0; k < 3; ++k)
      if (upper >> k & 1)
        name[stem.size() + 1 + k] = static_cast<char>(name[stem.size() + 1 + k] - 32);
    names.push_back(std::move(name));
  }
  return names;
}

std::string catalog_date(std::int64_t unix_seconds) {
  using namespace std::chrono;
  const sys_seconds at{seconds{unix_seconds}};
  // Rounding down, not towards zero, keeps the time of day from going negative before 1970: -60
  // gives 1969-12-31 23:59.
  const sys_days day = floor<days>(at);
  const year_month_day date(day);
  const hh_mm_ss<seconds> time(at - day);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u %02d:%02d+0000", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()));
  return text;
}

std::string_view file_name_of(std::string_view path) {
#ifdef _WIN32
  constexpr std::string_view kSeparators = "/\\:";
#else
  constexpr std::string_view kSeparators = "/";
#endif
  // A path that ends in a separator gives an empty name.
  const std::size_t last = path.find_last_of(kSeparators);
  return last == std::string_view::npos ? path : path.substr(last + 1);
}

}  // namespace kalvo
