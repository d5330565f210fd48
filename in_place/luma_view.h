// A host's luma samples where the host keeps them, to be sharpened in place:
// a planar or semi-planar picture's Y plane, or the Y samples of a packed
// 4:2:2 one. Every native host hands its frames over as one of these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "picture/luma_transfer.h"

namespace korvex::in_place {

struct LumaView {
  uint8_t* data = nullptr;  // the first Y sample
  int32_t width = 0;
  int32_t height = 0;
  size_t rowBytes = 0;
  // Samples from one Y sample to the next: 1 in planar and semi-planar
  // layouts, 2 in packed 4:2:2 (YUY2, UYVY, YVYU).
  int step = 1;
  // Significant bits, 8 to 16; more than 8 takes 16-bit little-endian words.
  int depth = 8;
  // Bits below the sample in its word (6 for P010's 10 bits), left as they
  // are; any shift takes 16-bit words.
  int shift = 0;
};

// Why the view cannot be sharpened (no samples, a size below 1x1, a depth or
// shift out of range, rows shorter than a row of samples); empty when it can.
std::string viewProblem(const LumaView& view);

// The view as picture/ takes it: Y in channel 0 of `step` channels.
picture::SampleGrid sampleGridOf(const LumaView& view);

}  // namespace korvex::in_place
