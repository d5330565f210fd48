#include "plugins/mlt/frame_layout.h"

namespace korvex::mlt {
namespace {

constexpr int kPackedStep = 2;  // yuv422 is Y0 U Y1 V
constexpr int kWordDepth = 16;
constexpr int kTenBits = 10;

// Significant bits of a YUV format's samples; more than 8 lie in 16-bit
// little-endian words, in their low bits.
int depthOf(mlt_image_format format) {
  switch (format) {
    case mlt_image_yuv422p16:
      return kWordDepth;
#if KORVEX_MLT_TEN_BIT_YUV
    case mlt_image_yuv420p10:
    case mlt_image_yuv444p10:
      return kTenBits;
#endif
    default:
      return 8;
  }
}

}  // namespace

bool isYuv(mlt_image_format format) {
  switch (format) {
    case mlt_image_yuv422:
    case mlt_image_yuv420p:
    case mlt_image_yuv422p16:
#if KORVEX_MLT_TEN_BIT_YUV
    case mlt_image_yuv420p10:
    case mlt_image_yuv444p10:
#endif
      return true;
    default:
      return false;
  }
}

bool isRgb(mlt_image_format format) {
#if KORVEX_MLT_RGBA64
  if (format == mlt_image_rgba64) return true;
#endif
  return format == mlt_image_rgb || format == mlt_image_rgba;
}

mlt_image_format takenInstead() { return mlt_image_yuv422; }

// Every YUV image of MLT's starts with its Y samples, rows of them back to
// back (packed ones with chroma between).
in_place::LumaView lumaOf(mlt_image_format format, uint8_t* image, int width, int height) {
  in_place::LumaView view;
  view.data = image;
  view.width = width;
  view.height = height;
  view.step = format == mlt_image_yuv422 ? kPackedStep : 1;
  view.depth = depthOf(format);
  view.rowBytes = static_cast<size_t>(width) * view.step * (view.depth > 8 ? 2 : 1);
  return view;
}

in_place::RgbPicture rgbOf(mlt_image_format format, uint8_t* image, int width, int height) {
  const int channels = format == mlt_image_rgb ? 3 : 4;
  int depth = 8;
#if KORVEX_MLT_RGBA64
  if (format == mlt_image_rgba64) depth = kWordDepth;
#endif
  in_place::RgbPicture picture;
  picture.in = picture.out = image;
  picture.width = width;
  picture.height = height;
  picture.channels = channels;
  picture.depth = depth;
  picture.rowBytes = static_cast<size_t>(width) * channels * (depth > 8 ? 2 : 1);
  return picture;
}

}  // namespace korvex::mlt
