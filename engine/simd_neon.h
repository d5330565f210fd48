// The NEON vocabulary (Advanced SIMD, which every aarch64 processor has):
// four lanes, the same results lane by lane as the SSE2 set. Like SSE2's, it
// offers the engine's float and word operations (engine/kernels_impl.h) and
// the integer operations of the hosts' conversions
// (picture/luma_kernels_vector.h).
// Where NEON's own operations differ from SSE2's (a NaN or a signed zero in a
// maximum, the conversions' rounding), the choice below keeps SSE2's answer.
// No multiply-accumulate: vmlaq and vfmaq may fuse, and a fused result
// differs in the last bit.
#pragma once

#include <arm_neon.h>

#include <cstdint>
#include <cstring>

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

  // The integer operations of the hosts' conversions between samples and
  // luma (picture/luma_kernels_vector.h says what they must be).
  struct Shift {
    int32x4_t left, right;  // NEON shifts right by a negative count
  };
  using Quads = Neon;  // a group's moves are these
  static constexpr int kQuads = 1;
  static I fromQuads(const I* quads) { return quads[0]; }
  static void toQuads(I v, I* quads) { quads[0] = v; }
  static Shift shiftCount(int bits) { return Shift{vdupq_n_s32(bits), vdupq_n_s32(-bits)}; }
  static I shiftLeft(I v, Shift count) { return vshlq_s32(v, count.left); }
  static I shiftRight(I v, Shift count) { return u32(vshlq_u32(vreinterpretq_u32_s32(v), count.right)); }
  static I signMask(I v) { return vshrq_n_s32(v, 31); }
  static I bitAnd(I a, I b) { return vandq_s32(a, b); }
  static I bitXor(I a, I b) { return veorq_s32(a, b); }
  static I equal(I a, I b) { return u32(vceqq_s32(a, b)); }
  // mask ? a : b
  static I select(I mask, I a, I b) { return vbslq_s32(vreinterpretq_u32_s32(mask), a, b); }
  static I min(I a, I b) { return vminq_s32(a, b); }
  static I max(I a, I b) { return vmaxq_s32(a, b); }
  static I mulLow(I a, I b) { return vmulq_s32(a, b); }
  static int signBits(I v) {
    static constexpr int32_t kPlaces[] = {0, 1, 2, 3};
    const uint32x4_t signs = vshrq_n_u32(vreinterpretq_u32_s32(v), 31);
    return static_cast<int>(vaddvq_u32(vshlq_u32(signs, vld1q_s32(kPlaces))));
  }

  // The luma of four records, sign-extended to 32-bit lanes: one
  // de-interleaving load of their 24 bytes.
  static constexpr int kLumaLoadReach = 4 * static_cast<int>(sizeof(PixelRecord));
  static I loadLumas(const PixelRecord* records) { return vmovl_s16(vld3_s16(&records[0].luma).val[0]); }
  // Four lumas into the records, their luma words alone.
  static constexpr int kLumaRewriteReach = 4 * static_cast<int>(sizeof(PixelRecord));
  static void rewriteLuma(PixelRecord* records, I lumas) { storeLuma(records, lumas); }

  // A group's 128-bit moves, each SSE2's namesake lane by lane.
  static I zeroBits() { return vdupq_n_s32(0); }
  static I loadLow32(const uint8_t* p) {
    int32_t four;
    std::memcpy(&four, p, sizeof four);
    return vsetq_lane_s32(four, vdupq_n_s32(0), 0);
  }
  static I loadLow64(const uint8_t* p) { return u8(vcombine_u8(vld1_u8(p), vdup_n_u8(0))); }
  static I loadBits(const uint8_t* p) { return u8(vld1q_u8(p)); }
  static void storeLow32(uint8_t* p, I v) {
    const int32_t four = vgetq_lane_s32(v, 0);
    std::memcpy(p, &four, sizeof four);
  }
  static void storeLow64(uint8_t* p, I v) { vst1_u8(p, vget_low_u8(bytes(v))); }
  static void storeBits(uint8_t* p, I v) { vst1q_u8(p, bytes(v)); }
  static I bitOr(I a, I b) { return vorrq_s32(a, b); }
  static I broadcastWord(int16_t v) { return vreinterpretq_s32_s16(vdupq_n_s16(v)); }
  static I interleaveLow8(I a, I b) { return u8(vzip1q_u8(bytes(a), bytes(b))); }
  static I interleaveLow16(I a, I b) {
    return vreinterpretq_s32_u16(vzip1q_u16(vreinterpretq_u16_s32(a), vreinterpretq_u16_s32(b)));
  }
  static I interleaveLow32(I a, I b) { return vzip1q_s32(a, b); }
  static I interleaveHigh32(I a, I b) { return vzip2q_s32(a, b); }
  static I interleaveLow64(I a, I b) {
    return vreinterpretq_s32_s64(vzip1q_s64(vreinterpretq_s64_s32(a), vreinterpretq_s64_s32(b)));
  }
  static I interleaveHigh64(I a, I b) {
    return vreinterpretq_s32_s64(vzip2q_s64(vreinterpretq_s64_s32(a), vreinterpretq_s64_s32(b)));
  }
  template <int kBytes>
  static I bytesUp(I v) {
    return u8(vextq_u8(vdupq_n_u8(0), bytes(v), 16 - kBytes));
  }
  template <int kBytes>
  static I bytesDown(I v) {
    return u8(vextq_u8(bytes(v), vdupq_n_u8(0), kBytes));
  }
  template <int kBits>
  static I shiftLeftBy(I v) {
    return vshlq_n_s32(v, kBits);
  }
  template <int kBits>
  static I shiftRightBy(I v) {
    return u32(vshrq_n_u32(vreinterpretq_u32_s32(v), kBits));
  }
  static I middleLanesSwapped(I v) {
    static constexpr uint8_t kLanes0213[] = {0, 1, 2, 3, 8, 9, 10, 11, 4, 5, 6, 7, 12, 13, 14, 15};
    return u8(vqtbl1q_u8(bytes(v), vld1q_u8(kLanes0213)));
  }
  static I packWords(I a, I b) { return vreinterpretq_s32_s16(vcombine_s16(vqmovn_s32(a), vqmovn_s32(b))); }
  static I packBytes(I a, I b) {
    return u8(vcombine_u8(vqmovun_s16(vreinterpretq_s16_s32(a)), vqmovun_s16(vreinterpretq_s16_s32(b))));
  }

 private:
  static uint8x16_t bytes(I v) { return vreinterpretq_u8_s32(v); }
  static I u8(uint8x16_t v) { return vreinterpretq_s32_u8(v); }
  static I u32(uint32x4_t v) { return vreinterpretq_s32_u32(v); }
};

}  // namespace
}  // namespace korvex::simd
