// Where the samples of an MLT image lie, format by format: the Y samples
// of a YUV image as the core sharpens them in place, or an R'G'B'(A) one.
// Which formats there are follows the MLT the filter is built against.
#pragma once

extern "C" {
#include <framework/mlt_types.h>
#include <framework/mlt_version.h>
}

#include <cstdint>

#include "in_place/luma_view.h"
#include "in_place/sharpener.h"

// MLT 7.16 brought 10-bit YUV images (yuv420p10, yuv444p10), and 7.34
// 16-bit RGBA ones (rgba64).
#define KORVEX_MLT_AT_LEAST(major, minor) (LIBMLT_VERSION_INT >= (((major) << 16) | ((minor) << 8)))
#define KORVEX_MLT_TEN_BIT_YUV KORVEX_MLT_AT_LEAST(7, 16)
#define KORVEX_MLT_RGBA64 KORVEX_MLT_AT_LEAST(7, 34)

namespace korvex::mlt {

// Whether the core sharpens this format's Y samples in place.
bool isYuv(mlt_image_format format);
bool isRgb(mlt_image_format format);
inline bool isTaken(mlt_image_format format) { return isYuv(format) || isRgb(format); }

// What a format the filter does not take is converted to: 8-bit 4:2:2,
// which every MLT converts to and from (MLT 7.38's conversions into
// yuv422p16 fail under Debian's FFmpeg 5.1).
mlt_image_format takenInstead();

// The Y samples of a YUV image.
in_place::LumaView lumaOf(mlt_image_format format, uint8_t* image, int width, int height);

// An R'G'B'(A) image, sharpened where it lies.
in_place::RgbPicture rgbOf(mlt_image_format format, uint8_t* image, int width, int height);

}  // namespace korvex::mlt
