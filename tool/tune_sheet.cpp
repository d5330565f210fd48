#include "tool/tune_sheet.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <sstream>

#include "scene/bitmap_font.h"
#include "tool/progress.h"
#include "tool/sharpen_jobs.h"

namespace korvex::tool {
namespace {

// The values a varying slider may take on the sheet, besides its bounds:
// amount in percent, threshold on the module's 12-bit luma scale (10 spares
// differences of up to 1.25 levels of 8-bit luma; less hardly shows), range
// in pixels.
constexpr int32_t kPercentLadder[] = {2, 5, 10, 25, 50, 100, 200, 500, 1000, 2000, 5000, 10000};
constexpr int32_t kLumaLadder[] = {10, 25, 50, 100, 200, 500, 1000, 2000, 5000, 10000};
constexpr int32_t kPixelLadder[] = {2, 3, 4, 5, 7, 10, 14, 20, 28, 40, 56, 80};

constexpr int kMargin = 12;
constexpr int kGap = 12;
constexpr int kLineHeight = scene::kGlyphHeight + 2;
constexpr int kLabelHeight = 2 * kLineHeight + 3;

struct Rgb {
  uint8_t r, g, b;
};

constexpr Rgb kBackdrop = {38, 38, 42};
constexpr Rgb kLabel = {235, 235, 225};
constexpr Rgb kNote = {160, 200, 235};

int textWidth(const std::string& text) {
  return static_cast<int>(text.size()) * (scene::kGlyphWidth + 1) - 1;
}

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string settingText(int setting, int32_t value) {
  return upper(kSliders[setting].option) + " " + std::to_string(value);
}

// The lines beside the original: what varies where, and what was cropped.
std::vector<std::string> noteLines(const SheetPlan& plan) {
  std::vector<std::string> lines = {"ROWS: " + upper(kSliders[plan.rows.setting].option),
                                    "COLUMNS: " + upper(kSliders[plan.columns.setting].option),
                                    "CROP " + upper(describeCrop(plan.crop)),
                                    "ZOOM " + std::to_string(plan.zoom) + "X"};
  if (!plan.source.empty()) lines.push_back(upper(plan.source));
  return lines;
}

// Draws in a picture of any depth and channel count: gray takes the
// colour's luma, alpha is opaque.
class Canvas {
 public:
  explicit Canvas(PngImage& image) : image_(image) {}
  void set(int x, int y, Rgb c) {
    if (x < 0 || y < 0 || x >= image_.width || y >= image_.height) return;
    const uint32_t gray = (c.r * 299u + c.g * 587u + c.b * 114u + 500u) / 1000u;
    const uint32_t colour[3] = {c.r, c.g, c.b};
    for (int channel = 0; channel < image_.channels; ++channel) {
      if (!image_.colour())
        put(x, y, channel, channel == 0 ? gray : 255);
      else
        put(x, y, channel, channel < 3 ? colour[channel] : 255);
    }
  }
  void fill(Rgb c) {
    for (int y = 0; y < image_.height; ++y)
      for (int x = 0; x < image_.width; ++x) set(x, y, c);
  }
  void text(const std::string& line, int x, int y, Rgb c) {
    scene::drawText(line, x, y, 1, [&](int px, int py) { set(px, py, c); });
  }
  // The picture at (x, y), each of its pixels zoom x zoom.
  void paste(const PngImage& picture, int x, int y, int zoom) {
    const size_t bytes = static_cast<size_t>(picture.channels) * (picture.depth / 8);
    for (int j = 0; j < picture.height * zoom; ++j) {
      const uint8_t* row = &picture.pixels[static_cast<size_t>(j / zoom) * picture.rowBytes];
      uint8_t* out =
          &image_.pixels[static_cast<size_t>(y + j) * image_.rowBytes + static_cast<size_t>(x) * bytes];
      for (int i = 0; i < picture.width * zoom; ++i, out += bytes)
        std::copy(row + static_cast<size_t>(i / zoom) * bytes,
                  row + static_cast<size_t>(i / zoom + 1) * bytes, out);
    }
  }

