// frei0r hosts hand every parameter over as a double in [0, 1]; the module's
// sliders take integers between their own bounds. A position is laid
// linearly over a slider's bounds, so that 0 and 1 give the bounds.
#pragma once

#include <cstdint>

#include "hostlib/filter_host.h"

namespace korvex::frei0r {

// minimum + position × (maximum − minimum), rounded to the nearest integer
// with halves away from zero; the position is clamped to [0, 1] first.
int32_t settingAt(double position, const hostlib::Slider& slider);

// Where a setting lies between the slider's bounds: the position that gives
// it back through settingAt.
double positionOf(int32_t setting, const hostlib::Slider& slider);

// The position a host's value leaves a parameter at: clamped to [0, 1]; a
// NaN carries no value and keeps the position held.
double acceptedPosition(double requested, double held);

}  // namespace korvex::frei0r
