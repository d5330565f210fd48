// GCC 12's AVX-512 intrinsics start from deliberately undefined registers,
// which its own uninitialised-use warning cannot tell apart from a mistake.
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#pragma GCC diagnostic ignored "-Wuninitialized"

#include "bench/contract_floor.h"

#include <immintrin.h>

#include <cstddef>
#include <cstring>

#include "engine/cpu_features.h"
#include "engine/pass_geometry.h"

namespace korvex::bench {
namespace {

// Zero, but read from memory at every call: the compiler cannot prove that
// the stores rewrite what was loaded, so neither the loads nor the stores go.
volatile int16_t opaqueZero = 0;
constexpr int32_t kWordsPerPixel = sizeof(PixelRecord) / sizeof(int16_t);

struct Work {
  runner::FrameBuffer& frame;
  float* lumaPlane;
  float* rowSumPlane;
  int32_t planePitch;
  const ChangedPixels* changed;
  int32_t changedPitch;

  // The changed bits of pixels x to x + lanes - 1 (lanes at most 16); all
  // set when every pixel counts.
  uint32_t changedAt(int32_t y, int32_t x, int32_t lanes) const {
    const uint32_t all = (1u << lanes) - 1;
    if (changed == nullptr) return all;
    uint32_t bits = 0;
    std::memcpy(&bits, changed->data() + static_cast<size_t>(y) * changedPitch + x / 8, sizeof bits);
    return bits >> (x % 8) & all;
  }
};

// The columns from x on before luma's first boundary of a vector of this
// many bytes: the vector loops start there, so that their plane stores and
// loads each take one line.
int32_t alignedFrom(const float* luma, int32_t x, int32_t end, uintptr_t vectorBytes) {
  const uintptr_t offset = reinterpret_cast<uintptr_t>(luma + x) & (vectorBytes - 1);
  const int32_t head = offset == 0 ? 0 : static_cast<int32_t>((vectorBytes - offset) / sizeof(float));
  return x + head < end ? x + head : end;
}

// The scalar ends of both dispatches' rows. fillTail writes the luma itself,
// so that a zero writeTail puts it back unchanged.
void fillTail(const int16_t* words, float* luma, float* sums, int32_t from, int32_t to) {
  for (int32_t x = from; x < to; ++x) luma[x] = sums[x] = words[kWordsPerPixel * x];
}
void writeTail(const Work& w, int32_t y, int16_t* words, const float* luma, int32_t from, int32_t to,
               int16_t zero) {
  for (int32_t x = from; x < to; ++x)
    if (w.changedAt(y, x, 1) != 0)
      words[kWordsPerPixel * x] =
          static_cast<int16_t>(words[kWordsPerPixel * x] ^ (static_cast<int16_t>(luma[x]) & zero));
}

// AVX-512: sixteen pixels (96 bytes of frame, 64 of each plane) a step. The
// first dispatch picks the luma words out with one permute, and the second
// puts them back with word-masked stores, the other words untouched: the
// frame ends as it was without reading it again.
constexpr uint32_t kLowLumaWords = 0x49249249;  // words 0, 3, ..., 30: pixels 0 to 10
constexpr uint32_t kHighLumaWords = 0x2492;     // words 1, 4, ..., 13 of the next 16: pixels 11 to 15
alignas(64) constexpr uint16_t kGatherPlaces[32] = {0,  3,  6,  9,  12, 15, 18, 21,
                                                    24, 27, 30, 33, 36, 39, 42, 45};
alignas(64) constexpr uint16_t kLowPlaces[32] = {0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0, 4, 0, 0,  5,
                                                 0, 0, 6, 0, 0, 7, 0, 0, 8, 0, 0, 9, 0, 0, 10, 0};
alignas(32) constexpr uint16_t kHighPlaces[16] = {0, 11, 0, 0, 12, 0, 0, 13, 0, 0, 14, 0, 0, 15, 0, 0};

__attribute__((target("avx512f,avx512bw,avx512vl,bmi2"))) void fillRowsAvx512(int32_t index, int32_t count,
                                                                              void* context) {
  const Work& w = *static_cast<const Work*>(context);
  const Band rows = rowBand(index, count, w.frame.height());
  const int32_t width = w.frame.width();
  const __m512i gather = _mm512_load_si512(kGatherPlaces);
  for (int32_t y = rows.begin; y < rows.end; ++y) {
    const int16_t* words = reinterpret_cast<const int16_t*>(w.frame.row(y));
    float* luma = planeRow(w.lumaPlane, y, w.planePitch);
    float* sums = planeRow(w.rowSumPlane, y, w.planePitch);
    int32_t x = alignedFrom(luma, 0, width, 64);
    fillTail(words, luma, sums, 0, x);
    const bool wholeLines = (reinterpret_cast<uintptr_t>(sums + x) & 63) == 0;
    for (; x + 16 <= width; x += 16) {
      const int16_t* p = words + kWordsPerPixel * x;
      const __m512i picked = _mm512_permutex2var_epi16(
          _mm512_loadu_si512(p), gather,
          _mm512_castsi256_si512(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32))));
      const __m512 q = _mm512_cvtepi32_ps(_mm512_cvtepi16_epi32(_mm512_castsi512_si256(picked)));
      _mm512_storeu_ps(luma + x, q);
      if (wholeLines) {
        _mm512_stream_ps(sums + x, q);
      } else {
        _mm256_stream_ps(sums + x, _mm512_castps512_ps256(q));
        _mm256_stream_ps(sums + x + 8, _mm256_castpd_ps(_mm512_extractf64x4_pd(_mm512_castps_pd(q), 1)));
      }
    }
    fillTail(words, luma, sums, x, width);
  }
  _mm_sfence();
}

