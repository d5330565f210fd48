// One picture's luma through the module: samples to the module's scale,
// ProcessFrame, and the module's change carried back onto the samples.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tool/module_filter.h"

namespace korvex::tool {

// Samples in memory: 8-bit, or 16-bit little-endian words; a pixel's
// channels lie side by side.
struct SampleGrid {
  uint8_t* data = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  size_t rowBytes = 0;
  int channels = 1;  // samples per pixel
  int depth = 8;     // significant bits, 8 to 16; more than 8 takes 16-bit words
};

// Sharpens channel 0 of the grid as luma; the other channels are left as
// they are. Returns how many pixels changed.
uint64_t sharpenLuma(ModuleFilter& filter, SampleGrid grid);

// Sharpens R'G'B' in channels 0 to 2 through their luma: the luma's change
// is added to R, G and B alike, which keeps Cb and Cr, then each channel is
// clamped. Other channels (alpha) are left as they are. Returns how many
// pixels changed.
uint64_t sharpenRgb(ModuleFilter& filter, SampleGrid grid);

}  // namespace korvex::tool
