// The layouts of samples the conversions between a picture and the module's
// luma take, for the tests that compare their row loops on each.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "picture/luma_transfer.h"

namespace korvex::picture {

struct Layout {
  int channels;
  int depth;
  LumaSource source;
};

inline std::string describe(const Layout& layout, int32_t width, int32_t height) {
  return std::to_string(layout.channels) + " channel(s), depth " + std::to_string(layout.depth) +
         (layout.source == LumaSource::kRgb ? ", RGB" : layout.source == LumaSource::kBgr ? ", BGR" : ", channel 0") +
         ", " + std::to_string(width) + "x" +
         std::to_string(height);
}

// Every layout the conversions take.
inline std::vector<Layout> everyLayout() {
  std::vector<Layout> layouts;
  for (int channels = 1; channels <= 4; ++channels)
    for (int depth = 8; depth <= 16; ++depth) {
      layouts.push_back({channels, depth, LumaSource::kChannel0});
      if (channels >= 3) {
        layouts.push_back({channels, depth, LumaSource::kRgb});
        layouts.push_back({channels, depth, LumaSource::kBgr});
      }
    }
  return layouts;
}

}  // namespace korvex::picture