__attribute__((target("avx512f,avx512bw,avx512vl,bmi2"))) void writeColumnsAvx512(int32_t index,
                                                                                  int32_t count,
                                                                                  void* context) {
  const Work& w = *static_cast<const Work*>(context);
  const Band columns = columnBand(index, count, w.frame.width(), w.planePitch);
  if (columns.begin >= columns.end) return;
  const __m512i lowPlaces = _mm512_load_si512(kLowPlaces);
  const __m256i highPlaces = _mm256_load_si256(reinterpret_cast<const __m256i*>(kHighPlaces));
  for (int32_t y = 0; y < w.frame.height(); ++y) {
    const float* luma = planeRow(w.lumaPlane, y, w.planePitch);
    int16_t* words = reinterpret_cast<int16_t*>(w.frame.row(y));
    int32_t x = alignedFrom(luma, columns.begin, columns.end, 64);
    writeTail(w, y, words, luma, columns.begin, x, 0);
    for (; x + 16 <= columns.end; x += 16) {
      const uint32_t changed = w.changedAt(y, x, 16);
      if (changed == 0) continue;
      const __m256i t = _mm512_cvtepi32_epi16(_mm512_cvttps_epi32(_mm512_loadu_ps(luma + x)));
      int16_t* p = words + kWordsPerPixel * x;
      _mm512_mask_storeu_epi16(p, _pdep_u32(changed, kLowLumaWords),
                               _mm512_permutexvar_epi16(lowPlaces, _mm512_castsi256_si512(t)));
      _mm256_mask_storeu_epi16(p + 32, static_cast<__mmask16>(_pdep_u32(changed >> 11, kHighLumaWords)),
                               _mm256_permutexvar_epi16(highPlaces, t));
    }
    writeTail(w, y, words, luma, x, columns.end, 0);
  }
}

