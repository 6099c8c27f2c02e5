#include "base/processor.hpp"

#include <cstdlib>
#include <cstring>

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

bool portable_loops_forced() {
  const char* const value = std::getenv("KALVO_PORTABLE");
  return value != nullptr && *value != '\0' && std::strcmp(value, "0") != 0;
}

}  // namespace kalvo
