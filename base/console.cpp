#include "base/console.hpp"

#include <string>

#include "base/run_lines.hpp"

namespace kalvo {
namespace {

std::FILE*& console_slot() {
  static std::FILE* stream = stdout;
  return stream;
}

}  // namespace

void set_console(std::FILE* stream) {
  console_slot() = stream;
}

void say(std::string_view text) {
  std::FILE* stream = console_slot();
  if (stream == nullptr || text.empty()) return;
  std::fwrite(text.data(), 1, text.size(), stream);
  // Out at once, whatever the stream's buffering: the log of a run that is
  // killed holds every line printed before.
  std::fflush(stream);
}

void say_progress(std::string_view label, std::string_view path) {
  say(progress_line(label, path));
}

}  // namespace kalvo
