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

// Columns of the sharpening pass come in blocks; a call takes an even share
// of whole blocks, so every band and every tile starts on a block boundary,
// whatever the number of calls. The width of a block depends on the frame's
// width alone: about an eighth of it, so that a frame is shared among many
// calls, and no narrower than kMinBlockWidth, since the halo pass copies
// columns around every block boundary. A call walks up to kMaxTileWidth
// columns of its band at a time, in whole blocks.
constexpr int32_t kMinBlockWidth = 256;
constexpr int32_t kMaxTileWidth = 2048;
constexpr int32_t kBlocksPerFrame = 8;

inline int32_t blockWidthFor(int32_t width) {
  const int32_t share = (width / kBlocksPerFrame + kMinBlockWidth - 1) / kMinBlockWidth * kMinBlockWidth;
  return share < kMinBlockWidth ? kMinBlockWidth : (share > kMaxTileWidth ? kMaxTileWidth : share);
}

inline int32_t tileWidthFor(int32_t blockWidth) { return kMaxTileWidth / blockWidth * blockWidth; }

inline Band columnBand(int32_t threadIndex, int32_t threadCount, int32_t width) {
  const int64_t blockWidth = blockWidthFor(width);
  const int64_t blocks = (width + blockWidth - 1) / blockWidth;
  const int64_t first = threadIndex * blocks / threadCount;
  const int64_t end = (threadIndex + int64_t{1}) * blocks / threadCount;
  auto column = [&](int64_t block) {
    return static_cast<int32_t>(block * blockWidth < width ? block * blockWidth : width);
  };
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
