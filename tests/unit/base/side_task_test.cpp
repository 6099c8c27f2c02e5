#include "base/side_task.hpp"

#include <atomic>
#include <stdexcept>
#include <thread>

#include "test_support.hpp"

namespace kalvo::testing {
namespace {

// The work runs beside the caller, and join gives what it did or threw.
TEST(SideTask, RunsBesideTheCallerAndHandsBackWhatItThrew) {
  std::atomic<bool> caller_went_on{false};
  std::thread::id worker;
  int result = 0;
  SideTask task([&] {
    worker = std::this_thread::get_id();
    while (!caller_went_on.load())
      std::this_thread::yield();
    result = 42;
  });
  caller_went_on.store(true);
  task.join();
  EXPECT_EQ(result, 42);
  EXPECT_NE(worker, std::this_thread::get_id());

  SideTask failing([] { throw std::runtime_error("in the work"); });
  EXPECT_THROW(failing.join(), std::runtime_error);
  failing.join();  // once thrown, it is gone

  // Without join, the destructor waits for the work and drops what it threw.
  std::atomic<int> done{0};
  {
    SideTask dropped([&] {
      done.store(1);
      throw std::runtime_error("dropped");
    });
  }
  EXPECT_EQ(done.load(), 1);
}

}  // namespace
}  // namespace kalvo::testing
