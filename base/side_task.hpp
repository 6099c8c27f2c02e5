// Work run on a thread of its own beside the caller's: the reading of a
// script's original during the script's check, and the pieces of a large
// file (convert/pieces.hpp).
//
// Not std::thread, for two reasons: the Windows build's compiler (MinGW-w64
// with the win32 thread model) has no std::thread without a pthreads DLL
// beside kalvo.exe, and a thread that cannot be started must not end the run
// (std::thread throws): the work then runs on the caller's thread instead.
#pragma once

#include <exception>
#include <functional>

namespace kalvo {

class SideTask {
 public:
  // Where the thread may run. A new thread left to the system starts on its
  // parent's processor and mostly stays there for a short run, so that the
  // pieces of a file on two processors share one; kAwayFromCaller lets it run
  // on any processor the process may run on but the one the caller runs on
  // now, where there is another (on Linux; elsewhere the system places it).
  enum class Placement { kAny, kAwayFromCaller };

  // Starts work; where the system starts no thread, work runs here at once.
  explicit SideTask(std::function<void()> work, Placement placement = Placement::kAny);
  SideTask(const SideTask&) = delete;
  SideTask& operator=(const SideTask&) = delete;
  // Waits for the work, if join was not called (what it threw is dropped).
  ~SideTask();

  // Waits for the work and throws on this thread what it threw.
  void join();

  // Waits for the work; whether it ended without throwing (what it threw is
  // dropped: for work that is done again on this thread where it failed).
  bool completed();

  // The thread's entry, given the task: runs the work and keeps what it throws.
  static void entry(void* task) noexcept;

 private:
  void wait() noexcept;

  std::function<void()> work_;
  std::exception_ptr thrown_;
  void* thread_ = nullptr;  // the system's handle, while the thread runs
};

}  // namespace kalvo
