/*
 * Answers what the machine can run from compiler builtins, system calls and one environment
 * variable. No answer is cached here, so each call asks again. Builds for processors other than
 * x86 get false from both vector checks.
 */
#include "base/processor.hpp"

#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <sched.h>
#include <unistd.h>
#endif

namespace kalvo {

bool processor_has_avx2() {
#if defined(__x86_64__) || defined(__i386__)
  // The compiler's check covers the system's saving of the vector registers too.
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
         __builtin_cpu_supports("bmi2");
#else
  return false;
#endif
}

bool processor_has_avx512() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
  // Builds on the AVX2 check, so a true answer here vouches for BMI1 and BMI2 as well.
  return processor_has_avx2() && __builtin_cpu_supports("avx512f") &&
         __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl") &&
         __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512vbmi2");
#else
  return false;
#endif
}

unsigned processor_count() {
#ifdef _WIN32
  SYSTEM_INFO info;
  ::GetSystemInfo(&info);
  return info.dwNumberOfProcessors > 0 ? static_cast<unsigned>(info.dwNumberOfProcessors) : 1;
#else
#ifdef __linux__
  // The processors this process may run on (taskset, a container's share).
  cpu_set_t set;
  // A failed call or an empty set falls through to the count of online processors.
  if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
    return static_cast<unsigned>(CPU_COUNT(&set));
#endif
  const long count = ::sysconf(_SC_NPROCESSORS_ONLN);
  return count > 0 ? static_cast<unsigned>(count) : 1;
#endif
}

bool portable_loops_forced() {
  const char* const value = std::getenv("KALVO_PORTABLE");
  // Only the exact text "0" is excluded besides the empty value, so "00" or "no" still forces the
  // portable loops.
  return value != nullptr && *value != '\0' && std::strcmp(value, "0") != 0;
}

}  // namespace kalvo
