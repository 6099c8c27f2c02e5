/*
 * Provides two shared sinks without state: one turns an error into a Failure and drops warnings
 * and notes, the other drops everything.
 */
#include "base/fault.hpp"

#include "base/failure.hpp"

namespace kalvo {
namespace {

class ThrowingSink final : public FaultSink {
 public:
  void take(Fault fault) override {
    if (fault.severity != Fault::Severity::kError) return;
    if (fault.form == Fault::Form::kAtLine) fail_at_line(fault.line, fault.message);
    fail(fault.message);
  }
};

class DiscardingSink final : public FaultSink {
 public:
  void take(Fault) override {}
};

}  // namespace

FaultSink& discarding_sink() {
  static DiscardingSink sink;
  return sink;
}

FaultSink& throwing_sink() {
  static ThrowingSink sink;
  return sink;
}

void stop_at(FaultSink& sink, Fault fault) {
  sink.take(std::move(fault));
  // Reached only where the sink returned; throwing_sink leaves earlier with a Failure on an error.
  throw StopReading{};
}

}  // namespace kalvo
