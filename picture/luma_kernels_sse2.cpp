// The vector row loops on SSE2, which every x86-64 processor has.
#include "picture/luma_kernels.h"

#if defined(__SSE2__)
#include "picture/luma_kernels_vector.h"

namespace korvex::picture {
namespace {

// 32-bit lanes of one 128-bit register; SSE2 lacks the 32-bit minimum,
// maximum and low multiply, which are built from what it has.
struct Sse2 {
  using Int = __m128i;
  static constexpr int kGroups = 1;

  static Int join(const __m128i* groups) { return groups[0]; }
  static void split(Int v, __m128i* groups) { groups[0] = v; }
  static Int set1(int32_t v) { return _mm_set1_epi32(v); }
  static Int add(Int a, Int b) { return _mm_add_epi32(a, b); }
  static Int sub(Int a, Int b) { return _mm_sub_epi32(a, b); }
  static Int and_(Int a, Int b) { return _mm_and_si128(a, b); }
  static Int xor_(Int a, Int b) { return _mm_xor_si128(a, b); }
  static Int cmpeq(Int a, Int b) { return _mm_cmpeq_epi32(a, b); }
  static Int sll(Int v, __m128i count) { return _mm_sll_epi32(v, count); }
  static Int srl(Int v, __m128i count) { return _mm_srl_epi32(v, count); }
  static Int srai31(Int v) { return _mm_srai_epi32(v, 31); }
  // mask ? a : b
  static Int select(Int mask, Int a, Int b) {
    return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
  }
  static Int min(Int a, Int b) { return select(_mm_cmpgt_epi32(a, b), b, a); }
  static Int max(Int a, Int b) { return select(_mm_cmpgt_epi32(a, b), a, b); }
  static Int mullo(Int a, Int b) {
    const __m128i even = _mm_mul_epu32(a, b);
    const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), _mm_srli_epi64(b, 32));
    return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                              _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
  }
  static int mask(Int v) { return _mm_movemask_ps(_mm_castsi128_ps(v)); }

  // The luma of the block's records: how far from the first record the
  // loads and the stores reach.
  static constexpr int kLumaLoadReach = 28;
  static constexpr int kLumaStoreReach = kGroupPixels * kRecordBytes;
  static Int loadLumas(const PixelRecord* records) { return loadRecordLumas(records); }
  static void storeLumas(PixelRecord* records, Int lumas) { storeRecordLumas(records, lumas); }
};

void toModuleRows(const LumaRows& rows) { VectorKernels<Sse2>::toModule(rows); }
uint64_t fromModuleRows(const LumaRows& rows) { return VectorKernels<Sse2>::fromModule(rows); }

}  // namespace

const LumaKernels* sse2LumaKernels() {
  static const LumaKernels kernels{"sse2", toModuleRows, fromModuleRows};
  return &kernels;
}

}  // namespace korvex::picture

#else

namespace korvex::picture {
const LumaKernels* sse2LumaKernels() { return nullptr; }
}  // namespace korvex::picture

#endif
