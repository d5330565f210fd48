// The kernels, written once over an instruction-set vocabulary (simd_*.h)
// and compiled once per set. Each column's float operations come in exactly
// the order the filter defines, whatever the lane count: a row is taken in
// vectors of the set's width, the columns left over in the narrower sets'
// vectors, and the last few one lane at a time.
#pragma once

#include <emmintrin.h>

#include <type_traits>

#include "engine/kernels.h"

// Everything here is internal to the file that includes it: the same inline
// function compiled for two instruction sets must not be merged into one.
namespace korvex::kernels {
namespace {

constexpr float kLowest = -32768.0f;
constexpr float kHighest = 32767.0f;
constexpr int32_t kAbsMask = 0x7FFFFFFF;

template <typename V>
constexpr bool kHasNarrower = !std::is_void_v<typename V::Narrower>;

template <typename V>
int32_t gatherBlocks(const PixelRecord* pixels, int16_t* luma, int32_t x, int32_t count) {
  for (; x + V::kGather <= count; x += V::kGather) V::gatherLuma(pixels + x, luma + x);
  if constexpr (kHasNarrower<V>)
    if (x + V::Narrower::kGather <= count) x = gatherBlocks<typename V::Narrower>(pixels, luma, x, count);
  return x;
}

template <typename V>
void gatherLuma(const PixelRecord* pixels, int16_t* luma, int32_t count) {
  for (int32_t x = gatherBlocks<V>(pixels, luma, 0, count); x < count; ++x) luma[x] = pixels[x].luma;
}

// Row sums are exact integers (at most 41 samples of 16 bits), so they are
// made in integer arithmetic and converted at the end: the same floats as
// any order of float additions would give. Moving the window one column adds
// the entering sample and drops the leaving one; a vector of such steps is
// summed with a running total across its lanes.
template <typename V>
int32_t rowSumBlocks(const int16_t* luma, int32_t range, float* sums, int32_t x, int32_t count,
                     int32_t& total) {
  typename V::I carry = V::broadcast(total);
  for (; x + V::kLanes <= count; x += V::kLanes) {
    const typename V::I steps = V::sub(V::loadLuma(luma + x + range), V::loadLuma(luma + x - range - 1));
    const typename V::I partial = V::inclusiveScan(steps);
    V::store(sums + x, V::toFloat(V::add(partial, carry)));
    // The carry depends only on itself and this block's total: one addition
    // per block on the critical path.
    carry = V::add(carry, V::broadcastLast(partial));
  }
  total = V::lastLane(carry);
  if constexpr (kHasNarrower<V>)
    if (x + V::Narrower::kLanes <= count)
      x = rowSumBlocks<typename V::Narrower>(luma, range, sums, x, count, total);
  return x;
}

template <typename V>
void rowSums(const int16_t* luma, int32_t count, int32_t range, float* sums) {
  // The window of column -1, taken as column 0's window less column 0's own
  // step: whatever luma[-range - 1] holds, the first step adds it back.
  int32_t total = 0;
  for (int32_t k = -range; k <= range; ++k) total += luma[k];
  total -= luma[range] - luma[-range - 1];
  for (int32_t x = rowSumBlocks<V>(luma, range, sums, 0, count, total); x < count; ++x) {
    total += luma[x + range] - luma[x - range - 1];
    sums[x] = static_cast<float>(total);
  }
}

template <typename V>
int32_t startBlocks(float* sums, const float* row, float weight, int32_t x, int32_t count) {
  const typename V::F w = V::broadcast(weight);
  for (; x + V::kLanes <= count; x += V::kLanes) V::store(sums + x, V::mul(w, V::load(row + x)));
  if constexpr (kHasNarrower<V>)
    if (x + V::Narrower::kLanes <= count) x = startBlocks<typename V::Narrower>(sums, row, weight, x, count);
  return x;
}

template <typename V>
void startColumnSums(float* sums, const float* row, float weight, int32_t count) {
  for (int32_t x = startBlocks<V>(sums, row, weight, 0, count); x < count; ++x)
    sums[x] = _mm_cvtss_f32(_mm_mul_ss(_mm_set_ss(weight), _mm_set_ss(row[x])));
}

template <typename V>
int32_t addBlocks(float* sums, const float* row, int32_t x, int32_t count) {
  for (; x + V::kLanes <= count; x += V::kLanes)
    V::store(sums + x, V::add(V::load(sums + x), V::load(row + x)));
  if constexpr (kHasNarrower<V>)
    if (x + V::Narrower::kLanes <= count) x = addBlocks<typename V::Narrower>(sums, row, x, count);
  return x;
}

template <typename V>
void addToColumnSums(float* sums, const float* row, int32_t count) {
  for (int32_t x = addBlocks<V>(sums, row, 0, count); x < count; ++x)
    sums[x] = _mm_cvtss_f32(_mm_add_ss(_mm_set_ss(sums[x]), _mm_set_ss(row[x])));
}

// The sharpening rule. ignored gets the lanes whose difference lies within
// the threshold; results saturate to 16 bits, a NaN to the lowest value.
template <typename V>
struct Rule {
  typename V::F inverseArea, doubledThreshold, amountScale, absMask, lowest, highest;

