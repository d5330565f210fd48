// The AVX2 vocabulary of the kernels: eight lanes, the same operations as
// the SSE2 set lane by lane. Only code compiled for AVX2 includes it.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "engine/simd_sse2.h"
#include "host/records.h"

// Internal to each file that includes it: the same member compiled for two
// instruction sets must never be merged into one by the linker.
namespace korvex::simd {
namespace {

struct Avx2 {
  using F = __m256;
  using I = __m256i;
  static constexpr int kLanes = 8;
  using Narrower = Sse2;  // takes the columns left over
  static constexpr int kAllLanes = 0xFF;
  static constexpr int kGather = 8;
  using M = F;

  static F load(const float* p) { return _mm256_loadu_ps(p); }
  static void store(float* p, F v) { _mm256_storeu_ps(p, v); }
  // Planes are aligned to 16 bytes only: two halves, which the processor
  // combines into whole lines all the same.
  static void stream(float* p, F v) {
    _mm_stream_ps(p, _mm256_castps256_ps128(v));
    _mm_stream_ps(p + 4, _mm256_extractf128_ps(v, 1));
  }
  static void streamAligned(float* p, F v) { _mm256_stream_ps(p, v); }
  static void finishStreams() { _mm_sfence(); }
  static I loadLuma(const int16_t* p) {
    return _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
  }
  static F broadcast(float v) { return _mm256_set1_ps(v); }
  static I broadcast(int32_t v) { return _mm256_set1_epi32(v); }
  static F add(F a, F b) { return _mm256_add_ps(a, b); }
  static F sub(F a, F b) { return _mm256_sub_ps(a, b); }
  static F mul(F a, F b) { return _mm256_mul_ps(a, b); }
  static I add(I a, I b) { return _mm256_add_epi32(a, b); }
  static I sub(I a, I b) { return _mm256_sub_epi32(a, b); }
  static F bitAnd(F a, F b) { return _mm256_and_ps(a, b); }
  static F zeroWhere(M mask, F v) { return _mm256_andnot_ps(mask, v); }
  static F lessOrEqual(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_LE_OQ); }
  static F max(F a, F b) { return _mm256_max_ps(a, b); }
  static F min(F a, F b) { return _mm256_min_ps(a, b); }
  static F toFloat(I v) { return _mm256_cvtepi32_ps(v); }
  static I toInt(F v) { return _mm256_cvttps_epi32(v); }
  static I toIntRounded(F v) { return _mm256_cvtps_epi32(v); }
  // A group whose every difference is ignored keeps the luma already there:
  // no store at all.
  static void storeUnlessIgnored(PixelRecord* pixels, I v, M ignored) {
    if (_mm256_movemask_ps(ignored) != kAllLanes) storeLuma(pixels, v);
  }

  static I inclusiveScan(I v) {
    // Within each half first, then the low half's total carried into the high half.
    v = _mm256_add_epi32(v, _mm256_slli_si256(v, 4));
    v = _mm256_add_epi32(v, _mm256_slli_si256(v, 8));
    const __m256i lowTotal = _mm256_shuffle_epi32(v, 0xFF);
    return _mm256_add_epi32(v, _mm256_permute2x128_si256(lowTotal, lowTotal, 0x08));
  }
  static I broadcastLast(I v) { return _mm256_permutevar8x32_epi32(v, _mm256_set1_epi32(7)); }
  static int32_t lastLane(I v) {
    return _mm_cvtsi128_si32(_mm_shuffle_epi32(_mm256_extracti128_si256(v, 1), 0xFF));
  }

  static void storeLuma(PixelRecord* pixels, I v) {
    const __m128i low = _mm256_castsi256_si128(v);
    const __m128i high = _mm256_extracti128_si256(v, 1);
    pixels[0].luma = static_cast<int16_t>(_mm_extract_epi16(low, 0));
    pixels[1].luma = static_cast<int16_t>(_mm_extract_epi16(low, 2));
    pixels[2].luma = static_cast<int16_t>(_mm_extract_epi16(low, 4));
    pixels[3].luma = static_cast<int16_t>(_mm_extract_epi16(low, 6));
    pixels[4].luma = static_cast<int16_t>(_mm_extract_epi16(high, 0));
    pixels[5].luma = static_cast<int16_t>(_mm_extract_epi16(high, 2));
    pixels[6].luma = static_cast<int16_t>(_mm_extract_epi16(high, 4));
    pixels[7].luma = static_cast<int16_t>(_mm_extract_epi16(high, 6));
  }

