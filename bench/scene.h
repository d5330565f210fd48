// The frames every contender starts from, luma on the 12-bit scale.
//
// Since the module leaves unchanged luma words unwritten, how much of a frame
// a setting changes moves its time. Two scenes bound that: one of flat shapes
// on smooth shading, where the default setting changes about a fifth of the
// luma, and one with photographic detail everywhere, where it changes more
// than half, as it does in photographs.
#pragma once

#include <cstdint>
#include <vector>

#include "host/records.h"
#include "reference/reference_filter.h"
#include "runner/frame_buffer.h"

namespace korvex::bench {

enum class SceneKind {
  // Smooth gradients, sensor noise under the default threshold, a few
  // textured patches and hard-edged shapes.
  kShapes,
  // Overlapping objects of every size down to a few pixels, each shaded and
  // grained, under sensor noise: the edges and texture of a photograph.
  kPhotographic,
};

struct SceneInfo {
  SceneKind kind;
  const char* name;  // as the results name it
};
inline constexpr SceneInfo kScenes[] = {{SceneKind::kShapes, "shapes"}, {SceneKind::kPhotographic, "photo"}};

class Scene {
 public:
  // Shapes are placed in relative coordinates, so that scene is the same
  // picture at every size; the photographic scene has detail down to a few
  // pixels at every size, as a sharp photograph has. Noise and texture are
  // per pixel.
  Scene(SceneKind kind, int32_t width, int32_t height, uint64_t seed);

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
