// The vector row loops, written once over the engine's vocabularies
// (engine/simd_*.h) for the SSE2 and the AVX2 file. A block is one group of
// four pixels per 128-bit lane: the groups' channels are pulled apart with
// 128-bit moves (the same on both sets), and the arithmetic runs on 32-bit
// lanes across the whole register. Everything here has internal linkage, so
// neither file's code can stand in for the other's.
#pragma once

#include <emmintrin.h>

#include <cstring>

#include "picture/luma_kernels.h"
#include "picture/luma_scale.h"

namespace korvex::picture {
namespace {

constexpr int kGroupPixels = 4;
constexpr int kRecordBytes = sizeof(PixelRecord);
static_assert(kRecordBytes == 6, "records are read six bytes apart");

inline __m128i bytesFromTo(int first, int end) {
  alignas(16) uint8_t mask[16] = {};
  for (int i = first; i < end; ++i) mask[i] = 0xFF;
  return _mm_load_si128(reinterpret_cast<const __m128i*>(mask));
}

// Four pixels' samples with channels 0 to 2 in 32-bit lanes, and what a
// store needs to put the untouched samples back as they were.
template <bool kWide, int kChannels>
struct Group {
  static constexpr int kBytes = kGroupPixels * kChannels * (kWide ? 2 : 1);
  // How far from the group's start a load reads and a store writes: three
  // channels reach into the next pixel, whose bytes go back unchanged.
  static constexpr int kReach = kChannels == 3 ? (kWide ? 28 : 16) : kBytes;

  __m128i channel[3];

