#include "base/interrupts.hpp"

#include <atomic>
#include <csignal>
#include <cstring>

#ifdef _WIN32
#include <windows.h>

#include "base/native_path.hpp"
#else
#include <signal.h>
#include <unistd.h>
#endif

namespace kalvo {
namespace {

#ifdef _WIN32
// The handler runs on a thread of its own. A lock held while the name changes
// and while a file is put in place makes it wait for both.
wchar_t temporary_name[32768];

CRITICAL_SECTION& deferral_lock() {
  static struct Lock {
    CRITICAL_SECTION section;
    Lock() { InitializeCriticalSection(&section); }
  } lock;
  return lock.section;
}

BOOL WINAPI on_console_event(DWORD) {
  EnterCriticalSection(&deferral_lock());
  if (temporary_name[0] != L'\0') DeleteFileW(temporary_name);
  // Ends at once: no C runtime clean-up that could wait for the main thread.
  TerminateProcess(GetCurrentProcess(), 1);
  return TRUE;
}
#else
// Written only with the handler's store order in mind: the first byte is set
// last, so the handler sees either no name or a whole one.
char temporary_name[4096];
volatile std::sig_atomic_t deferring = 0;
volatile std::sig_atomic_t deferred = 0;

void remove_temporary_and_exit() {
  if (temporary_name[0] != '\0') ::unlink(temporary_name);
  ::_exit(1);
}

extern "C" void on_interrupt(int) {
  if (deferring != 0) {
    deferred = 1;
    return;
  }
  remove_temporary_and_exit();
}
#endif

}  // namespace

#ifdef _WIN32
void handle_interrupts() {
  deferral_lock();
  SetConsoleCtrlHandler(on_console_event, TRUE);
}

bool watch_temporary(const std::string& name) {
  const std::wstring wide = native_path(name);
  if (wide.empty() || wide.size() >= std::size(temporary_name)) return false;
  EnterCriticalSection(&deferral_lock());
  std::memcpy(temporary_name, wide.c_str(), (wide.size() + 1) * sizeof(wchar_t));
  LeaveCriticalSection(&deferral_lock());
  return true;
}

void forget_temporary() {
  EnterCriticalSection(&deferral_lock());
  temporary_name[0] = L'\0';
  LeaveCriticalSection(&deferral_lock());
}

InterruptsDeferred::InterruptsDeferred() {
  EnterCriticalSection(&deferral_lock());
}

InterruptsDeferred::~InterruptsDeferred() {
  LeaveCriticalSection(&deferral_lock());
}
#else
void handle_interrupts() {
  struct sigaction action {};
  action.sa_handler = on_interrupt;
  sigfillset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    // A signal ignored from the start stays ignored (nohup, a background job).
    struct sigaction before {};
    if (::sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
    ::sigaction(signal, &action, nullptr);
  }
  std::signal(SIGXFSZ, SIG_IGN);
  // The console is written line by line: a reader that has gone (a pipe into
  // head) makes a write fail, which the console ignores, instead of ending
  // the run between two files.
  std::signal(SIGPIPE, SIG_IGN);
}

bool watch_temporary(const std::string& name) {
  if (name.empty() || name.size() >= sizeof temporary_name) return false;
  temporary_name[0] = '\0';
  std::atomic_signal_fence(std::memory_order_seq_cst);
  std::memcpy(temporary_name + 1, name.c_str() + 1, name.size());
  std::atomic_signal_fence(std::memory_order_seq_cst);
  temporary_name[0] = name[0];
  return true;
}

void forget_temporary() {
  temporary_name[0] = '\0';
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

InterruptsDeferred::InterruptsDeferred() {
  deferring = 1;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

InterruptsDeferred::~InterruptsDeferred() {
  std::atomic_signal_fence(std::memory_order_seq_cst);
  deferring = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (deferred != 0) remove_temporary_and_exit();
}
#endif

}  // namespace kalvo
