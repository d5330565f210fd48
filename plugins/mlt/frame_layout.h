// Where the samples of an MLT image lie, format by format: the Y samples
// of a YUV image as the core sharpens them in place, or an R'G'B'(A) one.
#pragma once

extern "C" {
#include <framework/mlt_types.h>
}

#include <cstdint>

#include "in_place/luma_view.h"
#include "in_place/sharpener.h"

namespace korvex::mlt {

// Whether the core sharpens this format's Y samples in place.
bool isYuv(mlt_image_format format);
bool isRgb(mlt_image_format format);

// The Y samples of a YUV image.
in_place::LumaView lumaOf(mlt_image_format format, uint8_t* image, int width, int height);

// An R'G'B'(A) image, sharpened where it lies.
in_place::RgbPicture rgbOf(mlt_image_format format, uint8_t* image, int width, int height);

}  // namespace korvex::mlt
