// The WebAssembly vocabulary of the kernels: 128-bit SIMD, four lanes, the
// same results lane by lane as the SSE2 set. Where WebAssembly's own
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
};

}  // namespace
}  // namespace korvex::simd
