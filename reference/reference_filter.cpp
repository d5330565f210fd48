#include "reference/reference_filter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace korvex::reference {
namespace {

struct Derived {
  float weight;  // float(range): the edge sample's weight in a first window
  float inverseArea;
  float doubledThreshold;
  float amountScale;
};

Derived derive(const Settings& s) {
  const float side = static_cast<float>(2 * s.range + 1);
  const float boxArea = side * side;
  return Derived{static_cast<float>(s.range), 1.0f / boxArea, static_cast<float>(s.threshold) * 2.0f,
                 static_cast<float>(s.amount) * 0.01f};
}

int32_t clampIndex(int32_t i, int32_t size) { return std::min(std::max(i, 0), size - 1); }

int16_t sharpenWith(float luma, float boxSum, const Derived& k) {
  const float blur = boxSum * k.inverseArea;
  float difference = luma - blur;
  if (std::fabs(difference) <= k.doubledThreshold) difference = 0.0f;
  const float product = difference * k.amountScale;
  const float value = luma + product;
  // Nearest integer, ties to even; outside 16 bits the result saturates.
  if (std::isnan(value)) return INT16_MIN;
  const float rounded = std::nearbyint(value);
  if (rounded <= -32768.0f) return INT16_MIN;
  if (rounded >= 32767.0f) return INT16_MAX;
  return static_cast<int16_t>(rounded);
}

}  // namespace

int16_t sharpenPixel(float luma, float boxSum, const Settings& settings) {
  return sharpenWith(luma, boxSum, derive(settings));
}

int16_t sharpenPixel(float luma, float boxSum, float inverseArea, float doubledThreshold, float amountScale) {
  return sharpenWith(luma, boxSum, Derived{0.0f, inverseArea, doubledThreshold, amountScale});
}

LumaImage sharpen(const LumaImage& input, const Settings& settings) {
  const int32_t w = input.width, h = input.height, r = settings.range;
  const Derived k = derive(settings);
  auto L = [&](int32_t x, int32_t y) { return static_cast<float>(input.at(x, y)); };

  // Row sums: the first window weights the first sample by the range, then
  // each step adds the entering sample and subtracts the leaving one.
  std::vector<float> rowSum(static_cast<size_t>(w) * h);
  for (int32_t y = 0; y < h; ++y) {
    float s = L(0, y) * k.weight;
    for (int32_t i = 0; i <= r; ++i) s = s + L(clampIndex(i, w), y);
    rowSum[static_cast<size_t>(y) * w] = s;
    for (int32_t x = 1; x < w; ++x) {
      s = s + L(clampIndex(x + r, w), y);
      s = s - L(clampIndex(x - r - 1, w), y);
      rowSum[static_cast<size_t>(y) * w + x] = s;
    }
  }
  auto RS = [&](int32_t x, int32_t y) { return rowSum[static_cast<size_t>(y) * w + x]; };

  // Column sums: the same shape down each column, but each step subtracts
  // the leaving row sum first and adds the entering one to the difference.
  LumaImage output{w, h, std::vector<int16_t>(input.luma.size())};
  for (int32_t x = 0; x < w; ++x) {
    float s = k.weight * RS(x, 0);
    for (int32_t i = 0; i <= r; ++i) s = s + RS(x, clampIndex(i, h));
    for (int32_t y = 0; y < h; ++y) {
      if (y > 0) {
        s = s - RS(x, clampIndex(y - r - 1, h));
        s = s + RS(x, clampIndex(y + r, h));
      }
      output.luma[static_cast<size_t>(y) * w + x] = sharpenWith(L(x, y), s, k);
    }
  }
  return output;
}

LumaImage sharpenWithExactSums(const LumaImage& input, const Settings& settings) {
  const int32_t w = input.width, h = input.height, r = settings.range;
  const Derived k = derive(settings);
  LumaImage output{w, h, std::vector<int16_t>(input.luma.size())};
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      int64_t sum = 0;
      for (int32_t dy = -r; dy <= r; ++dy)
        for (int32_t dx = -r; dx <= r; ++dx) sum += input.at(clampIndex(x + dx, w), clampIndex(y + dy, h));
      output.luma[static_cast<size_t>(y) * w + x] =
          sharpenWith(static_cast<float>(input.at(x, y)), static_cast<float>(sum), k);
    }
  return output;
}

}  // namespace korvex::reference
