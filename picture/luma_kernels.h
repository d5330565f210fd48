// The row loops behind lumaToModule and lumaFromModule, one set per
// instruction set. The plain loops are the reference: every other set gives
// the same bytes and the same count for every layout, and hands the few
// pixels at a row's end that its blocks cannot hold to the plain loops.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/records.h"

namespace korvex::picture {

// A band of rows: the grid's samples beside the frame's records, as plain
// pointers so that the vector kernels need nothing from other headers.
struct LumaRows {
  uint8_t* samples = nullptr;
  size_t rowBytes = 0;
  PixelRecord* records = nullptr;
  ptrdiff_t recordPitch = 0;  // records from one row to the next
  int32_t width = 0;
  int32_t rows = 0;
  int channels = 1;
  int depth = 8;
  bool rgb = false;
  bool bgr = false;  // with rgb: the three channels in B'G'R' order
  int shift = 0;  // bits below each sample in its word

  bool wide() const { return depth > 8 || shift > 0; }

  // count rows from row first on.
  LumaRows band(int32_t first, int32_t count) const {
    LumaRows part = *this;
    part.samples += static_cast<size_t>(first) * rowBytes;
    part.records += first * recordPitch;
    part.rows = count;
    return part;
  }
};

struct LumaKernels {
  const char* name;
  void (*toModule)(const LumaRows& rows);
  uint64_t (*fromModule)(const LumaRows& rows);
};

// The plain loops, from column firstColumn to the end of every row. They
// alone take samples shifted up in their words; the vector sets hand those
// rows to them whole.
void plainToModule(const LumaRows& rows, int32_t firstColumn);
uint64_t plainFromModule(const LumaRows& rows, int32_t firstColumn);

// The vector sets of this build, each in the file named for its instruction
// set and compiled for it.
#if KORVEX_WITH_SSE2
extern const LumaKernels sse2LumaLoops;
#endif
#if KORVEX_WITH_AVX2
extern const LumaKernels avx2LumaLoops;
#endif
#if KORVEX_WITH_NEON
extern const LumaKernels neonLumaLoops;
#endif
#if KORVEX_WITH_WASM128
extern const LumaKernels wasm128LumaLoops;
#endif

const LumaKernels& plainLumaKernels();
// Null where the build or the processor lacks the instruction set.
const LumaKernels* sse2LumaKernels();
const LumaKernels* avx2LumaKernels();
const LumaKernels* neonLumaKernels();
const LumaKernels* wasm128LumaKernels();

// The kernel sets of this build that the processor runs, narrowest first, by
// name: the engine's sets, which are the names KORVEX_KERNELS may give.
constexpr int kMaxProcessorKernelSets = 4;
int processorKernelSets(const char* (&names)[kMaxProcessorKernelSets]);

// The widest set the processor has, or the widest no wider than the one
// KORVEX_KERNELS names (runner/kernel_switch.h), to compare the paths in the
// whole tool.
const LumaKernels& chosenLumaKernels();

}  // namespace korvex::picture