  void load(const uint8_t* p) {
    const __m128i zero = _mm_setzero_si128();
    if constexpr (kChannels == 1) {
      if constexpr (kWide) {
        channel[0] = _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), zero);
      } else {
        int32_t four;
        std::memcpy(&four, p, sizeof four);
        channel[0] = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(four), zero), zero);
      }
    } else if constexpr (!kWide) {
      // One pixel per 32-bit lane, its channels in bytes 0 to 3.
      __m128i pixels;
      if constexpr (kChannels == 2) {
        pixels = _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), zero);
      } else if constexpr (kChannels == 3) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        pixels = _mm_or_si128(_mm_or_si128(_mm_and_si128(v, bytesFromTo(0, 4)),
                                           _mm_and_si128(_mm_slli_si128(v, 1), bytesFromTo(4, 8))),
                              _mm_or_si128(_mm_and_si128(_mm_slli_si128(v, 2), bytesFromTo(8, 12)),
                                           _mm_and_si128(_mm_slli_si128(v, 3), bytesFromTo(12, 16))));
        tail_ = v;
      } else {
        pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      }
      first_ = pixels;
      const __m128i byte = _mm_set1_epi32(0xFF);
      channel[0] = _mm_and_si128(pixels, byte);
      channel[1] = _mm_and_si128(_mm_srli_epi32(pixels, 8), byte);
      channel[2] = _mm_and_si128(_mm_srli_epi32(pixels, 16), byte);
    } else {
      // Two pixels per register, one per 64-bit lane, channels in words 0 to 3.
      __m128i low, high;
      if constexpr (kChannels == 2) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        low = _mm_unpacklo_epi32(v, zero);
        high = _mm_unpackhi_epi32(v, zero);
      } else if constexpr (kChannels == 3) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 12));
        low = _mm_or_si128(_mm_and_si128(a, bytesFromTo(0, 8)),
                           _mm_and_si128(_mm_slli_si128(a, 2), bytesFromTo(8, 16)));
        high = _mm_or_si128(_mm_and_si128(b, bytesFromTo(0, 8)),
                            _mm_and_si128(_mm_slli_si128(b, 2), bytesFromTo(8, 16)));
        tail_ = b;
      } else {
        low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
      }
      constexpr int kPairs = _MM_SHUFFLE(3, 1, 2, 0);
      const __m128i a = _mm_shuffle_epi32(low, kPairs);
      const __m128i b = _mm_shuffle_epi32(high, kPairs);
      const __m128i first = _mm_unpacklo_epi64(a, b);   // channels 0 and 1 of each pixel
      const __m128i second = _mm_unpackhi_epi64(a, b);  // channels 2 and 3
      first_ = first;
      second_ = second;
      const __m128i word = _mm_set1_epi32(0xFFFF);
      channel[0] = _mm_and_si128(first, word);
      channel[1] = _mm_srli_epi32(first, 16);
      channel[2] = _mm_and_si128(second, word);
    }
  }

  // Writes channel 0, or channels 0 to 2, from `samples`; every other byte
  // goes back as it was loaded.
  void store(uint8_t* p, const __m128i* samples, int touched) const {
    if constexpr (kChannels == 1) {
      if constexpr (kWide) {
        // Signed packing, shifted into its range and back.
        const __m128i bias = _mm_set1_epi32(0x8000);
        const __m128i packed =
            _mm_packs_epi32(_mm_sub_epi32(samples[0], bias), _mm_sub_epi32(samples[0], bias));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_xor_si128(packed, _mm_set1_epi16(-0x8000)));
      } else {
        const __m128i words = _mm_packs_epi32(samples[0], samples[0]);
        const int32_t four = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
        std::memcpy(p, &four, sizeof four);
      }
    } else if constexpr (!kWide) {
      __m128i pixels =
          _mm_or_si128(_mm_and_si128(first_, _mm_set1_epi32(touched == 1 ? ~0xFF : ~0xFFFFFF)), samples[0]);
      if (touched == 3)
        pixels =
            _mm_or_si128(pixels, _mm_or_si128(_mm_slli_epi32(samples[1], 8), _mm_slli_epi32(samples[2], 16)));
      if constexpr (kChannels == 2) {
        const __m128i bias = _mm_set1_epi32(0x8000);
        const __m128i packed = _mm_packs_epi32(_mm_sub_epi32(pixels, bias), _mm_sub_epi32(pixels, bias));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_xor_si128(packed, _mm_set1_epi16(-0x8000)));
      } else if constexpr (kChannels == 3) {
        const __m128i v = _mm_and_si128(pixels, _mm_set1_epi32(0xFFFFFF));
        const __m128i out =
            _mm_or_si128(_mm_or_si128(_mm_and_si128(v, bytesFromTo(0, 4)),
                                      _mm_srli_si128(_mm_and_si128(v, bytesFromTo(4, 8)), 1)),
                         _mm_or_si128(_mm_or_si128(_mm_srli_si128(_mm_and_si128(v, bytesFromTo(8, 12)), 2),
                                                   _mm_srli_si128(_mm_and_si128(v, bytesFromTo(12, 16)), 3)),
                                      _mm_and_si128(tail_, bytesFromTo(12, 16))));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), out);
      } else {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), pixels);
      }
    } else {
      const __m128i high = _mm_set1_epi32(static_cast<int32_t>(0xFFFF0000u));
      __m128i first =
          _mm_or_si128(_mm_and_si128(first_, touched == 1 ? high : _mm_setzero_si128()), samples[0]);
      __m128i second = second_;
      if (touched == 3) {
        first = _mm_or_si128(first, _mm_slli_epi32(samples[1], 16));
        second = _mm_or_si128(_mm_and_si128(second, high), samples[2]);
      }
      constexpr int kPairs = _MM_SHUFFLE(3, 1, 2, 0);
      const __m128i low = _mm_shuffle_epi32(_mm_unpacklo_epi64(first, second), kPairs);
      const __m128i highPixels = _mm_shuffle_epi32(_mm_unpackhi_epi64(first, second), kPairs);
      if constexpr (kChannels == 2) {
        _mm_storeu_si128(
            reinterpret_cast<__m128i*>(p),
            _mm_unpacklo_epi64(_mm_shuffle_epi32(low, kPairs), _mm_shuffle_epi32(highPixels, kPairs)));
      } else if constexpr (kChannels == 3) {
        // The first store's last four bytes are the third pixel's, which the
        // second store writes.
        const __m128i a = _mm_or_si128(_mm_and_si128(low, bytesFromTo(0, 6)),
                                       _mm_srli_si128(_mm_and_si128(low, bytesFromTo(8, 14)), 2));
        const __m128i b =
            _mm_or_si128(_mm_or_si128(_mm_and_si128(highPixels, bytesFromTo(0, 6)),
                                      _mm_srli_si128(_mm_and_si128(highPixels, bytesFromTo(8, 14)), 2)),
                         _mm_and_si128(tail_, bytesFromTo(12, 16)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), a);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 12), b);
      } else {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), low);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 16), highPixels);
      }
    }
  }

 private:
  // 8-bit: the pixels, one per 32-bit lane. 16-bit: channels 0 and 1, and
  // 2 and 3, of each pixel. tail_: the load that reached the next pixel.
  __m128i first_;
  __m128i second_;
  __m128i tail_;
};

