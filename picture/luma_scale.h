// Luma between a sample's own depth and the module's scale. The module's
// sliders are tuned for luma on a 12-bit scale (white near 4096), so every
// input is fed on that scale, and what the module changes is carried back as
// a change of the original sample: a pixel whose luma the module leaves
// alone comes back byte for byte.
//
// Inline: these run for every pixel of every frame.
#pragma once

#include <algorithm>
#include <cstdint>

namespace korvex::picture {

constexpr int kModuleDepth = 12;

// BT.601 luma weights in 1/32768ths; they add up to exactly 32768, so gray
// stays gray: r = g = b gives toModuleScale(r).
constexpr int32_t kLumaWeightRed = 9798;
constexpr int32_t kLumaWeightGreen = 19235;
constexpr int32_t kLumaWeightBlue = 3735;
constexpr int kLumaWeightBits = 15;

// value / 2^shift, rounded half away from zero; shift > 0.
inline int64_t roundedShiftDown(int64_t value, int shift) {
  const int64_t half = int64_t{1} << (shift - 1);
  return value >= 0 ? (value + half) >> shift : -((-value + half) >> shift);
}

class ModuleScale {
 public:
  // depth: the samples' significant bits, 8 to 16.
  explicit ModuleScale(int depth) : depth_(depth), maximum_((int64_t{1} << depth) - 1) {}

  // A sample on the module's scale: shifted up, or rounded down to 12 bits.
  // Out-of-range samples saturate at the module's int16 limit, never wrap.
  int16_t toModule(uint32_t sample) const {
    if (depth_ <= kModuleDepth) return saturate(int64_t{sample} << (kModuleDepth - depth_));
    return saturate(roundedShiftDown(sample, depth_ - kModuleDepth));
  }

  // R'G'B' luma on the module's scale, with one rounding for the weights and
  // the depth together: weighted / 2^15 * 2^(12 - depth).
  int16_t rgbToModule(uint32_t r, uint32_t g, uint32_t b) const {
    const int64_t weighted =
        int64_t{kLumaWeightRed} * r + int64_t{kLumaWeightGreen} * g + int64_t{kLumaWeightBlue} * b;
    return saturate(roundedShiftDown(weighted, kLumaWeightBits + depth_ - kModuleDepth));
  }

  // The sample moved by the module's change `delta` (module luma out minus
  // in), scaled to the sample's depth, rounded half away from zero and
  // clamped to the depth's range. A delta of 0 returns the sample as it is,
  // even one outside its depth's range.
  uint32_t applyDelta(uint32_t sample, int32_t delta) const {
    if (delta == 0) return sample;
    const int64_t change = depth_ >= kModuleDepth ? int64_t{delta} * (int64_t{1} << (depth_ - kModuleDepth))
                                                  : roundedShiftDown(delta, kModuleDepth - depth_);
    return static_cast<uint32_t>(std::clamp<int64_t>(int64_t{sample} + change, 0, maximum_));
  }

 private:
  static int16_t saturate(int64_t value) { return static_cast<int16_t>(std::min<int64_t>(value, INT16_MAX)); }

  int depth_;
  int64_t maximum_;
};

}  // namespace korvex::picture
