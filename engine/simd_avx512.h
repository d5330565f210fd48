// The AVX-512 vocabulary of the kernels (F, BW and VL, with BMI2): sixteen
// lanes, the same operations as the SSE2 set lane by lane. Comparisons give
// bit masks, and luma words are stored with word masks: a pixel whose
// difference is ignored is not written at all. 64-bit builds only.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "engine/simd_avx2.h"
#include "host/records.h"

// Internal to each file that includes it: the same member compiled for two
// instruction sets must never be merged into one by the linker.
namespace korvex::simd {
namespace {

struct Avx512 {
  using F = __m512;
  using I = __m512i;
  using M = __mmask16;
  static constexpr int kLanes = 16;
  using Narrower = Avx2;  // takes the columns left over
  static constexpr int kGather = 16;

  static F load(const float* p) { return _mm512_loadu_ps(p); }
  static void store(float* p, F v) { _mm512_storeu_ps(p, v); }
  // Planes are aligned to 16 bytes only: four quarters.
  static void stream(float* p, F v) {
    _mm_stream_ps(p, _mm512_castps512_ps128(v));
    _mm_stream_ps(p + 4, _mm512_extractf32x4_ps(v, 1));
    _mm_stream_ps(p + 8, _mm512_extractf32x4_ps(v, 2));
    _mm_stream_ps(p + 12, _mm512_extractf32x4_ps(v, 3));
  }
  static void streamAligned(float* p, F v) { _mm512_stream_ps(p, v); }
  static void finishStreams() { _mm_sfence(); }
  static I loadLuma(const int16_t* p) {
    return _mm512_cvtepi16_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
  }
  static F broadcast(float v) { return _mm512_set1_ps(v); }
  static I broadcast(int32_t v) { return _mm512_set1_epi32(v); }
  static F add(F a, F b) { return _mm512_add_ps(a, b); }
  static F sub(F a, F b) { return _mm512_sub_ps(a, b); }
  static F mul(F a, F b) { return _mm512_mul_ps(a, b); }
  static I add(I a, I b) { return _mm512_add_epi32(a, b); }
  static I sub(I a, I b) { return _mm512_sub_epi32(a, b); }
  static F bitAnd(F a, F b) {
    return _mm512_castsi512_ps(_mm512_and_si512(_mm512_castps_si512(a), _mm512_castps_si512(b)));
  }
  static M lessOrEqual(F a, F b) { return _mm512_cmp_ps_mask(a, b, _CMP_LE_OQ); }
  static F zeroWhere(M mask, F v) { return _mm512_maskz_mov_ps(static_cast<M>(~mask), v); }
  static F max(F a, F b) { return _mm512_max_ps(a, b); }
  static F min(F a, F b) { return _mm512_min_ps(a, b); }
  static F toFloat(I v) { return _mm512_cvtepi32_ps(v); }
  static I toInt(F v) { return _mm512_cvttps_epi32(v); }
  static I toIntRounded(F v) { return _mm512_cvtps_epi32(v); }

  // Four shift-and-add steps across all sixteen lanes: each shift takes the
  // lanes k places up, zeros coming in.
  static I inclusiveScan(I v) {
    const __m512i zero = _mm512_setzero_si512();
    v = _mm512_add_epi32(v, _mm512_alignr_epi32(v, zero, 15));
    v = _mm512_add_epi32(v, _mm512_alignr_epi32(v, zero, 14));
    v = _mm512_add_epi32(v, _mm512_alignr_epi32(v, zero, 12));
    return _mm512_add_epi32(v, _mm512_alignr_epi32(v, zero, 8));
  }
  static I broadcastLast(I v) { return _mm512_permutexvar_epi32(_mm512_set1_epi32(15), v); }
  static int32_t lastLane(I v) {
    return _mm_cvtsi128_si32(_mm_shuffle_epi32(_mm512_extracti32x4_epi32(v, 3), 0xFF));
  }

  static void storeUnlessIgnored(PixelRecord* pixels, I v, M ignored) {
    storeLumaWhere(pixels, v, static_cast<uint16_t>(~ignored));
  }

  // Sixteen pixels are 48 words: luma k is word 3k. The first 32 words take
  // pixels 0 to 10, the next 16 words pixels 11 to 15. Writes the luma of
  // the pixels whose bit is set in changed, and nothing else.
  static void storeLumaWhere(PixelRecord* pixels, I v, uint32_t changed) {
    if (changed == 0) return;
    const __m256i words = _mm512_cvtepi32_epi16(v);
    char* bytes = reinterpret_cast<char*>(pixels);
    const __m512i low =
        _mm512_permutexvar_epi16(_mm512_loadu_si512(kLowPlaces), _mm512_castsi256_si512(words));
    _mm512_mask_storeu_epi16(bytes, _pdep_u32(changed, kEveryThirdWord), low);
    const __m256i high =
        _mm256_permutexvar_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(kHighPlaces)), words);
    _mm256_mask_storeu_epi16(bytes + 64, static_cast<__mmask16>(_pdep_u32(changed >> 11, kHighLumaWords)),
                             high);
  }

  // Sixteen luma words, 6 bytes apart, picked out of 96 bytes with one permute.
  static __m256i lumaWords(const PixelRecord* pixels) {
    const char* bytes = reinterpret_cast<const char*>(pixels);
    const __m512i low = _mm512_loadu_si512(bytes);
    const __m512i high =
        _mm512_castsi256_si512(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + 64)));
    return _mm512_castsi512_si256(_mm512_permutex2var_epi16(low, _mm512_loadu_si512(kGatherPlaces), high));
  }
  static void gatherLuma(const PixelRecord* pixels, int16_t* luma) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(luma), lumaWords(pixels));
  }
  // The luma of sixteen records, sign-extended to 32-bit lanes.
  static I loadLumas(const PixelRecord* records) { return _mm512_cvtepi16_epi32(lumaWords(records)); }

  // Raw bytes, for the benchmark's floors, which move memory and nothing else.
  static I loadBits(const void* p) { return _mm512_loadu_si512(p); }
  static void storeBits(void* p, I v) { _mm512_storeu_si512(p, v); }
  static I bitXor(I a, I b) { return _mm512_xor_si512(a, b); }

  static constexpr uint32_t kEveryThirdWord = 0x49249249;  // words 0, 3, ..., 30
  static constexpr uint32_t kHighLumaWords = 0x2492;       // words 1, 4, ..., 13 of the last 16
  alignas(64) static constexpr uint16_t kLowPlaces[32] = {0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0, 4, 0, 0,  5,
                                                          0, 0, 6, 0, 0, 7, 0, 0, 8, 0, 0, 9, 0, 0, 10, 0};
  alignas(32) static constexpr uint16_t kHighPlaces[16] = {0, 11, 0,  0, 12, 0,  0, 13,
                                                           0, 0,  14, 0, 0,  15, 0, 0};
  alignas(64) static constexpr uint16_t kGatherPlaces[32] = {0,  3,  6,  9,  12, 15, 18, 21, 24, 27, 30,
                                                             33, 36, 39, 42, 45, 0,  0,  0,  0,  0,  0,
                                                             0,  0,  0,  0,  0,  0,  0,  0,  0,  0};
};

}  // namespace
}  // namespace korvex::simd
