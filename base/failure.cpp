/*
 * Builds the exact console text of a fatal error and throws it; only fail adds the closing line
 * feed.
 */
#include "base/failure.hpp"

namespace kalvo {

void fail(std::string_view message) {
  std::string text(message);
  text += '\n';
  throw Failure(std::move(text));
}

void fail_at_line(int line, std::string_view message) {
  std::string text = "\nline ";
  text += std::to_string(line);
  text += ": ";
  text += message;
  throw Failure(std::move(text));
}

}  // namespace kalvo
