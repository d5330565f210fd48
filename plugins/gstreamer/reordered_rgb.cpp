#include "plugins/gstreamer/reordered_rgb.h"

namespace korvex::gstreamer {

constexpr int kRgbaBytes = 4;

in_place::RgbPicture ReorderedRgb::gather(const uint8_t* pixels, int32_t width, int32_t height,
                                          size_t rowBytes, const RgbLayout& layout) {
  width_ = width;
  height_ = height;
  rgba_.resize(static_cast<size_t>(width) * height * kRgbaBytes);
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* from = pixels + y * rowBytes;
    uint8_t* to = rgba_.data() + static_cast<size_t>(y) * width * kRgbaBytes;
    for (int32_t x = 0; x < width; ++x, from += layout.pixelBytes, to += kRgbaBytes) {
      to[0] = from[layout.red];
      to[1] = from[layout.green];
      to[2] = from[layout.blue];
      to[3] = 0;
    }
  }
  in_place::RgbPicture picture;
  picture.in = rgba_.data();
  picture.out = rgba_.data();
  picture.width = width;
  picture.height = height;
  picture.rowBytes = static_cast<size_t>(width) * kRgbaBytes;
  picture.channels = kRgbaBytes;
  return picture;
}

void ReorderedRgb::scatter(uint8_t* pixels, size_t rowBytes, const RgbLayout& layout) const {
  for (int32_t y = 0; y < height_; ++y) {
    const uint8_t* from = rgba_.data() + static_cast<size_t>(y) * width_ * kRgbaBytes;
    uint8_t* to = pixels + y * rowBytes;
    for (int32_t x = 0; x < width_; ++x, from += kRgbaBytes, to += layout.pixelBytes) {
      to[layout.red] = from[0];
      to[layout.green] = from[1];
      to[layout.blue] = from[2];
    }
  }
}

}  // namespace korvex::gstreamer
