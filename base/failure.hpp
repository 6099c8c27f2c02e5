// The one way a run ends early: a Failure carries the exact bytes to print.
#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace kalvo {

// Thrown by every check that ends the run. Only the entry point catches it; it
// writes console_text() to standard output unchanged and exits with status 1.
class Failure : public std::exception {
 public:
  explicit Failure(std::string console_text) : text_(std::move(console_text)) {}
  const std::string& console_text() const noexcept { return text_; }
  const char* what() const noexcept override { return text_.c_str(); }

 private:
  std::string text_;
};

// Ends the run with one message line ("File open error" and the like).
[[noreturn]] void fail(std::string_view message);

// Ends the run with a script text parse error: "\nline N: message", where the
// message already ends with its own line feed.
[[noreturn]] void fail_at_line(int line, std::string_view message);

}  // namespace kalvo
