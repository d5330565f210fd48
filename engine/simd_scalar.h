// The plain vocabulary of the kernels: one lane of ordinary C++ arithmetic.
// It takes the columns the vector sets leave over, and it is the whole
// kernel set of a processor without a vector set of ours. Every operation
// gives what the SSE2 set gives in one lane, so the sets agree bit for bit.
#pragma once

#include <cstdint>

#include "host/records.h"

// Internal to each file that includes it: the same member compiled for two
// instruction sets must never be merged into one by the linker.
namespace korvex::simd {
namespace {

struct Scalar {
  using F = float;
  using I = int32_t;
  using M = bool;  // true where a comparison holds
  static constexpr int kLanes = 1;
  using Narrower = void;
  static constexpr int kGather = 1;

  static F load(const float* p) { return *p; }
  static void store(float* p, F v) { *p = v; }
  // No stores past the caches in plain C++: ordinary ones, which need no
  // fence either.
  static void stream(float* p, F v) { *p = v; }
  static void streamAligned(float* p, F v) { *p = v; }
  static void finishStreams() {}
  static I loadLuma(const int16_t* p) { return *p; }
  static F broadcast(float v) { return v; }
  static I broadcast(int32_t v) { return v; }
  static F add(F a, F b) { return a + b; }
  static F sub(F a, F b) { return a - b; }
  static F mul(F a, F b) { return a * b; }
  static I add(I a, I b) { return a + b; }
  static I sub(I a, I b) { return a - b; }
  static F bitAnd(F a, F b) {
    uint32_t x, y;
    __builtin_memcpy(&x, &a, sizeof x);
    __builtin_memcpy(&y, &b, sizeof y);
    x &= y;
    __builtin_memcpy(&a, &x, sizeof a);
    return a;
  }
  // A positive zero where the mask holds, as SSE2's and-not gives.
  static F zeroWhere(M mask, F v) { return mask ? 0.0f : v; }
  // Ordered: false for a NaN.
  static M lessOrEqual(F a, F b) { return a <= b; }
  // SSE2's a > b ? a : b and a < b ? a : b: a NaN in a gives b, as the
  // saturation relies on.
  static F max(F a, F b) { return a > b ? a : b; }
  static F min(F a, F b) { return a < b ? a : b; }
  static F toFloat(I v) { return static_cast<float>(v); }
  // Exact for the integral floats of the luma plane.
  static I toInt(F v) { return static_cast<I>(v); }
  // Ties to even in the default rounding mode; the rule clamps to 16 bits
  // first, so the value always fits. The builtin, not std::rint: an inline
  // function of the library compiled into a wider set's file could be the
  // copy that every file calls.
  static I toIntRounded(F v) { return static_cast<I>(__builtin_rintf(v)); }
  // One pixel costs less to store than to test: an ignored difference
  // stores the luma already there.
  static void storeUnlessIgnored(PixelRecord* pixels, I v, M) { storeLuma(pixels, v); }

  static I inclusiveScan(I v) { return v; }
  static I broadcastLast(I v) { return v; }
  static int32_t lastLane(I v) { return v; }

  static void storeLuma(PixelRecord* pixels, I v) { pixels->luma = static_cast<int16_t>(v); }
  static void gatherLuma(const PixelRecord* pixels, int16_t* luma) { *luma = pixels->luma; }
};

}  // namespace
}  // namespace korvex::simd