// AVX2: sixteen pixels a step; without word stores the lines that hold the
// luma are read and written back whole, as the processor would have to.
__attribute__((target("avx2"))) void fillRowsAvx2(int32_t index, int32_t count, void* context) {
  const Work& w = *static_cast<const Work*>(context);
  const Band rows = rowBand(index, count, w.frame.height());
  const int32_t width = w.frame.width();
  for (int32_t y = rows.begin; y < rows.end; ++y) {
    const int16_t* words = reinterpret_cast<const int16_t*>(w.frame.row(y));
    float* luma = planeRow(w.lumaPlane, y, w.planePitch);
    float* sums = planeRow(w.rowSumPlane, y, w.planePitch);
    int32_t x = alignedFrom(luma, 0, width, 32);
    fillTail(words, luma, sums, 0, x);
    for (; x + 16 <= width; x += 16) {
      const int16_t* p = words + kWordsPerPixel * x;
      const __m256i v =
          _mm256_xor_si256(_mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)),
                                            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 16))),
                           _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32)));
      const __m256 low = _mm256_cvtepi32_ps(_mm256_cvtepi16_epi32(_mm256_castsi256_si128(v)));
      const __m256 high = _mm256_cvtepi32_ps(_mm256_cvtepi16_epi32(_mm256_extracti128_si256(v, 1)));
      _mm256_storeu_ps(luma + x, low);
      _mm256_storeu_ps(luma + x + 8, high);
      _mm256_stream_ps(sums + x, low);
      _mm256_stream_ps(sums + x + 8, high);
    }
    fillTail(words, luma, sums, x, width);
  }
  _mm_sfence();
}

__attribute__((target("avx2"))) void writeColumnsAvx2(int32_t index, int32_t count, void* context) {
  const Work& w = *static_cast<const Work*>(context);
  const Band columns = columnBand(index, count, w.frame.width(), w.planePitch);
  if (columns.begin >= columns.end) return;
  const int16_t zero = opaqueZero;
  const __m256i zeros = _mm256_set1_epi16(zero);
  for (int32_t y = 0; y < w.frame.height(); ++y) {
    const float* luma = planeRow(w.lumaPlane, y, w.planePitch);
    int16_t* words = reinterpret_cast<int16_t*>(w.frame.row(y));
    int32_t x = alignedFrom(luma, columns.begin, columns.end, 32);
    writeTail(w, y, words, luma, columns.begin, x, zero);
    for (; x + 16 <= columns.end; x += 16) {
      const uint32_t changed = w.changedAt(y, x, 16);
      const __m256i k =
          _mm256_and_si256(_mm256_packs_epi32(_mm256_cvttps_epi32(_mm256_loadu_ps(luma + x)),
                                              _mm256_cvttps_epi32(_mm256_loadu_ps(luma + x + 8))),
                           zeros);
      __m256i* p = reinterpret_cast<__m256i*>(words + kWordsPerPixel * x);
      // Eight pixels are 48 bytes: the first group ends mid-way through the second vector.
      if ((changed & 0xFF) != 0) _mm256_storeu_si256(p, _mm256_xor_si256(_mm256_loadu_si256(p), k));
      if (changed != 0) _mm256_storeu_si256(p + 1, _mm256_xor_si256(_mm256_loadu_si256(p + 1), k));
      if ((changed >> 8) != 0) _mm256_storeu_si256(p + 2, _mm256_xor_si256(_mm256_loadu_si256(p + 2), k));
    }
    writeTail(w, y, words, luma, x, columns.end, zero);
  }
}

