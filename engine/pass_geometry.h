// How the two passes split a frame between worker calls, and where a pixel
// and a plane entry lie. Products are widened so that no frame size can
// overflow them; for every size a 32-bit product would hold, the bands are
// the same.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/records.h"

namespace korvex {

struct Band {
  int32_t begin;
  int32_t end;
};

// Rows of a horizontal pass call: an even share of the height.
inline Band rowBand(int32_t threadIndex, int32_t threadCount, int32_t height) {
  const int64_t index = threadIndex;
  return Band{static_cast<int32_t>(index * height / threadCount),
              static_cast<int32_t>((index * height + height) / threadCount)};
}

// Columns of a vertical pass call: an even share of the plane pitch, every
// boundary on a multiple of 8 columns; the last call ends at the width.
// Earlier calls may get nothing when there are more calls than groups of 8.
inline Band columnBand(int32_t threadIndex, int32_t threadCount, int32_t width, int32_t pitch) {
  constexpr int64_t kGroup = 8;
  const int64_t index = threadIndex;
  const int64_t begin = (index * pitch / threadCount) & ~(kGroup - 1);
  const int64_t end =
      threadIndex == threadCount - 1 ? width : ((index * pitch + pitch) / threadCount) & ~(kGroup - 1);
  return Band{static_cast<int32_t>(begin), static_cast<int32_t>(end)};
}

// The edge rule of both passes: a sample beyond a row's first or last
// column stands for the edge column itself.
inline int32_t clampColumn(int32_t x, int32_t width) { return x < 0 ? 0 : (x >= width ? width - 1 : x); }

template <typename Sample>
inline Sample* planeRow(Sample* plane, int32_t y, int32_t pitch) {
  return plane + static_cast<ptrdiff_t>(y) * pitch;
}

inline PixelRecord* pixelRow(const FrameRecord& frame, int32_t y) {
  return static_cast<PixelRecord*>(frame.editBuffer) + static_cast<ptrdiff_t>(y) * frame.pitch;
}

}  // namespace korvex
