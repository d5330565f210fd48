// Where a frame of each of OBS's video formats keeps what korvex sharpens:
// the Y samples of a YUV or grey frame, sharpened in place at their own
// depth, or the R'G'B' of an RGB frame, which gets what the frei0r plug-in
// does. Chroma and alpha are never part of either.
#pragma once

#include <obs.h>

#include <cstdint>

#include "in_place/luma_view.h"

namespace korvex::obs {

struct FrameLuma {
  bool found = false;  // false: the format carries no Y korvex knows
  in_place::LumaView view;
};

// The frame's Y samples; not found for RGB formats and unknown ones.
FrameLuma lumaOf(const obs_source_frame& frame);

struct FrameRgb {
  bool found = false;
  uint8_t* data = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  size_t rowBytes = 0;
  int channels = 4;
  // B is the first channel and R the third (BGRA, BGRX, BGR3).
  bool blueFirst = false;
};

// The frame's R'G'B' samples; not found for YUV and grey formats.
FrameRgb rgbOf(const obs_source_frame& frame);

}  // namespace korvex::obs
