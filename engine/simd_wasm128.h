// The WebAssembly vocabulary: 128-bit SIMD, four lanes, the same results
// lane by lane as the SSE2 set. Like SSE2's, it offers the engine's float and
// word operations (engine/kernels_impl.h) and the integer operations of the
// hosts' conversions (picture/luma_kernels_vector.h). Where WebAssembly's own
// operations differ from SSE2's (NaN in a maximum, the conversions' out-of-range
// results), the choice below keeps SSE2's answer for every value the kernels
// meet.
#pragma once

#include <wasm_simd128.h>

#include <cstdint>

#include "engine/simd_scalar.h"
#include "host/records.h"

// Internal to each file that includes it, as with the other sets.
namespace korvex::simd {
namespace {

struct Wasm128 {
  // Two distinct types, so that the float and the integer overloads differ.
  typedef float F __attribute__((__vector_size__(16), __aligned__(16)));
  using I = v128_t;
  static constexpr int kLanes = 4;
  using Narrower = Scalar;  // takes the columns left over
  static constexpr int kAllLanes = 0xF;
  static constexpr int kGather = 8;
  using M = F;

  static v128_t bits(F v) { return reinterpret_cast<v128_t>(v); }
  static F floats(v128_t v) { return reinterpret_cast<F>(v); }

  static F load(const float* p) { return floats(wasm_v128_load(p)); }
  static void store(float* p, F v) { wasm_v128_store(p, bits(v)); }
  // WebAssembly has no stores past the caches: plain stores.
  static void stream(float* p, F v) { store(p, v); }
  static void streamAligned(float* p, F v) { store(p, v); }
  static void finishStreams() {}
  static I loadLuma(const int16_t* p) { return wasm_i32x4_load16x4(p); }
  static F broadcast(float v) { return floats(wasm_f32x4_splat(v)); }
  static I broadcast(int32_t v) { return wasm_i32x4_splat(v); }
  static F add(F a, F b) { return floats(wasm_f32x4_add(bits(a), bits(b))); }
  static F sub(F a, F b) { return floats(wasm_f32x4_sub(bits(a), bits(b))); }
  static F mul(F a, F b) { return floats(wasm_f32x4_mul(bits(a), bits(b))); }
  static I add(I a, I b) { return wasm_i32x4_add(a, b); }
  static I sub(I a, I b) { return wasm_i32x4_sub(a, b); }
  static F bitAnd(F a, F b) { return floats(wasm_v128_and(bits(a), bits(b))); }
  static F zeroWhere(M mask, F v) { return floats(wasm_v128_andnot(bits(v), bits(mask))); }
  // Ordered: false for a NaN.
  static F lessOrEqual(F a, F b) { return floats(wasm_f32x4_le(bits(a), bits(b))); }
  // SSE2's a > b ? a : b, so that a NaN in a gives b, as the saturation
  // relies on: pmax(b, a) is b < a ? a : b.
  static F max(F a, F b) { return floats(wasm_f32x4_pmax(bits(b), bits(a))); }
  // SSE2's a < b ? a : b: pmin(b, a) is a < b ? a : b.
  static F min(F a, F b) { return floats(wasm_f32x4_pmin(bits(b), bits(a))); }
  static F toFloat(I v) { return floats(wasm_f32x4_convert_i32x4(v)); }
  // Exact for the integral floats of the luma plane.
  static I toInt(F v) { return wasm_i32x4_trunc_sat_f32x4(bits(v)); }
  // Ties to even, as SSE2's conversion in the default mode. The rule clamps
  // to 16 bits first, so the saturating conversion never meets a value
  // where it would differ from SSE2's.
  static I toIntRounded(F v) { return wasm_i32x4_trunc_sat_f32x4(wasm_f32x4_nearest(bits(v))); }
  static void storeUnlessIgnored(PixelRecord* pixels, I v, M ignored) {
    if (static_cast<int>(wasm_i32x4_bitmask(bits(ignored))) != kAllLanes) storeLuma(pixels, v);
  }

  // Running total of the lanes: lane k gets lanes 0 to k added.
  static I inclusiveScan(I v) {
    const I zero = wasm_i32x4_splat(0);
    v = wasm_i32x4_add(v, wasm_i32x4_shuffle(zero, v, 0, 4, 5, 6));
    return wasm_i32x4_add(v, wasm_i32x4_shuffle(zero, v, 0, 0, 4, 5));
  }
  static I broadcastLast(I v) { return wasm_i32x4_shuffle(v, v, 3, 3, 3, 3); }
  static int32_t lastLane(I v) { return wasm_i32x4_extract_lane(v, 3); }

  // Luma words of four pixels, 6 bytes apart.
  static void storeLuma(PixelRecord* pixels, I v) {
    pixels[0].luma = static_cast<int16_t>(wasm_i32x4_extract_lane(v, 0));
    pixels[1].luma = static_cast<int16_t>(wasm_i32x4_extract_lane(v, 1));
    pixels[2].luma = static_cast<int16_t>(wasm_i32x4_extract_lane(v, 2));
    pixels[3].luma = static_cast<int16_t>(wasm_i32x4_extract_lane(v, 3));
  }

  // Eight luma words, 6 bytes apart, into eight packed words.
  static void gatherLuma(const PixelRecord* pixels, int16_t* luma) {
    wasm_v128_store(luma, wasm_i16x8_make(pixels[0].luma, pixels[1].luma, pixels[2].luma, pixels[3].luma,
                                          pixels[4].luma, pixels[5].luma, pixels[6].luma, pixels[7].luma));
  }

