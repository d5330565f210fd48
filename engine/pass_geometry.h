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

// Rows of the halo pass: an even share of the height per call.
inline Band rowBand(int32_t threadIndex, int32_t threadCount, int32_t height) {
  const int64_t index = threadIndex;
  return Band{static_cast<int32_t>(index * height / threadCount),
              static_cast<int32_t>((index * height + height) / threadCount)};
}

// Columns of the sharpening pass come in blocks of kBlockWidth; a call
// takes an even share of whole blocks, so every band and every tile starts
// on a block boundary, whatever the number of calls. Blocks are narrow
// enough to share a frame among many calls; a call walks up to kTileWidth
// columns of its band at a time.
constexpr int32_t kBlockWidth = 256;
constexpr int32_t kTileWidth = 4 * kBlockWidth;

inline Band columnBand(int32_t threadIndex, int32_t threadCount, int32_t width) {
  const int64_t blocks = (static_cast<int64_t>(width) + kBlockWidth - 1) / kBlockWidth;
  const int64_t first = threadIndex * blocks / threadCount;
  const int64_t end = (threadIndex + int64_t{1}) * blocks / threadCount;
  auto column = [&](int64_t block) { return static_cast<int32_t>(block * kBlockWidth < width ? block * kBlockWidth : width); };
  return Band{column(first), column(end)};
}

template <typename Sample>
inline Sample* planeRow(Sample* plane, int32_t y, int32_t pitch) {
  return plane + static_cast<ptrdiff_t>(y) * pitch;
}

inline PixelRecord* pixelRow(const FrameRecord& frame, int32_t y) {
  return static_cast<PixelRecord*>(frame.editBuffer) + static_cast<ptrdiff_t>(y) * frame.pitch;
}

}  // namespace korvex
