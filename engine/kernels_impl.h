// The kernels, written once over an instruction-set vocabulary (simd_*.h)
// and compiled once per set. Each column's float operations come in exactly
// the order the filter defines, whatever the lane count: a row is taken in
// vectors of the set's width, the columns left over in the narrower sets'
// vectors, and the last few in the plain set's single lane.
//
// What a vocabulary V provides for the kernels, each operation lane by lane
// with the plain set's result (engine/simd_scalar.h):
//   F, I, M, kLanes        registers of floats, of 32-bit integers, and of
//                          comparison results; the lanes in each
//   Narrower, kGather      the set that takes the columns left over (void
//                          for the plain one); the records gatherLuma takes
//   load, store            unaligned floats
//   stream, streamAligned, finishStreams
//                          stores nobody reads back soon (the second to a
//                          boundary of the register's size), and the fence
//                          that orders them before later stores
//   loadLuma, gatherLuma   packed words widened to I; words from records
//   broadcast, add, sub, mul, bitAnd, zeroWhere, lessOrEqual, min, max
//                          IEEE single precision, never fused; lessOrEqual
//                          false for a NaN; max(a, b) is a > b ? a : b and
//                          min(a, b) is a < b ? a : b, as SSE2's
//   toFloat, toInt, toIntRounded
//                          exact, truncated, and to nearest with ties to even
//   inclusiveScan, broadcastLast, lastLane
//                          running totals of the integer lanes
//   storeLuma, storeUnlessIgnored
//                          the luma words of kLanes records and nothing else
#pragma once

#include <type_traits>

#include "engine/kernels.h"
#include "engine/simd_scalar.h"