  // Eight pixels are 48 bytes: three loads, each shuffled so that its luma
  // words land in their final places, then merged into eight packed words.
  static __m128i lumaWords(const PixelRecord* pixels) {
    const char* bytes = reinterpret_cast<const char*>(pixels);
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 32));
    // Luma bytes: pixels 0-2 at 0, 6, 12 of a; pixel 3 at 2 of b (18), 4 at 8,
    // 5 at 14; pixel 6 at 4 of c (36), 7 at 10.
    const __m128i fromA =
        _mm_shuffle_epi8(a, _mm_setr_epi8(0, 1, 6, 7, 12, 13, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1));
    const __m128i fromB =
        _mm_shuffle_epi8(b, _mm_setr_epi8(-1, -1, -1, -1, -1, -1, 2, 3, 8, 9, 14, 15, -1, -1, -1, -1));
    const __m128i fromC =
        _mm_shuffle_epi8(c, _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 4, 5, 10, 11));
    return _mm_or_si128(_mm_or_si128(fromA, fromB), fromC);
  }
  static void gatherLuma(const PixelRecord* pixels, int16_t* luma) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(luma), lumaWords(pixels));
  }

  // The integer operations of the hosts' conversions (picture/luma_kernels_vector.h).
  using Shift = __m128i;            // a shift count
  using Quads = Sse2;               // a group's moves are SSE2's
  static constexpr int kQuads = 2;  // groups of four lanes, one per 128-bit half
  static I fromQuads(const __m128i* quads) {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(quads[0]), quads[1], 1);
  }
  static void toQuads(I v, __m128i* quads) {
    quads[0] = _mm256_castsi256_si128(v);
    quads[1] = _mm256_extracti128_si256(v, 1);
  }
  static Shift shiftCount(int bits) { return _mm_cvtsi32_si128(bits); }
  static I shiftLeft(I v, Shift count) { return _mm256_sll_epi32(v, count); }
  static I shiftRight(I v, Shift count) { return _mm256_srl_epi32(v, count); }  // zeros in
  static I signMask(I v) { return _mm256_srai_epi32(v, 31); }                   // all ones where negative
  static I bitAnd(I a, I b) { return _mm256_and_si256(a, b); }
  static I bitXor(I a, I b) { return _mm256_xor_si256(a, b); }
  static I equal(I a, I b) { return _mm256_cmpeq_epi32(a, b); }
  // mask ? a : b
  static I select(I mask, I a, I b) { return _mm256_blendv_epi8(b, a, mask); }
  static I min(I a, I b) { return _mm256_min_epi32(a, b); }
  static I max(I a, I b) { return _mm256_max_epi32(a, b); }
  static I mulLow(I a, I b) { return _mm256_mullo_epi32(a, b); }
  static int signBits(I v) { return _mm256_movemask_ps(_mm256_castsi256_ps(v)); }
  static I loadBits(const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }
  static void storeBits(void* p, I v) { _mm256_storeu_si256(static_cast<__m256i*>(p), v); }
  static I lowWords(I v) { return _mm256_cvtepi16_epi32(_mm256_castsi256_si128(v)); }
  static I highWords(I v) { return _mm256_cvtepi16_epi32(_mm256_extracti128_si256(v, 1)); }
  // In the order of each 128-bit half: a's four, b's four, and again.
  static I packWords(I a, I b) { return _mm256_packs_epi32(a, b); }

  // The luma of eight records, sign-extended to 32-bit lanes.
  static constexpr int kLumaLoadReach = 8 * static_cast<int>(sizeof(PixelRecord));
  static I loadLumas(const PixelRecord* records) { return _mm256_cvtepi16_epi32(lumaWords(records)); }
  // Eight lumas of 0 to INT16_MAX into the records: each luma put in place
  // with a byte shuffle, and the records' other words written back as they
  // were read, which is only for a buffer that nobody else writes meanwhile.
  static constexpr int kLumaRewriteReach = 8 * static_cast<int>(sizeof(PixelRecord));
  static void rewriteLuma(PixelRecord* records, I lumas) {
    constexpr char z = -1;  // a zero byte
    const __m128i words = _mm_packs_epi32(_mm256_castsi256_si128(lumas), _mm256_extracti128_si256(lumas, 1));
    __m128i* out = reinterpret_cast<__m128i*>(records);
    // Luma is word 0 of each six-byte record: words 0, 3, 6 of the first
    // register, 1, 4, 7 of the second, 2, 5 of the third.
    _mm_storeu_si128(out, _mm_blend_epi16(_mm_loadu_si128(out),
                                          _mm_shuffle_epi8(words, _mm_setr_epi8(0, 1, z, z, z, z, 2, 3, z, z,
                                                                                z, z, 4, 5, z, z)),
                                          0x49));
    _mm_storeu_si128(out + 1, _mm_blend_epi16(_mm_loadu_si128(out + 1),
                                              _mm_shuffle_epi8(words, _mm_setr_epi8(z, z, 6, 7, z, z, z, z, 8,
                                                                                    9, z, z, z, z, 10, 11)),
                                              0x92));
    _mm_storeu_si128(
        out + 2, _mm_blend_epi16(_mm_loadu_si128(out + 2),
                                 _mm_shuffle_epi8(words, _mm_setr_epi8(z, z, z, z, 12, 13, z, z, z, z, 14, 15,
                                                                       z, z, z, z)),
                                 0x24));
  }
};

}  // namespace
}  // namespace korvex::simd
