// The floors' loops, written once over the engine's vocabularies
// (engine/simd_*.h) and included by each floor_loops_*.cpp, which compiles
// them for its set. A floor is the fastest code that moves its bytes: whole
// vectors of the set's width, no arithmetic beyond what keeps the compiler
// from dropping a load or a store. Everything here is internal to the file
// that includes it, as with the engine's kernels.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bench/floor_loops.h"

namespace korvex::bench {
namespace {

// Zero, but read from memory at every call: the compiler cannot prove that
// the stores rewrite what was loaded, so neither the loads nor the stores go.
volatile int16_t opaqueZero = 0;
constexpr int32_t kWordsPerPixel = sizeof(PixelRecord) / sizeof(int16_t);

// A set that stores single words under a mask (AVX-512) picks the luma out
// and puts it back alone; the others move the lines that hold it whole.
template <typename V>
constexpr bool kWordStores = V::kLanes >= 16;

int16_t* frameWords(const FloorWork& w, int32_t y) {
  return reinterpret_cast<int16_t*>(w.pixels + static_cast<ptrdiff_t>(y) * w.pitch);
}
float* planeAt(float* plane, const FloorWork& w, int32_t y) {
  return plane + static_cast<ptrdiff_t>(y) * w.planePitch;
}

// The changed bits of pixels x to x + lanes - 1 (lanes at most 16); all set
// when every pixel counts.
uint32_t changedAt(const FloorWork& w, int32_t y, int32_t x, int32_t lanes) {
  const uint32_t all = (1u << lanes) - 1;
  if (w.changed == nullptr) return all;
  uint32_t bits = 0;
  __builtin_memcpy(&bits, w.changed + static_cast<size_t>(y) * w.changedPitch + x / 8, sizeof bits);
  return bits >> (x % 8) & all;
}

// The columns from x on before luma's first boundary of a vector of the
// set: the vector loops start there, so that their plane stores and loads
// each take one line.
template <typename V>
int32_t alignedFrom(const float* luma, int32_t x, int32_t end) {
  constexpr uintptr_t kVectorBytes = sizeof(float) * V::kLanes;
  const uintptr_t offset = reinterpret_cast<uintptr_t>(luma + x) & (kVectorBytes - 1);
  const int32_t head = offset == 0 ? 0 : static_cast<int32_t>((kVectorBytes - offset) / sizeof(float));
  return x + head < end ? x + head : end;
}

// The scalar ends of both dispatches' rows. fillTail writes the luma itself,
// so that a zero writeTail puts it back unchanged.
void fillTail(const int16_t* words, float* luma, float* sums, int32_t from, int32_t to) {
  for (int32_t x = from; x < to; ++x) luma[x] = sums[x] = words[kWordsPerPixel * x];
}
void writeTail(const FloorWork& w, int32_t y, int16_t* words, const float* luma, int32_t from, int32_t to,
               int16_t zero) {
  for (int32_t x = from; x < to; ++x)
    if (changedAt(w, y, x, 1) != 0)
      words[kWordsPerPixel * x] =
          static_cast<int16_t>(words[kWordsPerPixel * x] ^ (static_cast<int16_t>(luma[x]) & zero));
}

// Each row's luma into both planes: the luma plane with ordinary stores,
// the row-sum plane past the caches. Two vectors of floats a step: 2 * kLanes
// pixels, which are three vectors of the frame's bytes.
template <typename V>
void fillRows(const FloorWork& w, int32_t begin, int32_t end) {
  constexpr int32_t kStep = 2 * V::kLanes;
  for (int32_t y = begin; y < end; ++y) {
    const int16_t* words = frameWords(w, y);
    float* luma = planeAt(w.lumaPlane, w, y);
    float* sums = planeAt(w.rowSumPlane, w, y);
    int32_t x = alignedFrom<V>(luma, 0, w.width);
    fillTail(words, luma, sums, 0, x);
    if constexpr (kWordStores<V>) {
      const bool wholeLines = (reinterpret_cast<uintptr_t>(sums + x) & (sizeof(float) * V::kLanes - 1)) == 0;
      for (; x + V::kLanes <= w.width; x += V::kLanes) {
        const typename V::F q = V::toFloat(V::loadLumas(reinterpret_cast<const PixelRecord*>(words) + x));
        V::store(luma + x, q);
        wholeLines ? V::streamAligned(sums + x, q) : V::stream(sums + x, q);
      }
    } else {
      // The three vectors folded into one, without picking the luma out.
      for (; x + kStep <= w.width; x += kStep) {
        const int16_t* p = words + kWordsPerPixel * x;
        constexpr int32_t kWords = V::kLanes * 2;
        const typename V::I v =
            V::bitXor(V::bitXor(V::loadBits(p), V::loadBits(p + kWords)), V::loadBits(p + 2 * kWords));
        const typename V::F low = V::toFloat(V::lowWords(v));
        const typename V::F high = V::toFloat(V::highWords(v));
        V::store(luma + x, low);
        V::store(luma + x + V::kLanes, high);
        V::streamAligned(sums + x, low);
        V::streamAligned(sums + x + V::kLanes, high);
      }
    }
    fillTail(words, luma, sums, x, w.width);
  }
  V::finishStreams();
}

// The luma plane read down the columns from begin to end, row by row, and
// those columns' luma words written: all of them, or only the changed ones.
template <typename V>
void writeColumns(const FloorWork& w, int32_t begin, int32_t end) {
  if (begin >= end) return;
  const int16_t zero = opaqueZero;
  const typename V::I zeros = V::broadcast(static_cast<int32_t>(zero));
  // The word-storing set never reads the frame in its vectors; its ends
  // neither.
  const int16_t tailZero = kWordStores<V> ? 0 : zero;
  for (int32_t y = 0; y < w.height; ++y) {
    const float* luma = planeAt(w.lumaPlane, w, y);
    int16_t* words = frameWords(w, y);
    int32_t x = alignedFrom<V>(luma, begin, end);
    writeTail(w, y, words, luma, begin, x, tailZero);
    if constexpr (kWordStores<V>) {
      // Word-masked stores: the frame ends as it was without reading it again.
      for (; x + V::kLanes <= end; x += V::kLanes) {
        const uint32_t changed = changedAt(w, y, x, V::kLanes);
        if (changed == 0) continue;
        V::storeLumaWhere(reinterpret_cast<PixelRecord*>(words) + x, V::toInt(V::load(luma + x)), changed);
      }
    } else {
      // Without word stores the lines that hold the luma are read and
      // written back whole, as the processor would have to. Steps of sixteen
      // pixels write their first and last vector only for a change in that
      // half; steps of eight write all three.
      constexpr int32_t kStep = 2 * V::kLanes;
      constexpr int32_t kWords = V::kLanes * 2;
      constexpr uint32_t kFirstHalf = V::kLanes > 4 ? (1u << V::kLanes) - 1 : (1u << kStep) - 1;
      constexpr uint32_t kSecondHalf = V::kLanes > 4 ? kFirstHalf << V::kLanes : kFirstHalf;
      for (; x + kStep <= end; x += kStep) {
        const uint32_t changed = changedAt(w, y, x, kStep);
        if (changed == 0) continue;
        const typename V::I k = V::bitAnd(
            V::packWords(V::toInt(V::load(luma + x)), V::toInt(V::load(luma + x + V::kLanes))), zeros);
        int16_t* p = words + kWordsPerPixel * x;
        if ((changed & kFirstHalf) != 0) V::storeBits(p, V::bitXor(V::loadBits(p), k));
        V::storeBits(p + kWords, V::bitXor(V::loadBits(p + kWords), k));
        if ((changed & kSecondHalf) != 0)
          V::storeBits(p + 2 * kWords, V::bitXor(V::loadBits(p + 2 * kWords), k));
      }
    }
    writeTail(w, y, words, luma, x, end, tailZero);
  }
}

// Whole rows of words, so the loop runs at full vector width: the cache
// lines that hold the luma hold the other components too, so the memory
// traffic is that of writing the luma alone.
template <typename V>
void touchRows(const FloorWork& w, int32_t begin, int32_t end) {
  constexpr int32_t kWords = sizeof(typename V::I) / sizeof(int16_t);
  const int16_t zero = opaqueZero;
  const typename V::I zeros = V::broadcast(static_cast<int32_t>(zero));
  const int32_t words = w.width * kWordsPerPixel;
  for (int32_t y = begin; y < end; ++y) {
    int16_t* row = frameWords(w, y);
    int32_t i = 0;
    for (; i + kWords <= words; i += kWords) V::storeBits(row + i, V::bitXor(V::loadBits(row + i), zeros));
    for (; i < words; ++i) row[i] = static_cast<int16_t>(row[i] ^ zero);
  }
}

template <typename V>
constexpr FloorLoops makeFloorLoops(const char* name) {
  return FloorLoops{name, fillRows<V>, writeColumns<V>, touchRows<V>};
}

}  // namespace
}  // namespace korvex::bench