// The rules of luma_scale.h for a whole register of pixels, with the
// depth's shifts and constants worked out once.
template <typename V>
struct Scale {
  using Int = typename V::I;
  using Shift = typename V::Shift;
  int depth;
  Shift toShift;  // up to the module's scale, or down with rounding
  Int toHalf;
  Shift rgbShift;
  Int rgbHalf;
  Shift deltaShift;  // the change up to the sample's depth, or down with rounding
  Int deltaHalf;
  Int maximum;

  explicit Scale(int d) : depth(d) {
    const int down = depth > kModuleDepth ? depth - kModuleDepth : 0;
    toShift = V::shiftCount(depth > kModuleDepth ? down : kModuleDepth - depth);
    toHalf = V::broadcast(down > 0 ? 1 << (down - 1) : 0);
    const int rgb = kLumaWeightBits + depth - kModuleDepth;
    rgbShift = V::shiftCount(rgb);
    rgbHalf = V::broadcast(1 << (rgb - 1));
    deltaShift = V::shiftCount(depth >= kModuleDepth ? depth - kModuleDepth : kModuleDepth - depth);
    deltaHalf = V::broadcast(depth < kModuleDepth ? 1 << (kModuleDepth - depth - 1) : 0);
    maximum = V::broadcast((1 << depth) - 1);
  }

  Int saturate(Int v) const { return V::min(v, V::broadcast(INT16_MAX)); }

  template <bool kRgb>
  Int moduleLuma(const Int* channel) const {
    if constexpr (kRgb) {
      // Below 2^31 even for 16-bit samples; with the half added it may pass
      // it, so the shift is a logical one.
      const Int weighted = V::add(V::add(V::mulLow(channel[0], V::broadcast(kLumaWeightRed)),
                                         V::mulLow(channel[1], V::broadcast(kLumaWeightGreen))),
                                  V::mulLow(channel[2], V::broadcast(kLumaWeightBlue)));
      return saturate(V::shiftRight(V::add(weighted, rgbHalf), rgbShift));
    }
    if (depth <= kModuleDepth) return saturate(V::shiftLeft(channel[0], toShift));
    return saturate(V::shiftRight(V::add(channel[0], toHalf), toShift));
  }

  Int change(Int delta) const {
    if (depth >= kModuleDepth) return V::shiftLeft(delta, deltaShift);
    // Half away from zero: the magnitude rounded, the sign put back.
    const Int sign = V::signMask(delta);
    const Int magnitude = V::sub(V::bitXor(delta, sign), sign);
    const Int rounded = V::shiftRight(V::add(magnitude, deltaHalf), deltaShift);
    return V::sub(V::bitXor(rounded, sign), sign);
  }
};

template <typename V, bool kWide, int kChannels, bool kRgb>
struct RowKernel {
  using Int = typename V::I;
  using G = Group<kWide, kChannels>;
  static constexpr int kPixels = kGroupPixels * V::kQuads;
  static constexpr int kStep = kChannels * (kWide ? 2 : 1);
  static constexpr int kTouched = kRgb ? 3 : 1;

  // Whether a block starting at column x stays inside the row, with what
  // its loads reach beyond it.
  static bool fits(int32_t x, int32_t width, int recordReach) {
    const int64_t lastGroup = int64_t{x} + kPixels - kGroupPixels;
    return int64_t{x} + kPixels <= width && lastGroup * kStep + G::kReach <= int64_t{width} * kStep &&
           int64_t{x} * kRecordBytes + recordReach <= int64_t{width} * kRecordBytes;
  }

  // The column where a row's blocks end and the plain loops take over: every
  // block before it fits, and none from it on.
  static int32_t blocksEnd(int32_t width, int recordReach) {
    int32_t x = 0;
    while (fits(x, width, recordReach)) x += kPixels;
    return x;
  }

  static void loadChannels(const uint8_t* p, G* groups, Int* channel) {
    for (int g = 0; g < V::kQuads; ++g) groups[g].load(p + g * kGroupPixels * kStep);
    for (int c = 0; c < kTouched; ++c) {
      __m128i parts[V::kQuads];
      for (int g = 0; g < V::kQuads; ++g) parts[g] = groups[g].channel[c];
      channel[c] = V::fromQuads(parts);
    }
  }

