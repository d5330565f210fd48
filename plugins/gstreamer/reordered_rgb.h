// R'G'B' frames whose channels lead with neither R, G, B nor B, G, R (ARGB,
// ABGR, xRGB, ...) go to the core as RGBA rows, as a frei0r host hands such a frame
// to a frei0r plug-in, and only R, G and B come back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "in_place/sharpener.h"
#include "plugins/gstreamer/video_formats.h"

namespace korvex::gstreamer {

class ReorderedRgb {
 public:
  // The frame's pixels as packed RGBA in this object's own rows.
  in_place::RgbPicture gather(const uint8_t* pixels, int32_t width, int32_t height, size_t rowBytes,
                              const RgbLayout& layout);
  // R, G and B of the rows gathered last, back into the frame.
  void scatter(uint8_t* pixels, size_t rowBytes, const RgbLayout& layout) const;

 private:
  std::vector<uint8_t> rgba_;
  int32_t width_ = 0;
  int32_t height_ = 0;
};

}  // namespace korvex::gstreamer
