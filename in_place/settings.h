// The three settings as every native host takes them: in the module's units
// (amount in percent, range in pixels, threshold on the 12-bit luma scale),
// within the sliders' bounds of host/sliders.h.
#pragma once

#include <array>
#include <cstdint>

#include "host/sliders.h"

namespace korvex::in_place {

// Indexed by SliderIndex.
using Settings = std::array<int32_t, kSliderCount>;

Settings defaultSettings();

// A host's value for a slider: rounded to the nearest integer, halves away
// from zero, and clamped to the slider's bounds. A NaN carries no value and
// gives `held` back.
int32_t boundedSetting(int slider, double value, int32_t held);

}  // namespace korvex::in_place
