#include "tool/demo.h"

#include <utility>

#include "scene/bitmap_font.h"
#include "scene/demo_scene.h"
#include "tool/output_file.h"
#include "tool/path_names.h"
#include "tool/progress.h"
#include "tool/sharpen_jobs.h"

namespace korvex::tool {
namespace {

constexpr int kMargin = 12;
constexpr int kLabelScale = 2;
constexpr int kLabelHeight = scene::kGlyphHeight * kLabelScale + 8;
constexpr int kZoom = 4;
// The enlarged detail: letters and a disc's edge meet here.
constexpr int kDetailX = 100;
constexpr int kDetailY = 126;
constexpr int kDetailWidth = scene::kDemoWidth / kZoom;
constexpr int kDetailHeight = scene::kDemoHeight / kZoom;

struct Rgb {
  uint8_t r, g, b;
};

constexpr Rgb kBackdrop = {38, 38, 42};
constexpr Rgb kLabel = {235, 235, 225};
constexpr Rgb kFrame = {255, 214, 64};

class Sheet {
 public:
  explicit Sheet(PngImage& image) : image_(image) {}
  void set(int x, int y, Rgb c) {
    if (x < 0 || y < 0 || x >= image_.width || y >= image_.height) return;
    uint8_t* p = &image_.pixels[static_cast<size_t>(y) * image_.rowBytes + static_cast<size_t>(x) * 3];
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
  }
  // Copies the source's region (sx, sy, w, h) to (x, y), each pixel zoom x zoom.
  void paste(const PngImage& source, int sx, int sy, int w, int h, int x, int y, int zoom) {
    for (int j = 0; j < h * zoom; ++j)
      for (int i = 0; i < w * zoom; ++i) {
        const uint8_t* p = &source.pixels[static_cast<size_t>(sy + j / zoom) * source.rowBytes +
                                          static_cast<size_t>(sx + i / zoom) * 3];
        set(x + i, y + j, {p[0], p[1], p[2]});
      }
  }
  // A one-pixel frame just outside the region, leaving the region itself intact.
  void outline(int x, int y, int w, int h, Rgb c) {
    for (int i = -1; i <= w; ++i) {
      set(x + i, y - 1, c);
      set(x + i, y + h, c);
    }
    for (int j = 0; j < h; ++j) {
      set(x - 1, y + j, c);
      set(x + w, y + j, c);
    }
  }
  void label(const std::string& text, int x, int y) {
    scene::drawText(text, x, y, kLabelScale, [&](int px, int py) { set(px, py, kLabel); });
  }

 private:
  PngImage& image_;
};

}  // namespace

PngImage composeComparison(const PngImage& before, const PngImage& after) {
  PngImage sheet;
  sheet.width = 3 * kMargin + 2 * before.width;
  sheet.height = 3 * kMargin + 2 * (kLabelHeight + before.height);
  sheet.channels = 3;
  sheet.depth = 8;
  sheet.rowBytes = static_cast<size_t>(sheet.width) * 3;
  sheet.pixels.resize(sheet.rowBytes * sheet.height);
  Sheet draw(sheet);
  for (int y = 0; y < sheet.height; ++y)
    for (int x = 0; x < sheet.width; ++x) draw.set(x, y, kBackdrop);

  const int left = kMargin, right = 2 * kMargin + before.width;
  const int top = kMargin + kLabelHeight;
  const int bottom = top + before.height + kMargin + kLabelHeight;
  const PngImage* pictures[2] = {&before, &after};
  const char* names[2] = {"BEFORE", "AFTER"};
  const int columns[2] = {left, right};
  for (int i = 0; i < 2; ++i) {
    draw.label(names[i], columns[i], top - kLabelHeight + 2);
    draw.paste(*pictures[i], 0, 0, before.width, before.height, columns[i], top, 1);
    draw.outline(columns[i] + kDetailX, top + kDetailY, kDetailWidth, kDetailHeight, kFrame);
    draw.label(std::string(names[i]) + " 4X", columns[i], bottom - kLabelHeight + 2);
    draw.paste(*pictures[i], kDetailX, kDetailY, kDetailWidth, kDetailHeight, columns[i], bottom, kZoom);
  }
  return sheet;
}

namespace {

// The scene as an 8-bit R'G'B' PNG picture.
PngImage pngOf(scene::RgbPicture scene) {
  PngImage image = PngImage::rgb8(scene.width, scene.height);
  image.pixels = std::move(scene.pixels);
  return image;
}

}  // namespace

std::string runDemo(ModuleFilter& filter, bool overwrite) {
  const PngImage before = pngOf(scene::demoScene());
  PngImage after = before;
  Progress silent = Progress::silent();
  sharpenPicture(filter, after, silent);

  auto out = OutputFile::create(kDemoFileName, std::nullopt, "", overwrite);
  writePng(out->stream(), composeComparison(before, after));
  out->commit();
  return inCurrentFolder(kDemoFileName);
}

}  // namespace korvex::tool
