// The filter written plainly from its definition, one float operation at a
// time in the order the module must follow. The module's vector code is
// checked against it bit for bit; it is never shipped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/sliders.h"

namespace korvex::reference {

// The sliders' defaults unless set.
struct Settings {
  int32_t amount = kSliders[kAmount].defaultValue;
  int32_t range = kSliders[kRange].defaultValue;
  int32_t threshold = kSliders[kThreshold].defaultValue;
};

// A luma plane, width x height, row-major with no padding.
struct LumaImage {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<int16_t> luma;

  int16_t at(int32_t x, int32_t y) const { return luma[static_cast<size_t>(y) * width + x]; }
};

// The sharpening rule for one pixel, given its box sum.
int16_t sharpenPixel(float luma, float boxSum, const Settings& settings);
// The same with the derived constants given directly.
int16_t sharpenPixel(float luma, float boxSum, float inverseArea, float doubledThreshold, float amountScale);

// The whole filter: running row sums, running column sums, sharpening.
LumaImage sharpen(const LumaImage& input, const Settings& settings);

// The same filter with the box sums taken as exact integers. It equals
// sharpen() wherever every float sum is exact (luma of small magnitude).
LumaImage sharpenWithExactSums(const LumaImage& input, const Settings& settings);

}  // namespace korvex::reference