 private:
  void put(int x, int y, int channel, uint32_t value8) {
    const size_t sample = static_cast<size_t>(x) * image_.channels + channel;
    uint8_t* row = &image_.pixels[static_cast<size_t>(y) * image_.rowBytes];
    if (image_.depth == 8) {
      row[sample] = static_cast<uint8_t>(value8);
    } else {
      const uint32_t value = value8 * 257u;
      row[2 * sample] = static_cast<uint8_t>(value);
      row[2 * sample + 1] = static_cast<uint8_t>(value >> 8);
    }
  }

  PngImage& image_;
};

uint32_t sampleAt(const uint8_t* plane, size_t index, bool wide) {
  return wide ? uint32_t{plane[2 * index]} | uint32_t{plane[2 * index + 1]} << 8 : plane[index];
}

uint8_t toByte(double value) {
  return static_cast<uint8_t>(std::lround(std::clamp(value, 0.0, 1.0) * 255.0));
}

}  // namespace

std::string describeCrop(const CropRect& crop) {
  return std::to_string(crop.width) + "x" + std::to_string(crop.height) + "+" + std::to_string(crop.x) + "+" +
         std::to_string(crop.y);
}

std::vector<int32_t> spreadSliderValues(int setting, const runner::Slider& slider, int steps) {
  std::vector<int32_t> ladder;
  if (setting == 0) ladder.assign(std::begin(kPercentLadder), std::end(kPercentLadder));
  if (setting == 1) ladder.assign(std::begin(kPixelLadder), std::end(kPixelLadder));
  if (setting == 2) ladder.assign(std::begin(kLumaLadder), std::end(kLumaLadder));
  std::vector<int32_t> candidates = {slider.minimum};
  for (int32_t value : ladder)
    if (value > slider.minimum && value < slider.maximum) candidates.push_back(value);
  if (slider.maximum > slider.minimum) candidates.push_back(slider.maximum);
  if (steps <= 1) return {candidates.front()};
  if (static_cast<size_t>(steps) >= candidates.size()) return candidates;
  // Evenly over the ladder, both ends kept, halves rounded up.
  std::vector<int32_t> values;
  const int64_t last = static_cast<int64_t>(candidates.size()) - 1;
  for (int i = 0; i < steps; ++i)
    values.push_back(candidates[(2 * i * last + (steps - 1)) / (2 * (steps - 1))]);
  return values;
}

CropRect mostDetailedWindow(const DetailPlane& plane, int32_t width, int32_t height) {
  const int32_t w = plane.width, h = plane.height;
  auto value = [&](int32_t x, int32_t y) { return int64_t{plane.values[static_cast<size_t>(y) * w + x]}; };
  auto gradient = [&](int32_t x, int32_t y) {
    const int64_t dx = x + 1 < w ? std::abs(value(x + 1, y) - value(x, y)) : 0;
    const int64_t dy = y + 1 < h ? std::abs(value(x, y + 1) - value(x, y)) : 0;
    return dx + dy;
  };
  // Each column's sum over the window's rows, moved down a row at a time,
  // so that memory stays one row whatever the picture's size.
  std::vector<int64_t> columns(static_cast<size_t>(w), 0);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < w; ++x) columns[x] += gradient(x, y);
  CropRect best{0, 0, width, height};
  int64_t bestSum = -1;
  for (int32_t top = 0;; ++top) {
    int64_t sum = 0;
    for (int32_t x = 0; x < width; ++x) sum += columns[x];
    for (int32_t left = 0;; ++left) {
      if (sum > bestSum) {
        bestSum = sum;
        best.x = left;
        best.y = top;
      }
      if (left + width >= w) break;
      sum += columns[left + width] - columns[left];
    }
    if (top + height >= h) break;
    for (int32_t x = 0; x < w; ++x) columns[x] += gradient(x, top + height) - gradient(x, top);
  }
  return best;
}

YuvColours coloursOfY4m(const Y4mLayout& layout, const std::string& streamHeader) {
  YuvColours colours;
  if (layout.width >= 1280 || layout.height >= 720) {
    colours.kr = 0.2126f;
    colours.kb = 0.0722f;
  }
  std::istringstream tokens(streamHeader);
  for (std::string token; tokens >> token;)
    if (token == "XCOLORRANGE=FULL") colours.fullRange = true;
  return colours;
}

