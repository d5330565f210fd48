// frei0r hosts hand every parameter over as a double in [0, 1]; the module's
// sliders take integers between their own bounds. A position is laid from 0
// over a slider's maximum, so that a value is its position times the maximum:
// an editor's scale factor alone shows the module's values, and a preview's
// scaling of the position scales the value in proportion.
#pragma once

#include <cstdint>
#include <string>

#include "runner/filter_host.h"

namespace korvex::frei0r {

// position × maximum, rounded to the nearest integer with halves away from
// zero, then clamped to the slider's bounds; the position is clamped to
// [0, 1] first.
int32_t settingAt(double position, const runner::Slider& slider);

// setting / maximum, in [0, 1]: the position that gives the setting back
// through settingAt, for every setting of a slider whose bounds are not
// negative.
double positionOf(int32_t setting, const runner::Slider& slider);

// The position a host's value leaves a parameter at: clamped to [0, 1]; a
// NaN carries no value and keeps the position held.
double acceptedPosition(double requested, double held);

// The shortest decimal that reads back as the same position ("0.12"), so that
// a filter line written from it sets exactly what the host was given.
std::string positionText(double position);

}  // namespace korvex::frei0r
