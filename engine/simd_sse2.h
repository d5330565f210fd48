// The SSE2 vocabulary of the kernels: four lanes. Every operation here has
// the same result lane by lane as its wider twin, so a column's result does
// not depend on which set ran it.
#pragma once

#include <emmintrin.h>

#include <cstdint>

#include "host/records.h"

// Internal to each file that includes it: the same member compiled for two
// instruction sets must never be merged into one by the linker.
namespace korvex::simd {
namespace {

struct Sse2 {
  using F = __m128;
  using I = __m128i;
  static constexpr int kLanes = 4;
  using Narrower = void;  // takes the columns left over
  static constexpr int kAllLanes = 0xF;
  static constexpr int kGather = 8;
  using M = F;  // all ones in a lane where a comparison holds

  static F load(const float* p) { return _mm_loadu_ps(p); }
  static void store(float* p, F v) { _mm_storeu_ps(p, v); }
  // Past the caches, for a plane nobody reads back; p is 16-byte aligned.
  static void stream(float* p, F v) { _mm_stream_ps(p, v); }
  static void streamAligned(float* p, F v) { _mm_stream_ps(p, v); }
  // Four luma samples, sign-extended to 32 bits.
  static I loadLuma(const int16_t* p) {
    const __m128i words = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
    return _mm_srai_epi32(_mm_unpacklo_epi16(words, words), 16);
  }
  static F broadcast(float v) { return _mm_set1_ps(v); }
  static I broadcast(int32_t v) { return _mm_set1_epi32(v); }
  static F add(F a, F b) { return _mm_add_ps(a, b); }
  static F sub(F a, F b) { return _mm_sub_ps(a, b); }
  static F mul(F a, F b) { return _mm_mul_ps(a, b); }
  static I add(I a, I b) { return _mm_add_epi32(a, b); }
  static I sub(I a, I b) { return _mm_sub_epi32(a, b); }
  static F bitAnd(F a, F b) { return _mm_and_ps(a, b); }
  static F zeroWhere(M mask, F v) { return _mm_andnot_ps(mask, v); }
  // Ordered: false for a NaN.
  static F lessOrEqual(F a, F b) { return _mm_cmple_ps(a, b); }
  // A NaN in a gives b, as the saturation relies on.
  static F max(F a, F b) { return _mm_max_ps(a, b); }
  static F min(F a, F b) { return _mm_min_ps(a, b); }
  static F toFloat(I v) { return _mm_cvtepi32_ps(v); }
  // Exact for the integral floats of the luma plane.
  static I toInt(F v) { return _mm_cvttps_epi32(v); }
  // Rounds to nearest, ties to even: the processor's default mode.
  static I toIntRounded(F v) { return _mm_cvtps_epi32(v); }
  // A group whose every difference is ignored keeps the luma already there:
  // no store at all.
  static void storeUnlessIgnored(PixelRecord* pixels, I v, M ignored) {
    if (_mm_movemask_ps(ignored) != kAllLanes) storeLuma(pixels, v);
  }

  // Running total of the lanes: lane k gets lanes 0 to k added.
  static I inclusiveScan(I v) {
    v = _mm_add_epi32(v, _mm_slli_si128(v, 4));
    return _mm_add_epi32(v, _mm_slli_si128(v, 8));
  }
  static I broadcastLast(I v) { return _mm_shuffle_epi32(v, 0xFF); }
  static int32_t lastLane(I v) { return _mm_cvtsi128_si32(_mm_shuffle_epi32(v, 0xFF)); }

  // Luma words of four pixels, 6 bytes apart.
  static void storeLuma(PixelRecord* pixels, I v) {
    pixels[0].luma = static_cast<int16_t>(_mm_extract_epi16(v, 0));
    pixels[1].luma = static_cast<int16_t>(_mm_extract_epi16(v, 2));
    pixels[2].luma = static_cast<int16_t>(_mm_extract_epi16(v, 4));
    pixels[3].luma = static_cast<int16_t>(_mm_extract_epi16(v, 6));
  }

  // Eight luma words, 6 bytes apart, into eight packed words.
  static void gatherLuma(const PixelRecord* pixels, int16_t* luma) {
    __m128i v = _mm_cvtsi32_si128(static_cast<uint16_t>(pixels[0].luma));
    v = _mm_insert_epi16(v, pixels[1].luma, 1);
    v = _mm_insert_epi16(v, pixels[2].luma, 2);
    v = _mm_insert_epi16(v, pixels[3].luma, 3);
    v = _mm_insert_epi16(v, pixels[4].luma, 4);
    v = _mm_insert_epi16(v, pixels[5].luma, 5);
    v = _mm_insert_epi16(v, pixels[6].luma, 6);
    v = _mm_insert_epi16(v, pixels[7].luma, 7);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(luma), v);
  }
};

}  // namespace
}  // namespace korvex::simd
