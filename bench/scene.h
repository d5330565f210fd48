// The frame every contender starts from: smooth gradients, sensor noise,
// textured patches and hard-edged shapes, luma on the 12-bit scale so that
// the threshold lets edges through and holds flat noise back.
#pragma once

#include <cstdint>
#include <vector>

#include "host/records.h"
#include "runner/frame_buffer.h"
#include "reference/reference_filter.h"

namespace korvex::bench {

class Scene {
 public:
  // The same picture at every size: shapes are placed in relative
  // coordinates, noise and texture are per pixel.
  Scene(int32_t width, int32_t height, uint64_t seed);

  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  // Copies the scene into a frame of its size, every component of every pixel.
  void restore(runner::FrameBuffer& frame) const;
  reference::LumaImage luma() const;

 private:
  int32_t width_;
  int32_t height_;
  std::vector<PixelRecord> pixels_;  // width_ pixels per row
};

// The luma of a frame, as the reference lays it out.
reference::LumaImage lumaOf(const runner::FrameBuffer& frame);

}  // namespace korvex::bench
