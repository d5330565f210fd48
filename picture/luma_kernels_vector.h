// The vector row loops, written once over the vocabularies' integer
// operations (engine/simd_*.h) for the SSE2, AVX2 and NEON files. A block is
// one group of four pixels per 128-bit lane: the groups' channels are pulled
// apart with 128-bit moves, and the arithmetic runs on 32-bit lanes across
// the whole register. Everything here has internal linkage, so no file's
// code can stand in for another's.
//
// What a vocabulary V provides for these loops, beside its engine
// operations (engine/kernels_impl.h):
//   I, kQuads              a register of 32-bit lanes, 4 * kQuads of them
//   Quads                  the 128-bit vocabulary of one group (below)
//   fromQuads, toQuads     a register from and into its groups' registers
//   broadcast, add, sub, bitAnd, bitXor, equal, select, min, max, mulLow
//                          32-bit lane arithmetic (signed min and max)
//   Shift, shiftCount, shiftLeft, shiftRight, signMask
//                          shifts by a count fixed per picture; shiftRight
//                          shifts zeros in, signMask copies the sign
//   signBits               one bit per lane, its sign
//   loadLumas, kLumaLoadReach, rewriteLuma, kLumaRewriteReach
//                          the luma words of 4 * kQuads records, and how many
//                          bytes the load reads and the store writes
// and Quads, on 128-bit registers Quads::I:
//   zeroBits, loadLow32, loadLow64, loadBits, storeLow32, storeLow64, storeBits
//   bitAnd, bitOr, bitXor, sub (32-bit), broadcast (32-bit), broadcastWord
//   interleaveLow8, interleaveLow16, interleaveLow32, interleaveLow64,
//   interleaveHigh32, interleaveHigh64: SSE2's unpack, lane by lane
//   bytesUp<n>, bytesDown<n>: the register moved n bytes, zeros in
//   shiftLeftBy<n>, shiftRightBy<n>: each 32-bit lane, zeros in
//   middleLanesSwapped: 32-bit lanes 0, 2, 1, 3
//   packWords: signed 32-bit lanes to saturated 16-bit words, a's then b's
//   packBytes: signed 16-bit words to unsigned saturated bytes, a's then b's
#pragma once

#include <cstring>

#include "picture/luma_kernels.h"
#include "picture/luma_scale.h"

namespace korvex::picture {
namespace {

constexpr int kGroupPixels = 4;
constexpr int kRecordBytes = sizeof(PixelRecord);
static_assert(kRecordBytes == 6, "records are read six bytes apart");

// A mask of bytes first to end - 1; constant where the arguments are.
template <typename Q>
typename Q::I bytesFromTo(int first, int end) {
  uint8_t mask[16] = {};
  for (int i = first; i < end; ++i) mask[i] = 0xFF;
  return Q::loadBits(mask);
}

// Four pixels' samples with channels 0 to 2 in 32-bit lanes, and what a
// store needs to put the untouched samples back as they were.
template <typename Q, bool kWide, int kChannels>
struct Group {
  using R = typename Q::I;
  static constexpr int kBytes = kGroupPixels * kChannels * (kWide ? 2 : 1);
  // How far from the group's start a load reads and a store writes: three
  // channels reach into the next pixel, whose bytes go back unchanged.
  static constexpr int kReach = kChannels == 3 ? (kWide ? 28 : 16) : kBytes;

  R channel[3];

