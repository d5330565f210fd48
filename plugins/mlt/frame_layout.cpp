#include "plugins/mlt/frame_layout.h"

extern "C" {
#include <framework/mlt_image.h>
}

namespace korvex::mlt {
namespace {

constexpr int kPackedStep = 2;  // yuv422 is Y0 U Y1 V
constexpr int kWordDepth = 16;

}  // namespace

bool isYuv(mlt_image_format format) {
  return format == mlt_image_yuv422 || format == mlt_image_yuv420p || format == mlt_image_yuv422p16;
}

bool isRgb(mlt_image_format format) { return format == mlt_image_rgb || format == mlt_image_rgba; }

in_place::LumaView lumaOf(mlt_image_format format, uint8_t* image, int width, int height) {
  uint8_t* planes[4] = {};
  int strides[4] = {};
  mlt_image_format_planes(format, width, height, image, planes, strides);
  in_place::LumaView view;
  view.data = planes[0];
  view.width = width;
  view.height = height;
  view.rowBytes = static_cast<size_t>(strides[0]);
  view.step = format == mlt_image_yuv422 ? kPackedStep : 1;
  view.depth = format == mlt_image_yuv422p16 ? kWordDepth : 8;
  return view;
}

in_place::RgbPicture rgbOf(mlt_image_format format, uint8_t* image, int width, int height) {
  const int channels = format == mlt_image_rgba ? 4 : 3;
  return in_place::RgbPicture{image, image, width, height, static_cast<size_t>(width) * channels, channels};
}

}  // namespace korvex::mlt