  explicit Rule(const SharpenConstants& k)
      : inverseArea(V::broadcast(k.inverseArea4[0])),
        doubledThreshold(V::broadcast(k.doubledThreshold4[0])),
        amountScale(V::broadcast(k.amountScale4[0])),
        absMask(V::broadcast(bitsAsFloat(kAbsMask))),
        lowest(V::broadcast(kLowest)),
        highest(V::broadcast(kHighest)) {}

  typename V::I apply(typename V::F sum, typename V::F luma, typename V::M& ignored) const {
    const typename V::F blur = V::mul(sum, inverseArea);
    const typename V::F difference = V::sub(luma, blur);
    ignored = V::lessOrEqual(V::bitAnd(difference, absMask), doubledThreshold);
    const typename V::F kept = V::zeroWhere(ignored, difference);
    const typename V::F value = V::add(luma, V::mul(kept, amountScale));
    return V::toIntRounded(V::min(V::max(value, lowest), highest));
  }

  static float bitsAsFloat(int32_t bits) {
    float value;
    __builtin_memcpy(&value, &bits, sizeof value);
    return value;
  }
};

// One pixel by the same rule, on lane 0.
inline int16_t sharpenOne(float sum, float luma, const SharpenConstants& k) {
  const __m128 l = _mm_set_ss(luma);
  const __m128 blur = _mm_mul_ss(_mm_set_ss(sum), _mm_set_ss(k.inverseArea4[0]));
  const __m128 difference = _mm_sub_ss(l, blur);
  const __m128 magnitude = _mm_and_ps(difference, _mm_castsi128_ps(_mm_set1_epi32(kAbsMask)));
  const __m128 ignored = _mm_cmple_ss(magnitude, _mm_set_ss(k.doubledThreshold4[0]));
  const __m128 kept = _mm_andnot_ps(ignored, difference);
  const __m128 value = _mm_add_ss(l, _mm_mul_ss(kept, _mm_set_ss(k.amountScale4[0])));
  return static_cast<int16_t>(
      _mm_cvtss_si32(_mm_min_ss(_mm_max_ss(value, _mm_set_ss(kLowest)), _mm_set_ss(kHighest))));
}

struct RowToSharpen {
  float* sums;
  const float* leaving;
  const float* entering;
  const int16_t* luma;
  PixelRecord* pixels;
  int32_t count;
  const SharpenConstants& constants;
};

// The column sum first subtracts the leaving row and then adds the entering
// one; the order matters, since these sums need not be exact.
template <typename V, bool kAdvance>
int32_t sharpenBlocks(const RowToSharpen& row, int32_t x) {
  const Rule<V> rule(row.constants);
  for (; x + V::kLanes <= row.count; x += V::kLanes) {
    typename V::F sum = V::load(row.sums + x);
    if (kAdvance) {
      sum = V::add(V::sub(sum, V::load(row.leaving + x)), V::load(row.entering + x));
      V::store(row.sums + x, sum);
    }
    typename V::M ignored;
    const typename V::I values = rule.apply(sum, V::toFloat(V::loadLuma(row.luma + x)), ignored);
    // Where a difference is ignored the result equals the luma already there,
    // so a set may leave that pixel unwritten.
    V::storeUnlessIgnored(row.pixels + x, values, ignored);
  }
  if constexpr (kHasNarrower<V>)
    if (x + V::Narrower::kLanes <= row.count) x = sharpenBlocks<typename V::Narrower, kAdvance>(row, x);
  return x;
}

template <typename V, bool kAdvance>
void sharpenRowWith(const RowToSharpen& row) {
  for (int32_t x = sharpenBlocks<V, kAdvance>(row, 0); x < row.count; ++x) {
    float sum = row.sums[x];
    if (kAdvance) {
      sum = _mm_cvtss_f32(
          _mm_add_ss(_mm_sub_ss(_mm_set_ss(sum), _mm_set_ss(row.leaving[x])), _mm_set_ss(row.entering[x])));
      row.sums[x] = sum;
    }
    row.pixels[x].luma = sharpenOne(sum, static_cast<float>(row.luma[x]), row.constants);
  }
}

template <typename V>
void sharpenRow(float* sums, const int16_t* luma, PixelRecord* pixels, int32_t count,
                const SharpenConstants& constants) {
  sharpenRowWith<V, false>(RowToSharpen{sums, nullptr, nullptr, luma, pixels, count, constants});
}

template <typename V>
void advanceAndSharpenRow(float* sums, const float* leaving, const float* entering, const int16_t* luma,
                          PixelRecord* pixels, int32_t count, const SharpenConstants& constants) {
  sharpenRowWith<V, true>(RowToSharpen{sums, leaving, entering, luma, pixels, count, constants});
}

template <typename V>
constexpr KernelSet makeKernelSet(const char* name) {
  return KernelSet{name,          gatherLuma<V>,          rowSums<V>, startColumnSums<V>, addToColumnSums<V>,
                   sharpenRow<V>, advanceAndSharpenRow<V>};
}

}  // namespace
}  // namespace korvex::kernels
