#include "bench/scene.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

namespace korvex::bench {
namespace {

constexpr float kLumaMax = 4095.0f;
constexpr double kPi = 3.14159265358979323846;
// Noise well under the default gate (2 * 50): flat areas stay as they are.
constexpr float kNoiseSigma = 20.0f;
// Texture (foliage, fabric) near the gate: some of it is sharpened.
constexpr float kTextureSigma = 90.0f;
constexpr int kShapeCount = 60;
constexpr int kTexturePatchCount = 6;
// The photographic scene: objects' levels, the range of their sizes (the
// largest as a fraction of the height) and how many times they cover the
// frame, their shading across a radius and their strongest grain.
constexpr float kPhotoBackground = 2000.0f;
constexpr double kPhotoLevelLow = 300.0;
constexpr double kPhotoLevelHigh = 3700.0;
constexpr double kPhotoSmallestRadius = 3.0;
constexpr double kPhotoLargestRadius = 0.2;
constexpr double kPhotoCoverage = 4.0;
constexpr double kPhotoShading = 600.0;
constexpr double kPhotoGrainMax = 120.0;

struct Box {
  int32_t x0, y0, x1, y1;  // half-open
};

Box relativeBox(double u0, double v0, double u1, double v1, int32_t width, int32_t height) {
  auto at = [](double t, int32_t size) { return std::clamp(static_cast<int32_t>(t * size), 0, size); };
  return Box{at(std::min(u0, u1), width), at(std::min(v0, v1), height), at(std::max(u0, u1), width),
             at(std::max(v0, v1), height)};
}

// Low-frequency shading across the frame, within about 500..3300.
float gradientAt(double u, double v) {
  return static_cast<float>(900.0 + 1500.0 * u + 450.0 * std::sin(2.0 * kPi * (0.7 * u + 0.4 * v)) +
                            300.0 * std::cos(2.0 * kPi * 1.3 * v));
}

// Flat-shaded rectangles and discs over smooth shading, textured patches and
// a band of fine stripes.
std::vector<float> shapesLuma(int32_t width, int32_t height, std::mt19937_64& random) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<float> luma(static_cast<size_t>(width) * height);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x)
      luma[static_cast<size_t>(y) * width + x] = gradientAt((x + 0.5) / width, (y + 0.5) / height);

  // Flat-shaded rectangles and discs: their borders are the edges to sharpen.
  for (int i = 0; i < kShapeCount; ++i) {
    const double u = unit(random), v = unit(random);
    const double size = 0.02 + 0.15 * unit(random);
    const float step = static_cast<float>((unit(random) < 0.5 ? -1.0 : 1.0) * (150.0 + 750.0 * unit(random)));
    const bool disc = unit(random) < 0.4;
    const Box box = relativeBox(u, v, u + size, v + size * width / height, width, height);
    const double cx = 0.5 * (box.x0 + box.x1), cy = 0.5 * (box.y0 + box.y1);
    const double radius = 0.5 * (box.x1 - box.x0);
    for (int32_t y = box.y0; y < box.y1; ++y)
      for (int32_t x = box.x0; x < box.x1; ++x) {
        if (disc && (x - cx) * (x - cx) + (y - cy) * (y - cy) > radius * radius) continue;
        luma[static_cast<size_t>(y) * width + x] += step;
      }
  }

  // Textured patches and a band of fine stripes, like lettering or fabric.
  std::normal_distribution<float> texture(0.0f, kTextureSigma);
  for (int i = 0; i < kTexturePatchCount; ++i) {
    const double u = unit(random), v = unit(random);
    const Box box =
        relativeBox(u, v, u + 0.1 + 0.1 * unit(random), v + 0.1 + 0.1 * unit(random), width, height);
    for (int32_t y = box.y0; y < box.y1; ++y)
      for (int32_t x = box.x0; x < box.x1; ++x) luma[static_cast<size_t>(y) * width + x] += texture(random);
  }
  const Box stripes = relativeBox(0.05, 0.85, 0.6, 0.92, width, height);
  for (int32_t y = stripes.y0; y < stripes.y1; ++y)
    for (int32_t x = stripes.x0; x < stripes.x1; ++x)
      if ((x / 3 + y / 7) % 4 == 0) luma[static_cast<size_t>(y) * width + x] += 500.0f;
  return luma;
}

