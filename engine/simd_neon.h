// The NEON vocabulary of the kernels (Advanced SIMD, which every aarch64
// processor has): four lanes, the same results lane by lane as the SSE2 set.
// Where NEON's own operations differ from SSE2's (a NaN or a signed zero in a
// maximum, the conversions' rounding), the choice below keeps SSE2's answer.
// No multiply-accumulate: vmlaq and vfmaq may fuse, and a fused result
// differs in the last bit.
#pragma once

#include <arm_neon.h>

#include <cstdint>

#include "engine/simd_scalar.h"
#include "host/records.h"

// Internal to each file that includes it, as with the other sets.
namespace korvex::simd {
namespace {

struct Neon {
  using F = float32x4_t;
  using I = int32x4_t;
  using M = uint32x4_t;  // all ones in a lane where a comparison holds
  static constexpr int kLanes = 4;
  using Narrower = Scalar;  // takes the columns left over
  static constexpr int kGather = 8;

  static F load(const float* p) { return vld1q_f32(p); }
  static void store(float* p, F v) { vst1q_f32(p, v); }
  // The streamed planes take ordinary stores: NEON's non-temporal pair store
  // has no intrinsic, and its hint is one the cores may ignore.
  static void stream(float* p, F v) { store(p, v); }
  static void streamAligned(float* p, F v) { store(p, v); }
  static void finishStreams() {}
  // Four luma samples, sign-extended to 32 bits.
  static I loadLuma(const int16_t* p) { return vmovl_s16(vld1_s16(p)); }
  static F broadcast(float v) { return vdupq_n_f32(v); }
  static I broadcast(int32_t v) { return vdupq_n_s32(v); }
  static F add(F a, F b) { return vaddq_f32(a, b); }
  static F sub(F a, F b) { return vsubq_f32(a, b); }
  static F mul(F a, F b) { return vmulq_f32(a, b); }
  static I add(I a, I b) { return vaddq_s32(a, b); }
  static I sub(I a, I b) { return vsubq_s32(a, b); }
  static F bitAnd(F a, F b) {
    return vreinterpretq_f32_u32(vandq_u32(vreinterpretq_u32_f32(a), vreinterpretq_u32_f32(b)));
  }
  static F zeroWhere(M mask, F v) { return vreinterpretq_f32_u32(vbicq_u32(vreinterpretq_u32_f32(v), mask)); }
  // Ordered: false for a NaN.
  static M lessOrEqual(F a, F b) { return vcleq_f32(a, b); }
  // SSE2's a > b ? a : b and a < b ? a : b, by compare and select: NEON's
  // own maximum gives a NaN for a NaN, and either zero for two.
  static F max(F a, F b) { return vbslq_f32(vcgtq_f32(a, b), a, b); }
  static F min(F a, F b) { return vbslq_f32(vcltq_f32(a, b), a, b); }
  static F toFloat(I v) { return vcvtq_f32_s32(v); }
  // Exact for the integral floats of the luma plane.
  static I toInt(F v) { return vcvtq_s32_f32(v); }
  // Ties to even, as SSE2's conversion in the default mode; this one rounds
  // so whatever the mode.
  static I toIntRounded(F v) { return vcvtnq_s32_f32(v); }
  // A group whose every difference is ignored keeps the luma already there:
  // no store at all.
  static void storeUnlessIgnored(PixelRecord* pixels, I v, M ignored) {
    if (vminvq_u32(ignored) == 0) storeLuma(pixels, v);
  }

  // Running total of the lanes: lane k gets lanes 0 to k added.
  static I inclusiveScan(I v) {
    const I zero = vdupq_n_s32(0);
    v = vaddq_s32(v, vextq_s32(zero, v, 3));
    return vaddq_s32(v, vextq_s32(zero, v, 2));
  }
  static I broadcastLast(I v) { return vdupq_laneq_s32(v, 3); }
  static int32_t lastLane(I v) { return vgetq_lane_s32(v, 3); }

  // Luma words of four pixels, 6 bytes apart: the low word of each lane.
  static void storeLuma(PixelRecord* pixels, I v) {
    const int16x8_t words = vreinterpretq_s16_s32(v);
    vst1q_lane_s16(&pixels[0].luma, words, 0);
    vst1q_lane_s16(&pixels[1].luma, words, 2);
    vst1q_lane_s16(&pixels[2].luma, words, 4);
    vst1q_lane_s16(&pixels[3].luma, words, 6);
  }

  // Eight luma words, 6 bytes apart, into eight packed words: one
  // de-interleaving load of the eight records' 48 bytes.
  static void gatherLuma(const PixelRecord* pixels, int16_t* luma) {
    vst1q_s16(luma, vld3q_s16(&pixels[0].luma).val[0]);
  }
};

}  // namespace
}  // namespace korvex::simd