  void load(const uint8_t* p) {
    const R zero = Q::zeroBits();
    if constexpr (kChannels == 1) {
      if constexpr (kWide) {
        channel[0] = Q::interleaveLow16(Q::loadLow64(p), zero);
      } else {
        channel[0] = Q::interleaveLow16(Q::interleaveLow8(Q::loadLow32(p), zero), zero);
      }
    } else if constexpr (!kWide) {
      // One pixel per 32-bit lane, its channels in bytes 0 to 3.
      R pixels;
      if constexpr (kChannels == 2) {
        pixels = Q::interleaveLow16(Q::loadLow64(p), zero);
      } else if constexpr (kChannels == 3) {
        const R v = Q::loadBits(p);
        pixels = Q::bitOr(Q::bitOr(Q::bitAnd(v, bytesFromTo<Q>(0, 4)),
                                   Q::bitAnd(Q::template bytesUp<1>(v), bytesFromTo<Q>(4, 8))),
                          Q::bitOr(Q::bitAnd(Q::template bytesUp<2>(v), bytesFromTo<Q>(8, 12)),
                                   Q::bitAnd(Q::template bytesUp<3>(v), bytesFromTo<Q>(12, 16))));
        tail_ = v;
      } else {
        pixels = Q::loadBits(p);
      }
      first_ = pixels;
      const R byte = Q::broadcast(0xFF);
      channel[0] = Q::bitAnd(pixels, byte);
      channel[1] = Q::bitAnd(Q::template shiftRightBy<8>(pixels), byte);
      channel[2] = Q::bitAnd(Q::template shiftRightBy<16>(pixels), byte);
    } else {
      // Two pixels per register, one per 64-bit lane, channels in words 0 to 3.
      R low, high;
      if constexpr (kChannels == 2) {
        const R v = Q::loadBits(p);
        low = Q::interleaveLow32(v, zero);
        high = Q::interleaveHigh32(v, zero);
      } else if constexpr (kChannels == 3) {
        const R a = Q::loadBits(p);
        const R b = Q::loadBits(p + 12);
        low = Q::bitOr(Q::bitAnd(a, bytesFromTo<Q>(0, 8)),
                       Q::bitAnd(Q::template bytesUp<2>(a), bytesFromTo<Q>(8, 16)));
        high = Q::bitOr(Q::bitAnd(b, bytesFromTo<Q>(0, 8)),
                        Q::bitAnd(Q::template bytesUp<2>(b), bytesFromTo<Q>(8, 16)));
        tail_ = b;
      } else {
        low = Q::loadBits(p);
        high = Q::loadBits(p + 16);
      }
      const R a = Q::middleLanesSwapped(low);
      const R b = Q::middleLanesSwapped(high);
      const R first = Q::interleaveLow64(a, b);    // channels 0 and 1 of each pixel
      const R second = Q::interleaveHigh64(a, b);  // channels 2 and 3
      first_ = first;
      second_ = second;
      const R word = Q::broadcast(0xFFFF);
      channel[0] = Q::bitAnd(first, word);
      channel[1] = Q::template shiftRightBy<16>(first);
      channel[2] = Q::bitAnd(second, word);
    }
  }

  // Writes channel 0, or channels 0 to 2, from `samples`; every other byte
  // goes back as it was loaded.
  void store(uint8_t* p, const R* samples, int touched) const {
    if constexpr (kChannels == 1) {
      if constexpr (kWide) {
        Q::storeLow64(p, unsignedWords(samples[0]));
      } else {
        const R words = Q::packWords(samples[0], samples[0]);
        Q::storeLow32(p, Q::packBytes(words, words));
      }
    } else if constexpr (!kWide) {
      R pixels = Q::bitOr(Q::bitAnd(first_, Q::broadcast(touched == 1 ? ~0xFF : ~0xFFFFFF)), samples[0]);
      if (touched == 3)
        pixels = Q::bitOr(pixels, Q::bitOr(Q::template shiftLeftBy<8>(samples[1]),
                                           Q::template shiftLeftBy<16>(samples[2])));
      if constexpr (kChannels == 2) {
        Q::storeLow64(p, unsignedWords(pixels));
      } else if constexpr (kChannels == 3) {
        const R v = Q::bitAnd(pixels, Q::broadcast(0xFFFFFF));
        const R out =
            Q::bitOr(Q::bitOr(Q::bitAnd(v, bytesFromTo<Q>(0, 4)),
                              Q::template bytesDown<1>(Q::bitAnd(v, bytesFromTo<Q>(4, 8)))),
                     Q::bitOr(Q::bitOr(Q::template bytesDown<2>(Q::bitAnd(v, bytesFromTo<Q>(8, 12))),
                                       Q::template bytesDown<3>(Q::bitAnd(v, bytesFromTo<Q>(12, 16)))),
                              Q::bitAnd(tail_, bytesFromTo<Q>(12, 16))));
        Q::storeBits(p, out);
      } else {
        Q::storeBits(p, pixels);
      }
    } else {
      const R high = Q::broadcast(static_cast<int32_t>(0xFFFF0000u));
      R first = Q::bitOr(Q::bitAnd(first_, touched == 1 ? high : Q::zeroBits()), samples[0]);
      R second = second_;
      if (touched == 3) {
        first = Q::bitOr(first, Q::template shiftLeftBy<16>(samples[1]));
        second = Q::bitOr(Q::bitAnd(second, high), samples[2]);
      }
      const R low = Q::middleLanesSwapped(Q::interleaveLow64(first, second));
      const R highPixels = Q::middleLanesSwapped(Q::interleaveHigh64(first, second));
      if constexpr (kChannels == 2) {
        Q::storeBits(p, Q::interleaveLow64(Q::middleLanesSwapped(low), Q::middleLanesSwapped(highPixels)));
      } else if constexpr (kChannels == 3) {
        // The first store's last four bytes are the third pixel's, which the
        // second store writes.
        const R a = Q::bitOr(Q::bitAnd(low, bytesFromTo<Q>(0, 6)),
                             Q::template bytesDown<2>(Q::bitAnd(low, bytesFromTo<Q>(8, 14))));
        const R b = Q::bitOr(Q::bitOr(Q::bitAnd(highPixels, bytesFromTo<Q>(0, 6)),
                                      Q::template bytesDown<2>(Q::bitAnd(highPixels, bytesFromTo<Q>(8, 14)))),
                             Q::bitAnd(tail_, bytesFromTo<Q>(12, 16)));
        Q::storeBits(p, a);
        Q::storeBits(p + 12, b);
      } else {
        Q::storeBits(p, low);
        Q::storeBits(p + 16, highPixels);
      }
    }
  }

