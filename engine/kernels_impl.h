// The kernels, written once over an instruction-set vocabulary (simd_*.h)
// and compiled once per set. Each column's float operations come in exactly
// the order the filter defines, whatever the lane count; the leftover
// columns of a row go through the same operations one lane at a time.
#pragma once

#include <emmintrin.h>

#include "engine/kernels.h"

// Everything here is internal to the file that includes it: the same inline
// function compiled for two instruction sets must not be merged into one.
namespace korvex::kernels {
namespace {

constexpr float kLowest = -32768.0f;
constexpr float kHighest = 32767.0f;
constexpr int32_t kAbsMask = 0x7FFFFFFF;

inline int32_t clampIndex(int32_t index, int32_t last) { return index < 0 ? 0 : (index > last ? last : index); }

template <typename V>
void gatherLuma(const PixelRecord* pixels, int16_t* luma, int32_t count) {
  int32_t x = 0;
  for (; x + V::kGather <= count; x += V::kGather) V::gatherLuma(pixels + x, luma + x);
  for (; x < count; ++x) luma[x] = pixels[x].luma;
}

// Row sums are exact integers (at most 41 samples of 16 bits), so they are
// made in integer arithmetic and converted at the end: the same floats as
// any order of float additions would give. Moving the window one column adds
// the entering sample and drops the leaving one; a vector of such steps is
// summed with a running total across its lanes.
template <typename V>
__attribute__((noinline)) typename V::I clampedSteps(const int16_t* luma, int32_t last, int32_t x, int32_t range) {
  alignas(32) int32_t entering[V::kLanes];
  alignas(32) int32_t leaving[V::kLanes];
  for (int lane = 0; lane < V::kLanes; ++lane) {
    entering[lane] = luma[clampIndex(x + lane + range, last)];
    leaving[lane] = luma[clampIndex(x + lane - range - 1, last)];
  }
  return V::sub(V::load(entering), V::load(leaving));
}

template <typename V>
void rowSums(const int16_t* luma, int32_t width, int32_t begin, int32_t count, int32_t range, float* sums) {
  const int32_t last = width - 1;
  int32_t first = 0;
  for (int32_t k = -range; k <= range; ++k) first += luma[clampIndex(begin + k, last)];
  // The sum one column left of begin, so that begin's own step gives first.
  const int32_t before = first - (luma[clampIndex(begin + range, last)] - luma[clampIndex(begin - range - 1, last)]);
  typename V::I carry = V::broadcast(before);
  auto block = [&](int32_t x, typename V::I steps) {
    const typename V::I partial = V::inclusiveScan(steps);
    V::store(sums + x, V::toFloat(V::add(partial, carry)));
    // The carry depends only on itself and this block's total: one addition
    // per block on the critical path.
    carry = V::add(carry, V::broadcastLast(partial));
  };
  // Step x adds luma[x + range] and drops luma[x - range - 1]; near the
  // row's ends the indices are clamped.
  const int32_t blocks = count - count % V::kLanes;
  int32_t x = 0;
  for (; x < blocks && begin + x - range - 1 < 0; x += V::kLanes)
    block(x, clampedSteps<V>(luma, last, begin + x, range));
  const int32_t interiorEnd = last - range - V::kLanes + 1 - begin;  // last x whose block needs no clamping
  for (; x < blocks && x <= interiorEnd; x += V::kLanes) {
    const int16_t* at = luma + begin + x;
    block(x, V::sub(V::loadLuma(at + range), V::loadLuma(at - range - 1)));
  }
  for (; x < blocks; x += V::kLanes) block(x, clampedSteps<V>(luma, last, begin + x, range));
  int32_t total = V::lastLane(carry);
  for (; x < count; ++x) {
    total += luma[clampIndex(begin + x + range, last)] - luma[clampIndex(begin + x - range - 1, last)];
    sums[x] = static_cast<float>(total);
  }
}

template <typename V>
void startColumnSums(float* sums, const float* row, float weight, int32_t count) {
  const typename V::F w = V::broadcast(weight);
  int32_t x = 0;
  for (; x + V::kLanes <= count; x += V::kLanes) V::store(sums + x, V::mul(w, V::load(row + x)));
  for (; x < count; ++x) sums[x] = _mm_cvtss_f32(_mm_mul_ss(_mm_set_ss(weight), _mm_set_ss(row[x])));
}

template <typename V>
void addToColumnSums(float* sums, const float* row, int32_t count) {
  int32_t x = 0;
  for (; x + V::kLanes <= count; x += V::kLanes) V::store(sums + x, V::add(V::load(sums + x), V::load(row + x)));
  for (; x < count; ++x) sums[x] = _mm_cvtss_f32(_mm_add_ss(_mm_set_ss(sums[x]), _mm_set_ss(row[x])));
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

// The column sum first subtracts the leaving row and then adds the entering
// one; the order matters, since these sums need not be exact.
template <typename V, bool kAdvance>
void sharpenRowWith(float* sums, const float* leaving, const float* entering, const int16_t* luma,
                    PixelRecord* pixels, int32_t count, const SharpenConstants& constants) {
  const Rule<V> rule(constants);
  int32_t x = 0;
  for (; x + V::kLanes <= count; x += V::kLanes) {
    typename V::F sum = V::load(sums + x);
    if (kAdvance) {
      sum = V::add(V::sub(sum, V::load(leaving + x)), V::load(entering + x));
      V::store(sums + x, sum);
    }
    typename V::M ignored;
    const typename V::I values = rule.apply(sum, V::toFloat(V::loadLuma(luma + x)), ignored);
    // Where a difference is ignored the result equals the luma already there,
    // so a set may leave that pixel unwritten.
    V::storeUnlessIgnored(pixels + x, values, ignored);
  }
  for (; x < count; ++x) {
    float sum = sums[x];
    if (kAdvance) {
      sum = _mm_cvtss_f32(_mm_add_ss(_mm_sub_ss(_mm_set_ss(sum), _mm_set_ss(leaving[x])), _mm_set_ss(entering[x])));
      sums[x] = sum;
    }
    pixels[x].luma = sharpenOne(sum, static_cast<float>(luma[x]), constants);
  }
}

template <typename V>
void sharpenRow(float* sums, const int16_t* luma, PixelRecord* pixels, int32_t count,
                const SharpenConstants& constants) {
  sharpenRowWith<V, false>(sums, nullptr, nullptr, luma, pixels, count, constants);
}

template <typename V>
void advanceAndSharpenRow(float* sums, const float* leaving, const float* entering, const int16_t* luma,
                          PixelRecord* pixels, int32_t count, const SharpenConstants& constants) {
  sharpenRowWith<V, true>(sums, leaving, entering, luma, pixels, count, constants);
}

template <typename V>
constexpr KernelSet makeKernelSet(const char* name) {
  return KernelSet{name,
                   gatherLuma<V>,
                   rowSums<V>,
                   startColumnSums<V>,
                   addToColumnSums<V>,
                   sharpenRow<V>,
                   advanceAndSharpenRow<V>};
}

}  // namespace
}  // namespace korvex::kernels
