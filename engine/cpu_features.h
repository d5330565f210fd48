// What the processor and the operating system let the module use.
#pragma once

namespace korvex {

// AVX2 instructions and the operating system's saving of the wide registers.
bool processorSupportsAvx2();
// AVX-512 F, BW and VL with BMI2, and the saving of the mask and wide registers.
bool processorSupportsAvx512();

}  // namespace korvex