  static void toModule(const LumaRows& rows) {
    const Scale<V> scale(rows.depth);
    const int32_t blocks = blocksEnd(rows.width, V::kLumaRewriteReach);
    for (int32_t y = 0; y < rows.rows; ++y) {
      const LumaRows row = rows.band(y, 1);
      for (int32_t x = 0; x < blocks; x += kPixels) {
        G groups[V::kQuads];
        Int channel[3];
        loadChannels(row.samples + x * kStep, groups, channel);
        V::rewriteLuma(row.records + x, scale.template moduleLuma<kRgb>(channel));
      }
      if (blocks < row.width) plainToModule(row, blocks);
    }
  }

  static uint64_t fromModule(const LumaRows& rows) {
    const Scale<V> scale(rows.depth);
    const Int zero = V::broadcast(0);
    const int32_t blocks = blocksEnd(rows.width, V::kLumaLoadReach);
    uint64_t changed = 0;
    for (int32_t y = 0; y < rows.rows; ++y) {
      const LumaRows row = rows.band(y, 1);
      for (int32_t x = 0; x < blocks; x += kPixels) {
        G groups[V::kQuads];
        Int channel[3];
        uint8_t* p = row.samples + x * kStep;
        loadChannels(p, groups, channel);
        const Int delta = V::sub(V::loadLumas(row.records + x), scale.template moduleLuma<kRgb>(channel));
        const Int unmoved = V::equal(delta, zero);
        const Int change = scale.change(delta);
        Int after[3];
        Int same = V::broadcast(-1);
        for (int c = 0; c < kTouched; ++c) {
          const Int moved = V::max(V::min(V::add(channel[c], change), scale.maximum), zero);
          after[c] = V::select(unmoved, channel[c], moved);
          same = V::bitAnd(same, V::equal(after[c], channel[c]));
        }
        // Stored whether or not anything changed: which blocks change is
        // as random as the picture, and a branch on it costs more than the
        // store.
        changed += kPixels - __builtin_popcount(static_cast<unsigned>(V::signBits(same)));
        __m128i afterParts[3][V::kQuads];
        for (int c = 0; c < kTouched; ++c) V::toQuads(after[c], afterParts[c]);
        for (int g = 0; g < V::kQuads; ++g) {
          __m128i samples[3];
          for (int c = 0; c < kTouched; ++c) samples[c] = afterParts[c][g];
          groups[g].store(p + g * kGroupPixels * kStep, samples, kTouched);
        }
      }
      if (blocks < row.width) changed += plainFromModule(row, blocks);
    }
    return changed;
  }
};

// One instantiation per layout, picked at the call.
template <typename V>
struct VectorKernels {
  // run(kernel) with the RowKernel of the rows' layout; plain() where none has it.
  template <bool kWide, bool kRgb, typename Run, typename Plain>
  static auto withChannels(const LumaRows& rows, Run run, Plain plain) {
    switch (rows.channels) {
      case 1:
        if constexpr (!kRgb) return run(RowKernel<V, kWide, 1, false>{});
        break;
      case 2:
        if constexpr (!kRgb) return run(RowKernel<V, kWide, 2, false>{});
        break;
      case 3:
        return run(RowKernel<V, kWide, 3, kRgb>{});
      case 4:
        return run(RowKernel<V, kWide, 4, kRgb>{});
    }
    return plain();
  }
  template <typename Run, typename Plain>
  static auto withLayout(const LumaRows& rows, Run run, Plain plain) {
    if (rows.shift != 0) return plain();
    if (rows.depth > 8)
      return rows.rgb ? withChannels<true, true>(rows, run, plain)
                      : withChannels<true, false>(rows, run, plain);
    return rows.rgb ? withChannels<false, true>(rows, run, plain)
                    : withChannels<false, false>(rows, run, plain);
  }
  static void toModule(const LumaRows& rows) {
    withLayout(
        rows, [&](auto kernel) { decltype(kernel)::toModule(rows); }, [&] { plainToModule(rows, 0); });
  }
  static uint64_t fromModule(const LumaRows& rows) {
    return withLayout(
        rows, [&](auto kernel) { return decltype(kernel)::fromModule(rows); },
        [&] { return plainFromModule(rows, 0); });
  }
};

}  // namespace
}  // namespace korvex::picture
