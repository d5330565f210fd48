/*
 * Paints the demo picture in floating-point RGB on a private Canvas and packs it into 8-bit rows.
 * The sky sets every pixel first, and each later shape blends over what is already there, so
 * drawing order is stacking order. Softening follows all drawing, so edges and text blur alike.
 * Grain follows softening, so the noise itself stays unblurred.
 */
#include "scene/demo_scene.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "scene/bitmap_font.h"

namespace korvex::scene {
namespace {

struct Colour {
  float r, g, b;
};

class Canvas {
 public:
  Canvas(int width, int height)
      : width_(width), height_(height), pixels_(static_cast<size_t>(width) * height) {}
  int width() const { return width_; }
  int height() const { return height_; }
  // Unchecked: callers must keep x in 0..width-1 and y in 0..height-1. blend is the checked way
  // in.
  Colour& at(int x, int y) { return pixels_[static_cast<size_t>(y) * width_ + x]; }
  // Mixes colour in by coverage 0..1.
  void blend(int x, int y, const Colour& c, float coverage) {
    // Pixels off the canvas or with no coverage are skipped, so shapes may reach past the edges.
    if (x < 0 || y < 0 || x >= width_ || y >= height_ || coverage <= 0) return;
    Colour& p = at(x, y);
    const float k = std::min(coverage, 1.0f);
    p = {p.r + (c.r - p.r) * k, p.g + (c.g - p.g) * k, p.b + (c.b - p.b) * k};
  }
  // A 3x3 box blur: the softness of a real lens, which sharpening undoes.
  void soften() {
    std::vector<Colour> out(pixels_.size());
    for (int y = 0; y < height_; ++y)
      for (int x = 0; x < width_; ++x) {
        Colour sum{0, 0, 0};
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            // Borders repeat the edge pixel. At (0,0) the window counts that pixel four times,
            // (1,0) and (0,1) twice each, and (1,1) once, which still makes nine.
            const Colour& p = at(std::clamp(x + dx, 0, width_ - 1), std::clamp(y + dy, 0, height_ - 1));
            sum = {sum.r + p.r, sum.g + p.g, sum.b + p.b};
          }
        out[static_cast<size_t>(y) * width_ + x] = {sum.r / 9, sum.g / 9, sum.b / 9};
      }
    pixels_ = std::move(out);
  }

 private:
  int width_, height_;
  std::vector<Colour> pixels_;
};

float smoothEdge(float distanceInside, float softness) {
  // Coverage is 0.5 exactly on the edge and reaches 1 or 0 at half the softness inside or outside.
  // With softness 7, a pixel 3.5 inside gives 1 and one 3.5 outside gives 0.
  return std::clamp(0.5f + distanceInside / softness, 0.0f, 1.0f);
}

void gradientSky(Canvas& canvas) {
  for (int y = 0; y < canvas.height(); ++y)
    for (int x = 0; x < canvas.width(); ++x) {
      const float u = static_cast<float>(x) / canvas.width(), v = static_cast<float>(y) / canvas.height();
      canvas.at(x, y) = {0.30f + 0.40f * v, 0.42f + 0.18f * u, 0.62f - 0.30f * v};
    }
}

void softDisc(Canvas& canvas, float cx, float cy, float radius, float softness, const Colour& c) {
  for (int y = 0; y < canvas.height(); ++y)
    for (int x = 0; x < canvas.width(); ++x) {
      const float d = std::hypot(x - cx, y - cy);
      canvas.blend(x, y, c, smoothEdge(radius - d, softness));
    }
}

void softBox(Canvas& canvas, int x0, int y0, int x1, int y1, float softness, const Colour& c) {
  for (int y = 0; y < canvas.height(); ++y)
    for (int x = 0; x < canvas.width(); ++x) {
      const float inside = std::min(std::min(x - x0, x1 - x), std::min(y - y0, y1 - y));
      canvas.blend(x, y, c, smoothEdge(inside, softness));
    }
}

// Rings whose spacing shrinks outwards, down to a couple of pixels.
void zonePlate(Canvas& canvas, int x0, int y0, int size) {
  const float centre = size / 2.0f;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const float r2 = (x - centre) * (x - centre) + (y - centre) * (y - centre);
      // The phase grows with r squared, so the ring period is about 1.6 x size / r pixels. For
      // size 76 that is 3.2 at the middle of a side and 2.3 at a corner. Values stay in
      // 0.12..0.88. The plate is written through the unchecked at, so x0+size and y0+size must fit
      // the canvas. Here they reach 310 and 94.
      const float v = 0.5f + 0.38f * std::cos(r2 * 3.14159265f / (1.6f * size));
      canvas.at(x0 + x, y0 + y) = {v, v, v};
    }
}

