// The demo's sample picture, made in code so that the tool carries it: fine
// detail, soft edges, gradients, hairlines and text-like strokes, softened
// as a camera would, with faint noise the threshold leaves alone.
#pragma once

#include "tool/png_image.h"

namespace korvex::scene {

constexpr int32_t kDemoWidth = 320;
constexpr int32_t kDemoHeight = 240;

// An 8-bit R'G'B' picture, the same on every run.
tool::PngImage demoScene();

}  // namespace korvex::scene
