#include "base/side_task.hpp"

#include <cstdint>
#include <utility>

#ifdef _WIN32
#include <process.h>
#include <windows.h>
#else
#include <pthread.h>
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

}  // namespace

SideTask::SideTask(std::function<void()> work) : work_(std::move(work)) {
#ifdef _WIN32
  const std::uintptr_t handle = ::_beginthreadex(nullptr, 0, thread_entry, this, 0, nullptr);
  if (handle != 0) {
    thread_ = reinterpret_cast<void*>(handle);
    return;
  }
#else
  auto* const thread = new pthread_t;
  if (::pthread_create(thread, nullptr, thread_entry, this) == 0) {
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
