#include "picture/luma_transfer.h"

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

  const SampleGrid& grid;
  ModuleScale scale;
  size_t step;  // bytes from one pixel to the next

  explicit Pixels(const SampleGrid& g) : grid(g), scale(g.depth), step(g.channels * kBytes) {}
  uint8_t* row(int32_t y) const { return grid.data + static_cast<size_t>(y) * grid.rowBytes; }
  int16_t moduleLuma(const uint8_t* p) const {
    if constexpr (kRgb)
      return scale.rgbToModule(load<kWide>(p), load<kWide>(p + kBytes), load<kWide>(p + 2 * kBytes));
    return scale.toModule(load<kWide>(p));
  }
  // Returns whether any sample of the pixel changed.
  bool apply(uint8_t* p, int32_t delta) const {
    bool changed = false;
    for (int c = 0; c < (kRgb ? 3 : 1); ++c) {
      uint8_t* sample = p + c * kBytes;
      const uint32_t before = load<kWide>(sample);
      const uint32_t after = scale.applyDelta(before, delta);
      if (after == before) continue;
      store<kWide>(sample, after);
      changed = true;
    }
    return changed;
  }
};

template <bool kWide, bool kRgb>
void toModule(const SampleGrid& grid, hostlib::FrameBuffer& frame) {
  const Pixels<kWide, kRgb> pixels(grid);
  for (int32_t y = 0; y < grid.height; ++y) {
    PixelRecord* out = frame.row(y);
    const uint8_t* p = pixels.row(y);
    for (int32_t x = 0; x < grid.width; ++x, p += pixels.step) out[x].luma = pixels.moduleLuma(p);
  }
}

template <bool kWide, bool kRgb>
uint64_t fromModule(const SampleGrid& grid, const hostlib::FrameBuffer& frame) {
  const Pixels<kWide, kRgb> pixels(grid);
  uint64_t changed = 0;
  for (int32_t y = 0; y < grid.height; ++y) {
    const PixelRecord* sharpened = frame.row(y);
    uint8_t* p = pixels.row(y);
    for (int32_t x = 0; x < grid.width; ++x, p += pixels.step) {
      const int32_t delta = sharpened[x].luma - pixels.moduleLuma(p);
      if (delta != 0) changed += pixels.apply(p, delta);
    }
  }
  return changed;
}

}  // namespace

void lumaToModule(const SampleGrid& grid, hostlib::FrameBuffer& frame, hostlib::ThreadPool*) {
  const bool rgb = grid.source == LumaSource::kRgb;
  if (grid.depth > 8)
    rgb ? toModule<true, true>(grid, frame) : toModule<true, false>(grid, frame);
  else
    rgb ? toModule<false, true>(grid, frame) : toModule<false, false>(grid, frame);
}

uint64_t lumaFromModule(const SampleGrid& grid, const hostlib::FrameBuffer& frame, hostlib::ThreadPool*) {
  const bool rgb = grid.source == LumaSource::kRgb;
  if (grid.depth > 8) return rgb ? fromModule<true, true>(grid, frame) : fromModule<true, false>(grid, frame);
  return rgb ? fromModule<false, true>(grid, frame) : fromModule<false, false>(grid, frame);
}

}  // namespace korvex::picture