void hairlines(Canvas& canvas, int x0, int y0, int width, int height) {
  for (int i = 0; i < 6; ++i)
    for (int t = 0; t < width; ++t) {
      // Line i starts i sixths of the height down and falls 0.15 + 0.05 i pixels a column. Each
      // column gets one truncated pixel, so the lines step rather than smooth.
      const float y = y0 + i * height / 6.0f + t * (0.15f + 0.05f * i);
      canvas.blend(x0 + t, static_cast<int>(y), {0.08f, 0.08f, 0.1f}, 0.85f);
    }
}

void strokes(Canvas& canvas, const std::string& text, int x, int y, int scale, const Colour& c) {
  drawText(text, x, y, scale, [&](int px, int py) { canvas.blend(px, py, c, 1.0f); });
}

// Faint and fixed: a small linear congruential generator, not the
// platform's, so every build draws the same grain.
void grain(Canvas& canvas, float strength) {
  uint32_t state = 0x6b6f7276;
  for (int y = 0; y < canvas.height(); ++y)
    for (int x = 0; x < canvas.width(); ++x) {
      state = state * 1664525u + 1013904223u;
      // The top 24 bits over 2^24 give 0..1, which is then centred and scaled. Strength 0.012
      // gives at most ±0.006, about 1.5 of 255, the same on all three channels so the grain is
      // grey.
      const float n = (static_cast<float>(state >> 8) / 16777216.0f - 0.5f) * strength;
      Colour& p = canvas.at(x, y);
      p = {p.r + n, p.g + n, p.b + n};
    }
}

// Clamps first, since grain may push values past 0..1. For example, 0.5 becomes 127.5, which
// lround takes to 128.
uint8_t toByte(float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

}  // namespace

RgbPicture demoScene() {
  Canvas canvas(kDemoWidth, kDemoHeight);
  gradientSky(canvas);
  softDisc(canvas, 78, 78, 46, 7.0f, {0.92f, 0.66f, 0.28f});
  softDisc(canvas, 112, 112, 24, 2.0f, {0.55f, 0.16f, 0.20f});
  softBox(canvas, 150, 24, 222, 92, 2.0f, {0.16f, 0.24f, 0.52f});
  zonePlate(canvas, 234, 18, 76);
  hairlines(canvas, 150, 104, 150, 40);
  strokes(canvas, "KORVEX", 18, 160, 5, {0.06f, 0.06f, 0.08f});
  strokes(canvas, "SHARP", 214, 160, 3, {0.96f, 0.96f, 0.92f});
  strokes(canvas, "DETAIL", 214, 186, 2, {0.96f, 0.96f, 0.92f});
  strokes(canvas, "FINE PRINT", 214, 208, 1, {0.05f, 0.05f, 0.05f});
  canvas.soften();
  grain(canvas, 0.012f);

  RgbPicture image;
  image.width = kDemoWidth;
  image.height = kDemoHeight;
  const size_t rowBytes = static_cast<size_t>(kDemoWidth) * 3;
  image.pixels.resize(rowBytes * kDemoHeight);
  for (int y = 0; y < kDemoHeight; ++y)
    for (int x = 0; x < kDemoWidth; ++x) {
      const Colour& c = canvas.at(x, y);
      uint8_t* p = &image.pixels[static_cast<size_t>(y) * rowBytes + x * 3];
      p[0] = toByte(c.r);
      p[1] = toByte(c.g);
      p[2] = toByte(c.b);
    }
  return image;
}

}  // namespace korvex::scene
