// What the processor offers the conversions' vector loops, asked once per run.
#pragma once

namespace kalvo {

// Whether the processor and the system run AVX2, BMI1 and BMI2 instructions.
bool processor_has_avx2();

// Whether they also run AVX-512 F, BW, VL, VBMI and VBMI2 instructions.
bool processor_has_avx512();

// Whether the environment variable KALVO_PORTABLE is set to a value other
// than "" or "0": then every run uses the portable loops (for tests and
// comparisons).
bool portable_loops_forced();

// How many processors the system lets this process run on (at least 1).
unsigned processor_count();

}  // namespace kalvo