PngImage y4mCropToRgb(const Y4mLayout& layout, const Y4mFrame& frame, const YuvColours& colours,
                      const CropRect& crop) {
  PngImage image = PngImage::rgb8(crop.width, crop.height);

  const bool wide = layout.bytesPerSample() == 2;
  const uint8_t* luma = frame.data.data();
  const size_t chromaSamples = static_cast<size_t>(layout.chromaWidth) * layout.chromaHeight;
  const uint8_t* cb = luma + layout.lumaBytes();
  const uint8_t* cr = cb + chromaSamples * layout.bytesPerSample();
  const double scale = std::ldexp(1.0, layout.depth - 8);
  const double top = std::ldexp(1.0, layout.depth) - 1.0;
  const double middle = std::ldexp(1.0, layout.depth - 1);
  auto unitLuma = [&](uint32_t y) { return colours.fullRange ? y / top : (y / scale - 16.0) / 219.0; };
  auto unitChroma = [&](uint32_t c) {
    return colours.fullRange ? (c - middle) / top : (c / scale - 128.0) / 224.0;
  };
  const double kr = colours.kr, kb = colours.kb, kg = 1.0 - kr - kb;

  for (int32_t j = 0; j < crop.height; ++j) {
    const int32_t y = crop.y + j;
    uint8_t* out = &image.pixels[static_cast<size_t>(j) * image.rowBytes];
    for (int32_t i = 0; i < crop.width; ++i, out += 3) {
      const int32_t x = crop.x + i;
      const double yn = unitLuma(sampleAt(luma, static_cast<size_t>(y) * layout.width + x, wide));
      if (layout.chromaWidth == 0) {
        out[0] = out[1] = out[2] = toByte(yn);
        continue;
      }
      const size_t c =
          static_cast<size_t>(int64_t{y} * layout.chromaHeight / layout.height) * layout.chromaWidth +
          static_cast<size_t>(int64_t{x} * layout.chromaWidth / layout.width);
      const double pb = unitChroma(sampleAt(cb, c, wide)), pr = unitChroma(sampleAt(cr, c, wide));
      const double r = yn + 2.0 * (1.0 - kr) * pr;
      const double b = yn + 2.0 * (1.0 - kb) * pb;
      const double g = (yn - kr * r - kb * b) / kg;
      out[0] = toByte(r);
      out[1] = toByte(g);
      out[2] = toByte(b);
    }
  }
  return image;
}

DetailPlane TunePicture::detailPlane() const {
  DetailPlane plane{width(), height(), std::vector<int32_t>(static_cast<size_t>(width()) * height())};
  if (fromY4m) {
    for (size_t i = 0; i < plane.values.size(); ++i)
      plane.values[i] = static_cast<int32_t>(sampleAt(frame.data.data(), i, layout.bytesPerSample() == 2));
    return plane;
  }
  const bool wide = png.depth == 16;
  for (int32_t y = 0; y < png.height; ++y) {
    const uint8_t* row = &png.pixels[static_cast<size_t>(y) * png.rowBytes];
    for (int32_t x = 0; x < png.width; ++x) {
      const size_t first = static_cast<size_t>(x) * png.channels;
      int64_t value = sampleAt(row, first, wide);
      if (png.colour())
        value = (value * 299 + int64_t{sampleAt(row, first + 1, wide)} * 587 +
                 int64_t{sampleAt(row, first + 2, wide)} * 114) /
                1000;
      plane.values[static_cast<size_t>(y) * png.width + x] = static_cast<int32_t>(value);
    }
  }
  return plane;
}

void TunePicture::sharpen(ModuleFilter& filter) {
  if (fromY4m) {
    // Luma is the first plane; the tool sharpens nothing else.
    filter.sharpen(picture::SampleGrid{frame.data.data(), layout.width, layout.height,
                                       static_cast<size_t>(layout.width) * layout.bytesPerSample(), 1,
                                       layout.depth});
    return;
  }
  const ColourKeyGuard colourKey(png);
  Progress silent = Progress::silent();
  sharpenPicture(filter, png, silent);
  colourKey.restore(png);
}