 private:
  // Lanes of 0 to 65535 as 16-bit words: signed packing, shifted into its
  // range and back.
  static R unsignedWords(R v) {
    const R bias = Q::broadcast(0x8000);
    const R packed = Q::packWords(Q::sub(v, bias), Q::sub(v, bias));
    return Q::bitXor(packed, Q::broadcastWord(-0x8000));
  }

  // 8-bit: the pixels, one per 32-bit lane. 16-bit: channels 0 and 1, and
  // 2 and 3, of each pixel. tail_: the load that reached the next pixel.
  R first_;
  R second_;
  R tail_;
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
  Int firstWeight;  // of channel 0: red's weight, or blue's in B'G'R' order
  Int thirdWeight;  // of channel 2

  Scale(int d, bool bgr) : depth(d) {
    const int down = depth > kModuleDepth ? depth - kModuleDepth : 0;
    toShift = V::shiftCount(depth > kModuleDepth ? down : kModuleDepth - depth);
    toHalf = V::broadcast(down > 0 ? 1 << (down - 1) : 0);
    const int rgb = kLumaWeightBits + depth - kModuleDepth;
    rgbShift = V::shiftCount(rgb);
    rgbHalf = V::broadcast(1 << (rgb - 1));
    deltaShift = V::shiftCount(depth >= kModuleDepth ? depth - kModuleDepth : kModuleDepth - depth);
    deltaHalf = V::broadcast(depth < kModuleDepth ? 1 << (kModuleDepth - depth - 1) : 0);
    maximum = V::broadcast((1 << depth) - 1);
    firstWeight = V::broadcast(bgr ? kLumaWeightBlue : kLumaWeightRed);
    thirdWeight = V::broadcast(bgr ? kLumaWeightRed : kLumaWeightBlue);
  }

  Int saturate(Int v) const { return V::min(v, V::broadcast(INT16_MAX)); }

  template <bool kRgb>
  Int moduleLuma(const Int* channel) const {
    if constexpr (kRgb) {
      // Below 2^31 even for 16-bit samples; with the half added it may pass
      // it, so the shift is a logical one.
      const Int weighted = V::add(V::add(V::mulLow(channel[0], firstWeight),
                                         V::mulLow(channel[1], V::broadcast(kLumaWeightGreen))),
                                  V::mulLow(channel[2], thirdWeight));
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
  using Q = typename V::Quads;
  using G = Group<Q, kWide, kChannels>;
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
      typename Q::I parts[V::kQuads];
      for (int g = 0; g < V::kQuads; ++g) parts[g] = groups[g].channel[c];
      channel[c] = V::fromQuads(parts);
    }
  }

  static void toModule(const LumaRows& rows) {
    const Scale<V> scale(rows.depth, rows.bgr);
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
    const Scale<V> scale(rows.depth, rows.bgr);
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
        typename Q::I afterParts[3][V::kQuads];
        for (int c = 0; c < kTouched; ++c) V::toQuads(after[c], afterParts[c]);
        for (int g = 0; g < V::kQuads; ++g) {
          typename Q::I samples[3];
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
