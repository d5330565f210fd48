// What the processor and the operating system let the module use.
#pragma once

namespace korvex {

// AVX2 instructions and the operating system's saving of the wide registers.
bool processorSupportsAvx2();

}  // namespace korvex
