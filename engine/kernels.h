// The kernels both passes are built from, one set per instruction set, and
// the plain set that every build has. All sets give the same bits; the
// driver picks the widest the processor and the operating system support,
// once per frame, before any worker runs.
#pragma once

#include <cstdint>

#include "engine/driver.h"
#include "host/records.h"

namespace korvex {

struct KernelSet {
  const char* name;
  // The luma words of count pixels, 6 bytes apart, into packed words.
  void (*gatherLuma)(const PixelRecord* pixels, int16_t* luma, int32_t count);
  // The packed words as floats, exactly.
  void (*widenLuma)(const int16_t* luma, float* plane, int32_t count);
  // Horizontal box sums: sums[x] = luma[x - range] + ... + luma[x + range]
  // for x from 0 to count - 1; luma holds range + 1 samples before its
  // start (the first of them of any value) and range after its count.
  // The first stores them as usual, for a plane read back soon; the second
  // writes past the caches into 16-byte-aligned sums (see finishStreams);
  // the third takes the luma plane's integral floats.
  void (*rowSums)(const int16_t* luma, int32_t count, int32_t range, float* sums);
  void (*streamRowSums)(const int16_t* luma, int32_t count, int32_t range, float* sums);
  void (*rowSumsOfPlane)(const float* luma, int32_t count, int32_t range, float* sums);
  // Orders every streamed store before the caller's later stores, so that a
  // thread waiting for this call's return sees them.
  void (*finishStreams)();
  // sums = weight * row, the first step of a column sum.
  void (*startColumnSums)(float* sums, const float* row, float weight, int32_t count);
  // sums = sums + row.
  void (*addToColumnSums)(float* sums, const float* row, int32_t count);
  // Sharpens one row of count pixels with the column sums as they are, or
  // after moving them one row down (subtract leaving, then add entering).
  void (*sharpenRow)(float* sums, const float* luma, PixelRecord* pixels, int32_t count,
                     const SharpenConstants& constants);
  void (*advanceAndSharpenRow)(float* sums, const float* leaving, const float* entering, const float* luma,
                               PixelRecord* pixels, int32_t count, const SharpenConstants& constants);
};

extern const KernelSet scalarKernels;
#if KORVEX_WITH_SSE2
extern const KernelSet sse2Kernels;
#endif
#if KORVEX_WITH_AVX2
extern const KernelSet avx2Kernels;
#endif
#if KORVEX_WITH_AVX512
extern const KernelSet avx512Kernels;
#endif
#if KORVEX_WITH_NEON
// aarch64's Advanced SIMD.
extern const KernelSet neonKernels;
#endif
#if KORVEX_WITH_WASM128
// WebAssembly's 128-bit SIMD.
extern const KernelSet wasm128Kernels;
#endif

// The set the passes of the current frame use.
extern const KernelSet* activeKernels;

constexpr int kMaxKernelSets = 4;
// The sets this processor and operating system can run, narrowest first.
int supportedKernelSets(const KernelSet* (&sets)[kMaxKernelSets]);
const KernelSet& widestSupportedKernels();
// Holds the coming frames to one set (null: the widest supported). Tests and
// tools compare the paths through this; it is not part of the module's
// interface.
void chooseKernels(const KernelSet* set);
// Sets activeKernels for the frame about to run; called by the frame hook only.
void selectKernelsForFrame();

}  // namespace korvex
