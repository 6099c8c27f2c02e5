// What an interrupted run does: SIGINT, SIGTERM and SIGHUP (on Windows the
// console control events) remove the temporary file in hand and end the
// process with status 1, so that no half-written output is left behind.
#pragma once

#include <string>

namespace kalvo {

// Installs the handlers, once per process, before the first file is touched.
// SIGXFSZ is ignored, so that a write beyond the file size limit fails as an
// error of its own instead of killing the process; SIGPIPE too, so that a
// console reader that has gone does not end the run.
void handle_interrupts();

// Names the temporary file that an interruption removes, or none after
// forget_temporary(). The name is copied into a fixed buffer that the handler
// reads; gives false where it does not fit.
bool watch_temporary(const std::string& name);
void forget_temporary();

// While one lives, an interruption waits: the few calls that put a finished
// file in place (and its backup beside it) run to their end, and the process
// ends with status 1 when the guard goes.
class InterruptsDeferred {
 public:
  InterruptsDeferred();
  ~InterruptsDeferred();
  InterruptsDeferred(const InterruptsDeferred&) = delete;
  InterruptsDeferred& operator=(const InterruptsDeferred&) = delete;
};

}  // namespace kalvo
