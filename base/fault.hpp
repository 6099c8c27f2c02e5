// Faults as values: a reader hands each fault it finds to a sink. The normal
// run's sink throws the first error as today's Failure; a check's sink keeps
// them all and lets the reader go on.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace kalvo {

struct Fault {
  enum class Severity { kError, kWarning, kNote };
  // How the normal run prints the message: one line through fail, or a
  // script text parse error "\nline N: message" (the message then ends with
  // its own line feed).
  enum class Form { kPlain, kAtLine };

  // The named ways to make one. A fault "at a line" is printed by the normal
  // run as a script text parse error; a check that places its faults by
  // position afterwards gives them no line yet (the overloads without one).
  static Fault error(std::string_view message, std::string detail = {}) {
    return {Severity::kError, Form::kPlain, message, 1, 1, std::move(detail)};
  }
  // A plain error that a check shows at a line and column of its file.
  static Fault error(std::string_view message, int line, std::size_t column,
                     std::string detail = {}) {
    return {Severity::kError, Form::kPlain, message, line, column, std::move(detail)};
  }
  static Fault warning(std::string_view message, std::string detail = {}) {
    return {Severity::kWarning, Form::kPlain, message, 1, 1, std::move(detail)};
  }
  static Fault error_at(std::string_view message, int line, std::size_t column,
                        std::string detail = {}) {
    return {Severity::kError, Form::kAtLine, message, line, column, std::move(detail)};
  }
  static Fault warning_at(std::string_view message, int line, std::size_t column,
                          std::string detail = {}) {
    return {Severity::kWarning, Form::kAtLine, message, line, column, std::move(detail)};
  }
  static Fault note_at(std::string_view message, int line, std::size_t column,
                       std::string detail = {}) {
    return {Severity::kNote, Form::kAtLine, message, line, column, std::move(detail)};
  }
  static Fault error_at(std::string_view message, std::string detail) {
    return error_at(message, 0, 0, std::move(detail));
  }
  static Fault warning_at(std::string_view message, std::string detail) {
    return warning_at(message, 0, 0, std::move(detail));
  }

  Severity severity = Severity::kError;
  Form form = Form::kPlain;
  std::string_view message;  // a named message constant
  int line = 1;              // counted from 1
  std::size_t column = 1;    // UTF-16 code units from 1
  std::string detail;        // what makes the fault actionable; may be empty
};

class FaultSink {
 public:
  // Takes a fault. A sink that returns has kept it, and the reader goes on
  // where it can.
  virtual void take(Fault fault) = 0;

 protected:
  ~FaultSink() = default;
};

// The normal run's sink: throws the first error through fail or
// fail_at_line, exactly as the run has always ended; warnings and notes are
// dropped.
FaultSink& throwing_sink();

// A sink that keeps nothing, for a file that is only compared with where it
// can be read.
FaultSink& discarding_sink();

// Thrown by a reader after a sink kept an error past which the reader cannot
// go on (a broken part of a script, a message that leaves its file). The
// check's walk catches it and resumes where the format allows; it never
// reaches main.
struct StopReading {};

// Hands an error to sink; if the sink keeps it, stops the reading.
[[noreturn]] void stop_at(FaultSink& sink, Fault fault);

}  // namespace kalvo