// SSE2: eight pixels a step, 16-byte vectors.
void fillRowsSse2(int32_t index, int32_t count, void* context) {
  const Work& w = *static_cast<const Work*>(context);
  const Band rows = rowBand(index, count, w.frame.height());
  const int32_t width = w.frame.width();
  for (int32_t y = rows.begin; y < rows.end; ++y) {
    const int16_t* words = reinterpret_cast<const int16_t*>(w.frame.row(y));
    float* luma = planeRow(w.lumaPlane, y, w.planePitch);
    float* sums = planeRow(w.rowSumPlane, y, w.planePitch);
    int32_t x = alignedFrom(luma, 0, width, 16);
    fillTail(words, luma, sums, 0, x);
    for (; x + 8 <= width; x += 8) {
      const __m128i* p = reinterpret_cast<const __m128i*>(words + kWordsPerPixel * x);
      const __m128i v =
          _mm_xor_si128(_mm_xor_si128(_mm_loadu_si128(p), _mm_loadu_si128(p + 1)), _mm_loadu_si128(p + 2));
      const __m128 low = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16));
      const __m128 high = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpackhi_epi16(v, v), 16));
      _mm_storeu_ps(luma + x, low);
      _mm_storeu_ps(luma + x + 4, high);
      _mm_stream_ps(sums + x, low);
      _mm_stream_ps(sums + x + 4, high);
    }
    fillTail(words, luma, sums, x, width);
  }
  _mm_sfence();
}

void writeColumnsSse2(int32_t index, int32_t count, void* context) {
  const Work& w = *static_cast<const Work*>(context);
  const Band columns = columnBand(index, count, w.frame.width(), w.planePitch);
  if (columns.begin >= columns.end) return;
  const int16_t zero = opaqueZero;
  const __m128i zeros = _mm_set1_epi16(zero);
  for (int32_t y = 0; y < w.frame.height(); ++y) {
    const float* luma = planeRow(w.lumaPlane, y, w.planePitch);
    int16_t* words = reinterpret_cast<int16_t*>(w.frame.row(y));
    int32_t x = alignedFrom(luma, columns.begin, columns.end, 16);
    writeTail(w, y, words, luma, columns.begin, x, zero);
    for (; x + 8 <= columns.end; x += 8) {
      if (w.changedAt(y, x, 8) == 0) continue;
      const __m128i k = _mm_and_si128(_mm_packs_epi32(_mm_cvttps_epi32(_mm_loadu_ps(luma + x)),
                                                      _mm_cvttps_epi32(_mm_loadu_ps(luma + x + 4))),
                                      zeros);
      __m128i* p = reinterpret_cast<__m128i*>(words + kWordsPerPixel * x);
      _mm_storeu_si128(p, _mm_xor_si128(_mm_loadu_si128(p), k));
      _mm_storeu_si128(p + 1, _mm_xor_si128(_mm_loadu_si128(p + 1), k));
      _mm_storeu_si128(p + 2, _mm_xor_si128(_mm_loadu_si128(p + 2), k));
    }
    writeTail(w, y, words, luma, x, columns.end, zero);
  }
}

struct Dispatches {
  const char* name;
  runner::ThreadPool::Task fillRows;
  runner::ThreadPool::Task writeColumns;
};

const Dispatches& widest() {
  static const Dispatches chosen =
      processorSupportsAvx512() ? Dispatches{"avx512", fillRowsAvx512, writeColumnsAvx512}
      : processorSupportsAvx2() ? Dispatches{"avx2", fillRowsAvx2, writeColumnsAvx2}
                                : Dispatches{"sse2", fillRowsSse2, writeColumnsSse2};
  return chosen;
}

}  // namespace

// Three bytes of slack: changedAt reads four at a time.
int32_t changedBytesPerRow(int32_t width) { return (width + 7) / 8 + 3; }

const char* ContractFloor::vectorSet() { return widest().name; }

void ContractFloor::run(runner::ThreadPool& pool, runner::FrameBuffer& frame, float* lumaPlane,
                        float* rowSumPlane, const ChangedPixels* changed) {
  Work work{frame,       lumaPlane,
            rowSumPlane, static_cast<int32_t>(runner::planePitchFor(frame.width())),
            changed,     changedBytesPerRow(frame.width())};
  pool.run(pool.threads(), widest().fillRows, &work);
  pool.run(pool.threads(), widest().writeColumns, &work);
}

}  // namespace korvex::bench
