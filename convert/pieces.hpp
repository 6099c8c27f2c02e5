// How many pieces a large file is converted in at once: one per processor
// the run may use, up to eight (beyond that, reading the input and writing
// the output take most of the run).
#pragma once

#include <algorithm>

#include "base/processor.hpp"

namespace kalvo {

inline unsigned pieces_at_once() {
  return std::min(processor_count(), 8u);
}

}  // namespace kalvo
