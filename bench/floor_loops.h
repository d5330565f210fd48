// The floors' row loops, one set per instruction set, each in the file named
// for its set and compiled for it (floor_loops_*.cpp). They see plain data
// only: the bands are worked out on the caller's side, so that nothing
// shared is compiled for a wider set than the processor may have.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/records.h"

namespace korvex::bench {

// A frame and the two planes of the contract floor.
struct FloorWork {
  PixelRecord* pixels;
  int32_t pitch;  // records from one row to the next
  int32_t width;
  int32_t height;
  float* lumaPlane;
  float* rowSumPlane;
  int32_t planePitch;
  // One bit per pixel (see ChangedPixels), or null when every pixel counts.
  const uint8_t* changed;
  int32_t changedPitch;
};

struct FloorLoops {
  const char* name;
  // The contract floor's two dispatches, on rows or columns from begin to end.
  void (*fillRows)(const FloorWork& work, int32_t begin, int32_t end);
  void (*writeColumns)(const FloorWork& work, int32_t begin, int32_t end);
  // The memory floor: rows from begin to end read and written back as they were.
  void (*touchRows)(const FloorWork& work, int32_t begin, int32_t end);
};

#if KORVEX_WITH_SSE2
extern const FloorLoops sse2FloorLoops;
#endif
#if KORVEX_WITH_AVX2
extern const FloorLoops avx2FloorLoops;
#endif
#if KORVEX_WITH_AVX512
extern const FloorLoops avx512FloorLoops;
#endif

// The widest set the processor has.
const FloorLoops& chosenFloorLoops();

}  // namespace korvex::bench
