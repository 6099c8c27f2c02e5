// The choice of the code slot groups whose one-unit codes the AVX-512 loops
// look up in registers, for the script text and for the msgids of a catalog.
#pragma once

#include <cstdint>
#include <span>

#include "convert/code_text.hpp"
#include "convert/vector_loops.hpp"

namespace kalvo {

// The groups of 64 code slots whose units the AVX-512 loop holds: of those
// with codes written as one unit (a text entry of 2 bytes in code_texts), the
// most used in the first 16 KiB of messages, then those with the most such
// codes; and whether the loop pays: at most one code written otherwise in 16
// bytes of the sample.
struct UnitGroupChoice {
  vector_loops::UnitGroups groups;
  bool pays;
};
UnitGroupChoice unit_groups_of(std::span<const CodeText> code_texts,
                               std::span<const std::uint8_t> msg, std::uint64_t text_area);

}  // namespace kalvo
