// The demo's sample picture, made in code so that the tool carries it: fine
// detail, soft edges, gradients, hairlines and text-like strokes, softened
// as a camera would, with faint noise the threshold leaves alone.
#pragma once

#include <cstdint>
#include <vector>

namespace korvex::scene {

constexpr int32_t kDemoWidth = 320;
constexpr int32_t kDemoHeight = 240;

// An 8-bit R'G'B' picture, rows packed: each host that shows the scene
// takes it into a picture of its own.
struct RgbPicture {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> pixels;  // width x 3 bytes a row
};

// The same picture on every run.
RgbPicture demoScene();

}  // namespace korvex::scene
