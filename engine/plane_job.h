// One frame's work as both passes see it, whoever runs them: the module's
// hooks fill it from their globals and the host's records, the library from
// a context's settings and a caller's picture. Everything here is read-only
// while a pass runs.
#pragma once

#include <cstdint>

#include "engine/driver.h"
#include "engine/kernels.h"

namespace korvex {

struct PlaneJob {
  int32_t width;
  int32_t height;
  int32_t planePitch;  // floats per plane row, a multiple of 8
  int32_t range;       // within the range slider's bounds
  const SharpenConstants* constants;
  float* lumaPlane;    // height rows of planePitch floats, 16-byte aligned
  float* rowSumPlane;  // the same; null where the vertical pass makes its own row sums
  const KernelSet* kernels;
};

// The derived settings, each written once: the sharpening rule of the
// vertical pass depends on every bit of them.

// 0.01f, bit pattern 0x3C23D70A: amounts are scaled by a multiplication,
// which differs from a division by 100 in the last bit for many amounts.
constexpr float kPercent = 0.01f;

inline float amountScaleOf(int32_t amount) { return static_cast<float>(amount) * kPercent; }
inline float doubledThresholdOf(int32_t threshold) { return static_cast<float>(threshold) * 2.0f; }
inline float boxAreaOf(int32_t range) {
  const float side = static_cast<float>(2 * range + 1);
  return side * side;
}

inline void broadcast(float (&lanes)[4], float value) {
  for (float& lane : lanes) lane = value;
}

// Every constant of a frame at once, from settings already bounded.
inline SharpenConstants sharpenConstantsOf(int32_t amount, int32_t range, int32_t threshold) {
  SharpenConstants constants{};
  constants.doubledThreshold = doubledThresholdOf(threshold);
  constants.boxArea = boxAreaOf(range);
  broadcast(constants.doubledThreshold4, constants.doubledThreshold);
  broadcast(constants.range4, static_cast<float>(range));
  broadcast(constants.amountScale4, amountScaleOf(amount));
  broadcast(constants.inverseArea4, 1.0f / constants.boxArea);
  return constants;
}

// Floats per plane row for a width: the smallest multiple of 8 not below it,
// or 0 where that does not fit in 32 bits.
inline int32_t planePitchOf(int32_t width) {
  const int64_t pitch = width > 0 ? (static_cast<int64_t>(width) + 7) & ~int64_t{7} : 0;
  return pitch <= INT32_MAX ? static_cast<int32_t>(pitch) : 0;
}

}  // namespace korvex
