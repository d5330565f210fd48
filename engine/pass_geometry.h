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

// Rows of the horizontal pass: an even share of the height per call.
inline Band rowBand(int32_t threadIndex, int32_t threadCount, int32_t height) {
  const int64_t index = threadIndex;
  return Band{static_cast<int32_t>(index * height / threadCount),
              static_cast<int32_t>((index * height + height) / threadCount)};
}

// Columns of the vertical pass: every band starts on a multiple of 8 columns,
// so each group of four starts on a 16-byte boundary of the planes.
inline Band columnBand(int32_t threadIndex, int32_t threadCount, int32_t width, int32_t pitch) {
  const int64_t index = threadIndex;
  const int32_t begin = static_cast<int32_t>(index * pitch / threadCount) & ~7;
  const int32_t end = threadIndex == threadCount - 1
                          ? width
                          : static_cast<int32_t>((index * pitch + pitch) / threadCount) & ~7;
  return Band{begin, end};
}

template <typename Sample>
inline Sample* planeRow(Sample* plane, int32_t y, int32_t pitch) {
  return plane + static_cast<ptrdiff_t>(y) * pitch;
}

inline PixelRecord* pixelRow(const FrameRecord& frame, int32_t y) {
  return static_cast<PixelRecord*>(frame.editBuffer) + static_cast<ptrdiff_t>(y) * frame.pitch;
}

}  // namespace korvex
