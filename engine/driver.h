// The frame driver: the three hooks, the module-global state they own, and
// what the two passes receive from them.
#pragma once

#include <cstdint>

#include "host/records.h"
#include "host/sliders.h"

extern "C" {
KORVEX_HOST_CALLED int32_t UpdateSettings(FilterRecord* filter);
KORVEX_HOST_CALLED int32_t ProcessFrame(FilterRecord* filter, FrameRecord* frame);
KORVEX_HOST_CALLED int32_t ExitFilter();

// The two workers of a frame. HorizontalPass takes a band of rows and fills
// both planes there: the luma as floats and the row box sums. VerticalPass
// then takes a band of columns, sums the rows' box sums down each column and
// writes the sharpened luma back; it writes neither plane.
KORVEX_HOST_CALLED void HorizontalPass(int32_t threadIndex, int32_t threadCount, void* param1, void* param2);
KORVEX_HOST_CALLED void VerticalPass(int32_t threadIndex, int32_t threadCount, void* param1, void* param2);
}

namespace korvex {

// The range slider's bounds, which also size the passes' stack buffers.
constexpr int32_t kMinRange = kSliders[kRange].minimum;
constexpr int32_t kMaxRange = kSliders[kRange].maximum;
// The kernels sum a row's window of 16-bit luma in integers, which gives the
// float sums only while each is exact in a float's 24-bit significand.
static_assert((2 * kMaxRange + 1) * 32768 <= (1 << 24), "a row's window sum must stay exact as a float");

// Derived from the settings: two scalars by UpdateSettings, the 4-lane
// broadcasts by ProcessFrame at every frame.
struct alignas(16) SharpenConstants {
  float range4[4];
  float amountScale4[4];
  float doubledThreshold4[4];
  float inverseArea4[4];
  float doubledThreshold;
  float boxArea;
};

// The module's one heap block, the row-sum plane, kept while frames keep
// their size.
struct RowSumPlaneCache {
  float* plane;
  int32_t keyWidth;
  int32_t keyHeight;
};

// What every worker call of both passes reads; lives for one ProcessFrame.
// Both planes are height rows of planePitch floats: the luma plane, in the
// host's scratch buffer, keeps the luma as it was before sharpening, since
// the vertical pass rewrites the frame as it goes; the row-sum plane is the
// cached block.
struct PassContext {
  FilterRecord* filter;
  FrameRecord* frame;
  float* lumaPlane;
  float* rowSumPlane;
};

extern SharpenConstants sharpenConstants;
extern int32_t planePitch;  // floats per plane row, a multiple of 8
extern RowSumPlaneCache rowSumPlaneCache;
extern bool settingsUpdated;  // UpdateSettings has run at least once

// The window radius every hook and pass works with. A range outside its
// slider's bounds only comes from a faulty host; clamping it keeps every
// index inside the frame and every sum exact.
inline int32_t clampedRange(const int32_t* settings) {
  const int32_t range = settings[kRange];
  return range < kMinRange ? kMinRange : (range > kMaxRange ? kMaxRange : range);
}

}  // namespace korvex
