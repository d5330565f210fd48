// The SSE2 vocabulary: four lanes. It offers two interfaces: the engine's
// float and word operations (engine/kernels_impl.h says what they must be)
// and the integer operations of the hosts' conversions
// (picture/luma_kernels_vector.h). Every operation here has the same result
// lane by lane as its wider twin, so a column's result does not depend on
// which set ran it.
#pragma once

#include <emmintrin.h>

#include <cstdint>
#include <cstring>

#include "engine/simd_scalar.h"
#include "host/records.h"

// Internal to each file that includes it: the same member compiled for two
// instruction sets must never be merged into one by the linker.
namespace korvex::simd {
namespace {

struct Sse2 {
  using F = __m128;
  using I = __m128i;
  static constexpr int kLanes = 4;
  using Narrower = Scalar;  // takes the columns left over
  static constexpr int kAllLanes = 0xF;
  static constexpr int kGather = 8;
  using M = F;  // all ones in a lane where a comparison holds

  static F load(const float* p) { return _mm_loadu_ps(p); }
  static void store(float* p, F v) { _mm_storeu_ps(p, v); }
  // Past the caches, for a plane nobody reads back; p is 16-byte aligned.
  static void stream(float* p, F v) { _mm_stream_ps(p, v); }
  static void streamAligned(float* p, F v) { _mm_stream_ps(p, v); }
  // Orders the streamed stores before every later store.
  static void finishStreams() { _mm_sfence(); }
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

  // The integer operations of the hosts' conversions between samples and
  // luma (picture/luma_kernels_vector.h says what they must be). SSE2 lacks
  // the 32-bit minimum, maximum and low multiply, which are built from what
  // it has.
  using Shift = __m128i;            // a shift count
  using Quads = Sse2;               // a group's own 128-bit moves
  static constexpr int kQuads = 1;  // groups of four lanes
  static I fromQuads(const __m128i* quads) { return quads[0]; }
  static void toQuads(I v, __m128i* quads) { quads[0] = v; }
  static Shift shiftCount(int bits) { return _mm_cvtsi32_si128(bits); }
  static I shiftLeft(I v, Shift count) { return _mm_sll_epi32(v, count); }
  static I shiftRight(I v, Shift count) { return _mm_srl_epi32(v, count); }  // zeros in
  static I signMask(I v) { return _mm_srai_epi32(v, 31); }                   // all ones where negative
  static I bitAnd(I a, I b) { return _mm_and_si128(a, b); }
  static I bitXor(I a, I b) { return _mm_xor_si128(a, b); }
  static I equal(I a, I b) { return _mm_cmpeq_epi32(a, b); }
  // mask ? a : b
  static I select(I mask, I a, I b) {
    return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
  }
  static I min(I a, I b) { return select(_mm_cmpgt_epi32(a, b), b, a); }
  static I max(I a, I b) { return select(_mm_cmpgt_epi32(a, b), a, b); }
  static I mulLow(I a, I b) {
    const __m128i even = _mm_mul_epu32(a, b);
    const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), _mm_srli_epi64(b, 32));
    return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                              _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
  }
  static int signBits(I v) { return _mm_movemask_ps(_mm_castsi128_ps(v)); }
  // Raw bytes, for the benchmark's floors, which move memory and nothing else.
  static I loadBits(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
  static void storeBits(void* p, I v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }
  // The 16-bit words of the low or the high half, sign-extended to 32-bit lanes.
  static I lowWords(I v) { return _mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16); }
  static I highWords(I v) { return _mm_srai_epi32(_mm_unpackhi_epi16(v, v), 16); }
  // The lanes of a and b as saturated 16-bit words.
  static I packWords(I a, I b) { return _mm_packs_epi32(a, b); }

  // A group's 128-bit moves.
  static I zeroBits() { return _mm_setzero_si128(); }
  static I loadLow32(const uint8_t* p) {
    int32_t four;
    std::memcpy(&four, p, sizeof four);
    return _mm_cvtsi32_si128(four);
  }
  static I loadLow64(const uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
  static void storeLow32(uint8_t* p, I v) {
    const int32_t four = _mm_cvtsi128_si32(v);
    std::memcpy(p, &four, sizeof four);
  }
  static void storeLow64(uint8_t* p, I v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v); }
  static I bitOr(I a, I b) { return _mm_or_si128(a, b); }
  static I broadcastWord(int16_t v) { return _mm_set1_epi16(v); }
  static I interleaveLow8(I a, I b) { return _mm_unpacklo_epi8(a, b); }
  static I interleaveLow16(I a, I b) { return _mm_unpacklo_epi16(a, b); }
  static I interleaveLow32(I a, I b) { return _mm_unpacklo_epi32(a, b); }
  static I interleaveLow64(I a, I b) { return _mm_unpacklo_epi64(a, b); }
  static I interleaveHigh32(I a, I b) { return _mm_unpackhi_epi32(a, b); }
  static I interleaveHigh64(I a, I b) { return _mm_unpackhi_epi64(a, b); }
  template <int kBytes>
  static I bytesUp(I v) {
    return _mm_slli_si128(v, kBytes);
  }
  template <int kBytes>
  static I bytesDown(I v) {
    return _mm_srli_si128(v, kBytes);
  }
  template <int kBits>
  static I shiftLeftBy(I v) {
    return _mm_slli_epi32(v, kBits);
  }
  template <int kBits>
  static I shiftRightBy(I v) {
    return _mm_srli_epi32(v, kBits);
  }
  static I middleLanesSwapped(I v) { return _mm_shuffle_epi32(v, _MM_SHUFFLE(3, 1, 2, 0)); }
  static I packBytes(I a, I b) { return _mm_packus_epi16(a, b); }

  // The luma of four records, sign-extended to 32-bit lanes. Reads 28 bytes:
  // SSE2 has no byte shuffle to pick them out of exactly 24.
  static constexpr int kLumaLoadReach = 28;
  static I loadLumas(const PixelRecord* records) {
    const char* p = reinterpret_cast<const char*>(records);
    const __m128i a =
        _mm_shufflelo_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), _MM_SHUFFLE(3, 3, 3, 0));
    const __m128i b = _mm_shufflelo_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 12)),
                                          _MM_SHUFFLE(3, 3, 3, 0));
    const __m128i lumas = _mm_unpacklo_epi32(a, b);
    return _mm_srai_epi32(_mm_unpacklo_epi16(lumas, lumas), 16);
  }
  // Four lumas of 0 to INT16_MAX into the records, their luma words alone.
  static constexpr int kLumaRewriteReach = 4 * static_cast<int>(sizeof(PixelRecord));
  static void rewriteLuma(PixelRecord* records, I lumas) { storeLuma(records, lumas); }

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
