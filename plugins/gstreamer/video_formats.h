// The raw video formats the element sharpens in place, and where a frame of
// each keeps the samples the core sharpens: its Y, at the format's own depth,
// or its R, G and B.
#pragma once

#include <gst/video/video.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "in_place/luma_view.h"

namespace korvex::gstreamer {

// The element's pad caps: every format it takes, YUV and gray first, at any
// size and frame rate.
std::string capsDescription();

bool isRgbFormat(GstVideoFormat format);

// A frame's Y: the whole picture, or each field of an interlaced frame on its
// own, as the tool sharpens a Y4M frame that holds two fields.
struct LumaFields {
  in_place::LumaView views[2];
  int count = 0;
};
LumaFields lumaFields(GstVideoFrame* frame);

// Where a packed R'G'B' pixel keeps its channels, in bytes from its start.
struct RgbLayout {
  int red = 0;
  int green = 1;
  int blue = 2;
  int pixelBytes = 4;

  // R, G and B lead, in that order or reversed (BGRx, BGRA, BGR): the core
  // takes such rows as they are.
  bool inOrder() const { return red == 0 && green == 1 && blue == 2; }
  bool blueFirst() const { return blue == 0 && green == 1 && red == 2; }
};
RgbLayout rgbLayout(const GstVideoInfo& info);

}  // namespace korvex::gstreamer
