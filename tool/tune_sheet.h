// The settings sheet that `korvex tune` writes: one crop of a picture as it
// is, then sharpened at a grid of settings, each cell labelled with its
// values. Every cell is cut from the whole picture sharpened at its
// settings, so that it equals the tool's output there, edges included.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "runner/filter_host.h"
#include "tool/module_filter.h"
#include "tool/png_image.h"
#include "tool/y4m_format.h"

namespace korvex::tool {

struct CropRect {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
};

// "128x96+40+20", as --crop takes it.
std::string describeCrop(const CropRect& crop);

// `steps` values of the slider from its minimum to its maximum, on the
// slider's own scale: amount and threshold on rounded, roughly logarithmic
// steps (10, 25, 50, 100, ...), range on small, nearly even ones. Fewer when
// the slider has fewer values.
std::vector<int32_t> spreadSliderValues(int setting, const runner::Slider& slider, int steps);

// One number a pixel for finding detail, on any scale.
struct DetailPlane {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<int32_t> values;
};

// The width x height window (which must fit) with the largest sum of
// gradient magnitudes; the topmost, then leftmost, of equals.
CropRect mostDetailedWindow(const DetailPlane& plane, int32_t width, int32_t height);

// How a Y4M frame's Y'CbCr is shown as R'G'B'. The stream does not say
// which matrix it was made with: frames narrower than 1280 and lower than
// 720 are taken as BT.601 (SD), the rest as BT.709. Samples are limited range unless the header says
// XCOLORRANGE=FULL.
struct YuvColours {
  float kr = 0.299f;
  float kb = 0.114f;
  bool fullRange = false;
};
YuvColours coloursOfY4m(const Y4mLayout& layout, const std::string& streamHeader);

// The crop of a Y4M frame as 8-bit R'G'B', each pixel taking the chroma
// sample that covers it; mono frames as gray. Alpha is not shown.
PngImage y4mCropToRgb(const Y4mLayout& layout, const Y4mFrame& frame, const YuvColours& colours,
                      const CropRect& crop);

// The picture a sheet is made of: a PNG picture, or one frame of a stream.
struct TunePicture {
  bool fromY4m = false;
  PngImage png;
  Y4mLayout layout;
  Y4mFrame frame;
  YuvColours colours;

  int32_t width() const { return fromY4m ? layout.width : png.width; }
  int32_t height() const { return fromY4m ? layout.height : png.height; }
  DetailPlane detailPlane() const;
  // Sharpened in place as the tool sharpens it, at the filter's settings.
  void sharpen(ModuleFilter& filter);
  // The crop as the sheet shows it: a PNG's own samples, a frame as R'G'B'.
  PngImage showCrop(const CropRect& crop) const;
};

struct SheetAxis {
  int setting = 0;
  std::vector<int32_t> values;
};

struct SheetPlan {
  SheetAxis rows;
  SheetAxis columns;
  int fixedSetting = 2;
  int32_t fixedValue = 0;
  CropRect crop;
  int zoom = 1;
  std::string source;  // a line about where the crop came from, "FRAME 3"; may be empty
};

struct SheetPoint {
  int32_t x = 0;
  int32_t y = 0;
};

// Where each picture lies on the sheet.
struct SheetGeometry {
  int32_t width = 0;
  int32_t height = 0;
  SheetPoint original;
  SheetPoint notes;               // what varies where, beside the original
  std::vector<SheetPoint> cells;  // row by row
};

SheetGeometry sheetGeometry(const SheetPlan& plan);

// The sheet in the kind of the pictures (all of one size, depth and
// channels): the original, then one cell per setting, row by row.
PngImage composeSheet(const SheetPlan& plan, const PngImage& original, const std::vector<PngImage>& cells);

}  // namespace korvex::tool