// Opaque discs laid one over another, their radii drawn with density
// proportional to r^-3 from a few pixels to a fifth of the height: the
// occlusions of a photographed scene, whose statistics look the same at
// every scale. Each disc has its own level, a shading gradient and a grain.
std::vector<float> photographicLuma(int32_t width, int32_t height, std::mt19937_64& random) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::normal_distribution<float> grain(0.0f, 1.0f);
  std::vector<float> luma(static_cast<size_t>(width) * height, kPhotoBackground);
  const double smallest = kPhotoSmallestRadius, largest = kPhotoLargestRadius * height;
  // Inverse of the r^-3 distribution's cumulative function on [smallest, largest].
  const double a = 1.0 / (smallest * smallest), b = 1.0 / (largest * largest);
  const double frameArea = static_cast<double>(width) * height;
  for (double covered = 0.0; covered < kPhotoCoverage * frameArea;) {
    const double radius = 1.0 / std::sqrt(a - unit(random) * (a - b));
    const double cx = unit(random) * width, cy = unit(random) * height;
    const float level =
        static_cast<float>(kPhotoLevelLow + (kPhotoLevelHigh - kPhotoLevelLow) * unit(random));
    const float slopeX = static_cast<float>(kPhotoShading * (unit(random) - 0.5) / radius);
    const float slopeY = static_cast<float>(kPhotoShading * (unit(random) - 0.5) / radius);
    const float grainSigma = static_cast<float>(kPhotoGrainMax * unit(random));
    const int32_t x0 = std::max(0, static_cast<int32_t>(cx - radius));
    const int32_t x1 = std::min(width, static_cast<int32_t>(cx + radius) + 1);
    const int32_t y0 = std::max(0, static_cast<int32_t>(cy - radius));
    const int32_t y1 = std::min(height, static_cast<int32_t>(cy + radius) + 1);
    for (int32_t y = y0; y < y1; ++y)
      for (int32_t x = x0; x < x1; ++x) {
        const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
        if (dx * dx + dy * dy > radius * radius) continue;
        luma[static_cast<size_t>(y) * width + x] = level + slopeX * static_cast<float>(dx) +
                                                   slopeY * static_cast<float>(dy) +
                                                   grainSigma * grain(random);
      }
    covered += kPi * radius * radius;
  }
  return luma;
}

}  // namespace

Scene::Scene(SceneKind kind, int32_t width, int32_t height, uint64_t seed) : width_(width), height_(height) {
  std::mt19937_64 random(seed);
  const std::vector<float> luma = kind == SceneKind::kShapes ? shapesLuma(width, height, random)
                                                             : photographicLuma(width, height, random);

  std::normal_distribution<float> noise(0.0f, kNoiseSigma);
  const size_t count = static_cast<size_t>(width) * height;
  pixels_.resize(count);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      const size_t i = static_cast<size_t>(y) * width + x;
      const float value = std::clamp(std::nearbyint(luma[i] + noise(random)), 0.0f, kLumaMax);
      // The other two components: colour-difference-like ramps, untouched by the filter.
      const double u = (x + 0.5) / width - 0.5, v = (y + 0.5) / height - 0.5;
      pixels_[i] =
          PixelRecord{static_cast<int16_t>(value),
                      {static_cast<int16_t>(1600.0 * u), static_cast<int16_t>(-1200.0 * v + 300.0 * u)}};
    }
}

void Scene::restore(runner::FrameBuffer& frame) const {
  for (int32_t y = 0; y < height_; ++y)
    std::memcpy(frame.row(y), &pixels_[static_cast<size_t>(y) * width_], sizeof(PixelRecord) * width_);
}

reference::LumaImage Scene::luma() const {
  reference::LumaImage image{width_, height_, std::vector<int16_t>(pixels_.size())};
  for (size_t i = 0; i < pixels_.size(); ++i) image.luma[i] = pixels_[i].luma;
  return image;
}

reference::LumaImage lumaOf(const runner::FrameBuffer& frame) {
  reference::LumaImage image{frame.width(), frame.height(),
                             std::vector<int16_t>(static_cast<size_t>(frame.width()) * frame.height())};
  for (int32_t y = 0; y < frame.height(); ++y) {
    const PixelRecord* row = frame.row(y);
    for (int32_t x = 0; x < frame.width(); ++x)
      image.luma[static_cast<size_t>(y) * frame.width() + x] = row[x].luma;
  }
  return image;
}

}  // namespace korvex::bench