  // The integer operations of the hosts' conversions between samples and
  // luma (picture/luma_kernels_vector.h says what they must be).
  using Shift = int;      // WebAssembly shifts by a scalar count
  using Quads = Wasm128;  // a group's moves are these
  static constexpr int kQuads = 1;
  static I fromQuads(const I* quads) { return quads[0]; }
  static void toQuads(I v, I* quads) { quads[0] = v; }
  static Shift shiftCount(int bits) { return bits; }
  static I shiftLeft(I v, Shift count) { return wasm_i32x4_shl(v, count); }
  static I shiftRight(I v, Shift count) { return wasm_u32x4_shr(v, count); }  // zeros in
  static I signMask(I v) { return wasm_i32x4_shr(v, 31); }
  static I bitAnd(I a, I b) { return wasm_v128_and(a, b); }
  static I bitXor(I a, I b) { return wasm_v128_xor(a, b); }
  static I equal(I a, I b) { return wasm_i32x4_eq(a, b); }
  // mask ? a : b
  static I select(I mask, I a, I b) { return wasm_v128_bitselect(a, b, mask); }
  static I min(I a, I b) { return wasm_i32x4_min(a, b); }
  static I max(I a, I b) { return wasm_i32x4_max(a, b); }
  static I mulLow(I a, I b) { return wasm_i32x4_mul(a, b); }
  static int signBits(I v) { return static_cast<int>(wasm_i32x4_bitmask(v)); }

  // The luma of four records, sign-extended to 32-bit lanes: words 0, 3 and
  // 6 of their first 16 bytes and word 5 of the 16 from byte 8.
  static constexpr int kLumaLoadReach = 4 * static_cast<int>(sizeof(PixelRecord));
  static I loadLumas(const PixelRecord* records) {
    const char* p = reinterpret_cast<const char*>(records);
    const I words = wasm_i16x8_shuffle(wasm_v128_load(p), wasm_v128_load(p + 8), 0, 3, 6, 13, 0, 0, 0, 0);
    return wasm_i32x4_extend_low_i16x8(words);
  }
  // Four lumas into the records, their luma words alone.
  static constexpr int kLumaRewriteReach = 4 * static_cast<int>(sizeof(PixelRecord));
  static void rewriteLuma(PixelRecord* records, I lumas) { storeLuma(records, lumas); }

  // A group's 128-bit moves, each SSE2's namesake lane by lane.
  static I zeroBits() { return wasm_i32x4_splat(0); }
  static I loadLow32(const uint8_t* p) { return wasm_v128_load32_zero(p); }
  static I loadLow64(const uint8_t* p) { return wasm_v128_load64_zero(p); }
  static I loadBits(const uint8_t* p) { return wasm_v128_load(p); }
  static void storeLow32(uint8_t* p, I v) { wasm_v128_store32_lane(p, v, 0); }
  static void storeLow64(uint8_t* p, I v) { wasm_v128_store64_lane(p, v, 0); }
  static void storeBits(uint8_t* p, I v) { wasm_v128_store(p, v); }
  static I bitOr(I a, I b) { return wasm_v128_or(a, b); }
  static I broadcastWord(int16_t v) { return wasm_i16x8_splat(v); }
  static I interleaveLow8(I a, I b) {
    return wasm_i8x16_shuffle(a, b, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
  }
  static I interleaveLow16(I a, I b) { return wasm_i16x8_shuffle(a, b, 0, 8, 1, 9, 2, 10, 3, 11); }
  static I interleaveLow32(I a, I b) { return wasm_i32x4_shuffle(a, b, 0, 4, 1, 5); }
  static I interleaveHigh32(I a, I b) { return wasm_i32x4_shuffle(a, b, 2, 6, 3, 7); }
  static I interleaveLow64(I a, I b) { return wasm_i64x2_shuffle(a, b, 0, 2); }
  static I interleaveHigh64(I a, I b) { return wasm_i64x2_shuffle(a, b, 1, 3); }
  // Byte i of the result is byte i - kBytes of v (of the zeros before it).
  template <int kBytes>
  static I bytesUp(I v) {
    constexpr int k = 16 - kBytes;
    return wasm_i8x16_shuffle(wasm_i32x4_splat(0), v, k, k + 1, k + 2, k + 3, k + 4, k + 5, k + 6, k + 7,
                              k + 8, k + 9, k + 10, k + 11, k + 12, k + 13, k + 14, k + 15);
  }
  // Byte i of the result is byte i + kBytes of v (of the zeros after it).
  template <int kBytes>
  static I bytesDown(I v) {
    constexpr int k = kBytes;
    return wasm_i8x16_shuffle(v, wasm_i32x4_splat(0), k, k + 1, k + 2, k + 3, k + 4, k + 5, k + 6, k + 7,
                              k + 8, k + 9, k + 10, k + 11, k + 12, k + 13, k + 14, k + 15);
  }
  template <int kBits>
  static I shiftLeftBy(I v) {
    return wasm_i32x4_shl(v, kBits);
  }
  template <int kBits>
  static I shiftRightBy(I v) {
    return wasm_u32x4_shr(v, kBits);
  }
  static I middleLanesSwapped(I v) { return wasm_i32x4_shuffle(v, v, 0, 2, 1, 3); }
  static I packWords(I a, I b) { return wasm_i16x8_narrow_i32x4(a, b); }
  static I packBytes(I a, I b) { return wasm_u8x16_narrow_i16x8(a, b); }
};

}  // namespace
}  // namespace korvex::simd