PngImage TunePicture::showCrop(const CropRect& crop) const {
  if (fromY4m) return y4mCropToRgb(layout, frame, colours, crop);
  PngImage image;
  image.width = crop.width;
  image.height = crop.height;
  image.channels = png.channels;
  image.depth = png.depth;
  const size_t pixelBytes = static_cast<size_t>(png.channels) * (png.depth / 8);
  image.rowBytes = pixelBytes * crop.width;
  image.pixels.resize(image.rowBytes * crop.height);
  for (int32_t j = 0; j < crop.height; ++j) {
    const uint8_t* from = &png.pixels[static_cast<size_t>(crop.y + j) * png.rowBytes + crop.x * pixelBytes];
    std::copy(from, from + image.rowBytes, &image.pixels[static_cast<size_t>(j) * image.rowBytes]);
  }
  return image;
}

SheetGeometry sheetGeometry(const SheetPlan& plan) {
  const int cellWidth = plan.crop.width * plan.zoom, cellHeight = plan.crop.height * plan.zoom;
  int labelWidth = textWidth("ORIGINAL");
  labelWidth = std::max(labelWidth, textWidth(settingText(plan.fixedSetting, plan.fixedValue)));
  for (const SheetAxis* axis : {&plan.rows, &plan.columns})
    for (int32_t value : axis->values)
      labelWidth = std::max(labelWidth, textWidth(settingText(axis->setting, value)));
  const std::vector<std::string> notes = noteLines(plan);
  int noteWidth = 0;
  for (const std::string& line : notes) noteWidth = std::max(noteWidth, textWidth(line));

  const int pitchX = std::max(cellWidth, labelWidth) + kGap;
  const int pitchY = kLabelHeight + cellHeight + kGap;
  const int firstRow =
      kLabelHeight + std::max(cellHeight, static_cast<int>(notes.size()) * kLineHeight) + kGap;
  const int columns = static_cast<int>(plan.columns.values.size());
  const int rows = static_cast<int>(plan.rows.values.size());

  SheetGeometry geometry;
  geometry.width = std::max(2 * kMargin + columns * pitchX - kGap, 2 * kMargin + pitchX + noteWidth);
  geometry.height = 2 * kMargin + firstRow + rows * pitchY - kGap;
  geometry.original = {kMargin, kMargin + kLabelHeight};
  geometry.notes = {kMargin + pitchX, kMargin + kLabelHeight};
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c)
      geometry.cells.push_back({kMargin + c * pitchX, kMargin + firstRow + r * pitchY + kLabelHeight});
  return geometry;
}

PngImage composeSheet(const SheetPlan& plan, const PngImage& original, const std::vector<PngImage>& cells) {
  const SheetGeometry geometry = sheetGeometry(plan);
  PngImage sheet;
  sheet.width = geometry.width;
  sheet.height = geometry.height;
  sheet.channels = original.channels;
  sheet.depth = original.depth;
  sheet.rowBytes = static_cast<size_t>(sheet.width) * sheet.channels * (sheet.depth / 8);
  sheet.pixels.resize(sheet.rowBytes * sheet.height);
  Canvas canvas(sheet);
  canvas.fill(kBackdrop);

  auto label = [&](SheetPoint at, const std::string& first, const std::string& second) {
    canvas.text(first, at.x, at.y - kLabelHeight + 1, kLabel);
    canvas.text(second, at.x, at.y - kLabelHeight + 1 + kLineHeight, kLabel);
  };
  label(geometry.original, "ORIGINAL", settingText(plan.fixedSetting, plan.fixedValue));
  canvas.paste(original, geometry.original.x, geometry.original.y, plan.zoom);
  int noteY = geometry.notes.y;
  for (const std::string& line : noteLines(plan)) {
    canvas.text(line, geometry.notes.x, noteY, kNote);
    noteY += kLineHeight;
  }

  size_t index = 0;
  for (int32_t rowValue : plan.rows.values)
    for (int32_t columnValue : plan.columns.values) {
      const SheetPoint at = geometry.cells[index];
      label(at, settingText(plan.rows.setting, rowValue), settingText(plan.columns.setting, columnValue));
      canvas.paste(cells[index], at.x, at.y, plan.zoom);
      ++index;
    }
  return sheet;
}

}  // namespace korvex::tool
