// The vector row loops on AVX2: two groups of four pixels per register.
// This file alone is compiled for AVX2; it runs only where the processor
// says it has it.
#include "picture/luma_kernels.h"

#if defined(__AVX2__)
#include <immintrin.h>

#include "picture/luma_kernels_vector.h"

namespace korvex::picture {
namespace {

struct Avx2 {
  using Int = __m256i;
  static constexpr int kGroups = 2;

  static Int join(const __m128i* groups) {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(groups[0]), groups[1], 1);
  }
  static void split(Int v, __m128i* groups) {
    groups[0] = _mm256_castsi256_si128(v);
    groups[1] = _mm256_extracti128_si256(v, 1);
  }
  static Int set1(int32_t v) { return _mm256_set1_epi32(v); }
  static Int add(Int a, Int b) { return _mm256_add_epi32(a, b); }
  static Int sub(Int a, Int b) { return _mm256_sub_epi32(a, b); }
  static Int and_(Int a, Int b) { return _mm256_and_si256(a, b); }
  static Int xor_(Int a, Int b) { return _mm256_xor_si256(a, b); }
  static Int cmpeq(Int a, Int b) { return _mm256_cmpeq_epi32(a, b); }
  static Int sll(Int v, __m128i count) { return _mm256_sll_epi32(v, count); }
  static Int srl(Int v, __m128i count) { return _mm256_srl_epi32(v, count); }
  static Int srai31(Int v) { return _mm256_srai_epi32(v, 31); }
  // mask ? a : b
  static Int select(Int mask, Int a, Int b) { return _mm256_blendv_epi8(b, a, mask); }
  static Int min(Int a, Int b) { return _mm256_min_epi32(a, b); }
  static Int max(Int a, Int b) { return _mm256_max_epi32(a, b); }
  static Int mullo(Int a, Int b) { return _mm256_mullo_epi32(a, b); }
  static int mask(Int v) { return _mm256_movemask_ps(_mm256_castsi256_ps(v)); }

  // The luma of eight records, 48 bytes in three registers: each luma
  // picked out or put in place with a byte shuffle, the records' other
  // fields written back as they were.
  static constexpr int kLumaLoadReach = 8 * kRecordBytes;
  static constexpr int kLumaStoreReach = 8 * kRecordBytes;
  static Int loadLumas(const PixelRecord* records) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(records);
    constexpr char z = -128;  // a zero byte
    const __m128i first = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                                           _mm_setr_epi8(0, 1, 6, 7, 12, 13, z, z, z, z, z, z, z, z, z, z));
    const __m128i second = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)),
                                            _mm_setr_epi8(z, z, z, z, z, z, 2, 3, 8, 9, 14, 15, z, z, z, z));
    const __m128i third = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32)),
                                           _mm_setr_epi8(z, z, z, z, z, z, z, z, z, z, z, z, 4, 5, 10, 11));
    return _mm256_cvtepi16_epi32(_mm_or_si128(_mm_or_si128(first, second), third));
  }
  // Lumas of 0 to INT16_MAX.
  static void storeLumas(PixelRecord* records, Int lumas) {
    uint8_t* p = reinterpret_cast<uint8_t*>(records);
    constexpr char z = -128;
    const __m128i words = _mm_packs_epi32(_mm256_castsi256_si128(lumas), _mm256_extracti128_si256(lumas, 1));
    __m128i* out = reinterpret_cast<__m128i*>(p);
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

void toModuleRows(const LumaRows& rows) { VectorKernels<Avx2>::toModule(rows); }
uint64_t fromModuleRows(const LumaRows& rows) { return VectorKernels<Avx2>::fromModule(rows); }

}  // namespace

// Constant data: nothing of this file runs before the processor is asked.
constexpr LumaKernels kAvx2Kernels{"avx2", toModuleRows, fromModuleRows};
const LumaKernels* avx2LumaKernelsBuilt() { return &kAvx2Kernels; }

}  // namespace korvex::picture

#else

namespace korvex::picture {
const LumaKernels* avx2LumaKernelsBuilt() { return nullptr; }
}  // namespace korvex::picture

#endif