// Everything here is internal to the file that includes it: the same inline
// function compiled for two instruction sets must not be merged into one.
namespace korvex::kernels {
namespace {

constexpr float kLowest = -32768.0f;
constexpr float kHighest = 32767.0f;
constexpr int32_t kAbsMask = 0x7FFFFFFF;

// Runs perWidth(vocabulary, x) for V and then for each narrower set while
// columns are left; perWidth takes columns from x on and returns the first
// it left. Every chain of narrower sets ends in the plain one, whose single
// lane takes whatever is left. Always inlined: perWidth captures the
// kernel's pointers by reference, and a call that took it would keep them in
// memory, to be loaded again at every step of the vector loops.
template <typename V, typename PerWidth>
__attribute__((always_inline)) inline int32_t acrossWidths(int32_t x, int32_t count, PerWidth&& perWidth) {
  x = perWidth(V{}, x);
  if constexpr (!std::is_void_v<typename V::Narrower>)
    if (x < count) x = acrossWidths<typename V::Narrower>(x, count, perWidth);
  return x;
}

template <typename V>
void gatherLuma(const PixelRecord* pixels, int16_t* luma, int32_t count) {
  acrossWidths<V>(0, count, [&](auto vocabulary, int32_t at) {
    using W = decltype(vocabulary);
    for (; at + W::kGather <= count; at += W::kGather) W::gatherLuma(pixels + at, luma + at);
    return at;
  });
}

// The columns before plane's first boundary of the widest vector, so that
// every wide store after them fills whole lines; at most count.
template <typename V>
int32_t columnsToBoundary(const float* plane, int32_t count) {
  constexpr uintptr_t kVectorBytes = sizeof(float) * V::kLanes;
  const uintptr_t offset = reinterpret_cast<uintptr_t>(plane) & (kVectorBytes - 1);
  const int32_t head = offset == 0 ? 0 : static_cast<int32_t>((kVectorBytes - offset) / sizeof(float));
  return head < count ? head : count;
}

template <typename V>
void widenLumaFrom(const int16_t* luma, float* plane, int32_t count) {
  acrossWidths<V>(0, count, [&](auto vocabulary, int32_t at) {
    using W = decltype(vocabulary);
    for (; at + W::kLanes <= count; at += W::kLanes) W::store(plane + at, W::toFloat(W::loadLuma(luma + at)));
    return at;
  });
}

template <typename V>
void widenLuma(const int16_t* luma, float* plane, int32_t count) {
  const int32_t head = columnsToBoundary<V>(plane, count);
  widenLumaFrom<V>(luma, plane, head);
  widenLumaFrom<V>(luma + head, plane + head, count - head);
}

// Samples as 32-bit integers, from packed words or from the luma plane's
// floats (every one of them integral).
template <typename W>
typename W::I samplesAt(const int16_t* luma) {
  return W::loadLuma(luma);
}
template <typename W>
typename W::I samplesAt(const float* luma) {
  return W::toInt(W::load(luma));
}
inline int32_t sampleAt(const int16_t* luma) { return *luma; }
inline int32_t sampleAt(const float* luma) { return static_cast<int32_t>(*luma); }

// Row sums are exact integers (at most 41 samples of 16 bits), so they are
// made in integer arithmetic and converted at the end: the same floats as
// any order of float additions would give. Moving the window one column adds
// the entering sample and drops the leaving one; a vector of such steps is
// summed with a running total across its lanes.
enum class Store { kPlain, kStream, kStreamAligned };

template <typename V, Store kStore, typename Sample>
void rowSumsFrom(const Sample* luma, int32_t count, int32_t range, float* sums) {
  // The window of column -1, taken as column 0's window less column 0's own
  // step: whatever luma[-range - 1] holds, the first step adds it back.
  int32_t total = 0;
  for (int32_t k = -range; k <= range; ++k) total += sampleAt(luma + k);
  total -= sampleAt(luma + range) - sampleAt(luma - range - 1);
  acrossWidths<V>(0, count, [&](auto vocabulary, int32_t at) {
    using W = decltype(vocabulary);
    typename W::I carry = W::broadcast(total);
    for (; at + W::kLanes <= count; at += W::kLanes) {
      const typename W::I steps =
          W::sub(samplesAt<W>(luma + at + range), samplesAt<W>(luma + at - range - 1));
      const typename W::I partial = W::inclusiveScan(steps);
      const typename W::F values = W::toFloat(W::add(partial, carry));
      if constexpr (kStore == Store::kStreamAligned)
        W::streamAligned(sums + at, values);
      else if constexpr (kStore == Store::kStream)
        W::stream(sums + at, values);
      else
        W::store(sums + at, values);
      // The carry depends only on itself and this block's total: one
      // addition per block on the critical path.
      carry = W::add(carry, W::broadcastLast(partial));
    }
    total = W::lastLane(carry);
    return at;
  });
}

// The columns up to the first boundary of the widest vector go in narrower
// ones, and every vector after it, of any width, lies on its own boundary:
// streams fill a line at a time, and plain stores each take one line.
template <typename V, Store kStore>
void rowSumsAligned(const int16_t* luma, int32_t count, int32_t range, float* sums) {
  constexpr Store kHeadStore = kStore == Store::kPlain ? Store::kPlain : Store::kStream;
  constexpr Store kBodyStore = kStore == Store::kPlain ? Store::kPlain : Store::kStreamAligned;
  const int32_t head = columnsToBoundary<V>(sums, count);
  if (head > 0) rowSumsFrom<V, kHeadStore>(luma, head, range, sums);
  // Each part starts from its own first window, read within the samples
  // the caller provides only when the part has columns.
  if (head < count) rowSumsFrom<V, kBodyStore>(luma + head, count - head, range, sums + head);
}

template <typename V>
void rowSums(const int16_t* luma, int32_t count, int32_t range, float* sums) {
  rowSumsAligned<V, Store::kPlain>(luma, count, range, sums);
}

template <typename V>
void streamRowSums(const int16_t* luma, int32_t count, int32_t range, float* sums) {
  rowSumsAligned<V, Store::kStream>(luma, count, range, sums);
}

template <typename V>
void rowSumsOfPlane(const float* luma, int32_t count, int32_t range, float* sums) {
  rowSumsFrom<V, Store::kPlain>(luma, count, range, sums);
}

template <typename V>
void finishStreams() {
  V::finishStreams();
}

template <typename V>
void startColumnSums(float* sums, const float* row, float weight, int32_t count) {
  acrossWidths<V>(0, count, [&](auto vocabulary, int32_t at) {
    using W = decltype(vocabulary);
    const typename W::F w = W::broadcast(weight);
    for (; at + W::kLanes <= count; at += W::kLanes) W::store(sums + at, W::mul(w, W::load(row + at)));
    return at;
  });
}

template <typename V>
void addToColumnSums(float* sums, const float* row, int32_t count) {
  acrossWidths<V>(0, count, [&](auto vocabulary, int32_t at) {
    using W = decltype(vocabulary);
    for (; at + W::kLanes <= count; at += W::kLanes)
      W::store(sums + at, W::add(W::load(sums + at), W::load(row + at)));
    return at;
  });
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

// The column sum first subtracts the leaving row and then adds the entering
// one; the order matters, since these sums need not be exact.
template <typename V, bool kAdvance>
void sharpenRowWith(float* sums, const float* leaving, const float* entering, const float* luma,
                    PixelRecord* pixels, int32_t count, const SharpenConstants& constants) {
  acrossWidths<V>(0, count, [&](auto vocabulary, int32_t at) {
    using W = decltype(vocabulary);
    const Rule<W> rule(constants);
    for (; at + W::kLanes <= count; at += W::kLanes) {
      typename W::F sum = W::load(sums + at);
      if (kAdvance) {
        sum = W::add(W::sub(sum, W::load(leaving + at)), W::load(entering + at));
        W::store(sums + at, sum);
      }
      typename W::M ignored;
      const typename W::I values = rule.apply(sum, W::load(luma + at), ignored);
      // Where a difference is ignored the result equals the luma already
      // there, so a set may leave that pixel unwritten.
      W::storeUnlessIgnored(pixels + at, values, ignored);
    }
    return at;
  });
}

template <typename V>
void sharpenRow(float* sums, const float* luma, PixelRecord* pixels, int32_t count,
                const SharpenConstants& constants) {
  sharpenRowWith<V, false>(sums, nullptr, nullptr, luma, pixels, count, constants);
}

template <typename V>
void advanceAndSharpenRow(float* sums, const float* leaving, const float* entering, const float* luma,
                          PixelRecord* pixels, int32_t count, const SharpenConstants& constants) {
  sharpenRowWith<V, true>(sums, leaving, entering, luma, pixels, count, constants);
}

template <typename V>
constexpr KernelSet makeKernelSet(const char* name) {
  return KernelSet{name,
                   gatherLuma<V>,
                   widenLuma<V>,
                   rowSums<V>,
                   streamRowSums<V>,
                   rowSumsOfPlane<V>,
                   finishStreams<V>,
                   startColumnSums<V>,
                   addToColumnSums<V>,
                   sharpenRow<V>,
                   advanceAndSharpenRow<V>};
}

}  // namespace
}  // namespace korvex::kernels
