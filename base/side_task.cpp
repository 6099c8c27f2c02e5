#include "base/side_task.hpp"

#include <cstdint>
#include <utility>

#ifdef _WIN32
#include <process.h>
#include <windows.h>
#else
#include <pthread.h>
#ifdef __linux__
#include <sched.h>
#endif
#endif

namespace kalvo {
namespace {

#ifdef _WIN32
unsigned __stdcall thread_entry(void* task) {
  SideTask::entry(task);
  return 0;
}
#else
void* thread_entry(void* task) {
  SideTask::entry(task);
  return nullptr;
}
#endif

#ifndef _WIN32
// Sets attr to keep a thread off the processor the caller runs on, where
// the process may run on another; leaves it as it is where the set or the
// caller's processor is not known.
void keep_away_from_caller(pthread_attr_t& attr) {
#ifdef __linux__
  cpu_set_t allowed;
  const int here = ::sched_getcpu();
  if (here < 0 || ::sched_getaffinity(0, sizeof allowed, &allowed) != 0 ||
      CPU_COUNT(&allowed) < 2 || !CPU_ISSET(here, &allowed))
    return;
  CPU_CLR(here, &allowed);
  ::pthread_attr_setaffinity_np(&attr, sizeof allowed, &allowed);
#else
  (void)attr;
#endif
}
#endif

}  // namespace

SideTask::SideTask(std::function<void()> work, Placement placement) : work_(std::move(work)) {
#ifdef _WIN32
  (void)placement;
  const std::uintptr_t handle = ::_beginthreadex(nullptr, 0, thread_entry, this, 0, nullptr);
  if (handle != 0) {
    thread_ = reinterpret_cast<void*>(handle);
    return;
  }
#else
  auto* const thread = new pthread_t;
  pthread_attr_t attr;
  const bool placed = ::pthread_attr_init(&attr) == 0;
  if (placed && placement == Placement::kAwayFromCaller) keep_away_from_caller(attr);
  // A placement the system refuses leaves the thread to the system.
  const bool started = (placed && ::pthread_create(thread, &attr, thread_entry, this) == 0) ||
                       ::pthread_create(thread, nullptr, thread_entry, this) == 0;
  if (placed) ::pthread_attr_destroy(&attr);
  if (started) {
    thread_ = thread;
    return;
  }
  delete thread;
#endif
  entry(this);
}

SideTask::~SideTask() {
  wait();
}

void SideTask::entry(void* task) noexcept {
  auto& self = *static_cast<SideTask*>(task);
  try {
    self.work_();
  } catch (...) {
    self.thrown_ = std::current_exception();
  }
}

void SideTask::join() {
  wait();
  if (thrown_) std::rethrow_exception(std::exchange(thrown_, nullptr));
}

bool SideTask::completed() {
  wait();
  return !std::exchange(thrown_, nullptr);
}

void SideTask::wait() noexcept {
  if (thread_ == nullptr) return;
#ifdef _WIN32
  const HANDLE handle = thread_;
  ::WaitForSingleObject(handle, INFINITE);
  ::CloseHandle(handle);
#else
  auto* const thread = static_cast<pthread_t*>(thread_);
  ::pthread_join(*thread, nullptr);
  delete thread;
#endif
  thread_ = nullptr;
}

}  // namespace kalvo
