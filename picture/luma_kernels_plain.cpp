// The reference loops: one pixel at a time, the rules of luma_scale.h as
// they are written.
#include "picture/luma_kernels.h"
#include "picture/luma_scale.h"

namespace korvex::picture {
namespace {

template <bool kWide>
uint32_t load(const uint8_t* p) {
  if constexpr (kWide) return static_cast<uint32_t>(p[0] | p[1] << 8);
  return p[0];
}

template <bool kWide>
void store(uint8_t* p, uint32_t value) {
  p[0] = static_cast<uint8_t>(value);
  if constexpr (kWide) p[1] = static_cast<uint8_t>(value >> 8);
}

// One layout of samples: 8- or 16-bit words, luma alone or from R'G'B'.
template <bool kWide, bool kRgb>
struct Pixels {
  static constexpr size_t kBytes = kWide ? 2 : 1;

  ModuleScale scale;
  size_t step;  // bytes from one pixel to the next
  int shift;    // bits below the sample in its word, kept as they are
  uint32_t lowBits;
  size_t redAt;   // bytes from a pixel to its red sample
  size_t blueAt;  // and to its blue one

  explicit Pixels(const LumaRows& rows)
      : scale(rows.depth),
        step(rows.channels * kBytes),
        shift(rows.shift),
        lowBits((uint32_t{1} << rows.shift) - 1),
        redAt(rows.bgr ? 2 * kBytes : 0),
        blueAt(rows.bgr ? 0 : 2 * kBytes) {}
  uint32_t sample(const uint8_t* p) const { return load<kWide>(p) >> shift; }
  void setSample(uint8_t* p, uint32_t value) const {
    store<kWide>(p, value << shift | (load<kWide>(p) & lowBits));
  }
  int16_t moduleLuma(const uint8_t* p) const {
    if constexpr (kRgb) return scale.rgbToModule(sample(p + redAt), sample(p + kBytes), sample(p + blueAt));
    return scale.toModule(sample(p));
  }
  // Returns whether any sample of the pixel changed.
  bool apply(uint8_t* p, int32_t delta) const {
    bool changed = false;
    for (int c = 0; c < (kRgb ? 3 : 1); ++c) {
      uint8_t* at = p + c * kBytes;
      const uint32_t before = sample(at);
      const uint32_t after = scale.applyDelta(before, delta);
      if (after == before) continue;
      setSample(at, after);
      changed = true;
    }
    return changed;
  }
};

template <bool kWide, bool kRgb>
void toModule(const LumaRows& rows, int32_t firstColumn) {
  const Pixels<kWide, kRgb> pixels(rows);
  for (int32_t y = 0; y < rows.rows; ++y) {
    const LumaRows row = rows.band(y, 1);
    PixelRecord* out = row.records;
    const uint8_t* p = row.samples + firstColumn * pixels.step;
    for (int32_t x = firstColumn; x < rows.width; ++x, p += pixels.step) out[x].luma = pixels.moduleLuma(p);
  }
}

template <bool kWide, bool kRgb>
uint64_t fromModule(const LumaRows& rows, int32_t firstColumn) {
  const Pixels<kWide, kRgb> pixels(rows);
  uint64_t changed = 0;
  for (int32_t y = 0; y < rows.rows; ++y) {
    const LumaRows row = rows.band(y, 1);
    const PixelRecord* sharpened = row.records;
    uint8_t* p = row.samples + firstColumn * pixels.step;
    for (int32_t x = firstColumn; x < rows.width; ++x, p += pixels.step) {
      const int32_t delta = sharpened[x].luma - pixels.moduleLuma(p);
      if (delta != 0) changed += pixels.apply(p, delta);
    }
  }
  return changed;
}

void plainToModuleRows(const LumaRows& rows) { plainToModule(rows, 0); }
uint64_t plainFromModuleRows(const LumaRows& rows) { return plainFromModule(rows, 0); }

}  // namespace

void plainToModule(const LumaRows& rows, int32_t firstColumn) {
  if (rows.wide())
    rows.rgb ? toModule<true, true>(rows, firstColumn) : toModule<true, false>(rows, firstColumn);
  else
    rows.rgb ? toModule<false, true>(rows, firstColumn) : toModule<false, false>(rows, firstColumn);
}

uint64_t plainFromModule(const LumaRows& rows, int32_t firstColumn) {
  if (rows.wide())
    return rows.rgb ? fromModule<true, true>(rows, firstColumn) : fromModule<true, false>(rows, firstColumn);
  return rows.rgb ? fromModule<false, true>(rows, firstColumn) : fromModule<false, false>(rows, firstColumn);
}

const LumaKernels& plainLumaKernels() {
  static const LumaKernels kernels{"scalar", plainToModuleRows, plainFromModuleRows};
  return kernels;
}

}  // namespace korvex::picture
