// The page's conversions between a picture's samples and the module's luma,
// compiled to WebAssembly: the WebAssembly row loops against the plain ones,
// in every layout, at every width from 1 to 70 and a few wide ones, on random
// samples (some beyond their depth) and random module output. Run by node;
// `node wasm_picture_test.js SEED` replays a failing seed.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "picture/luma_kernels.h"
#include "picture/luma_transfer.h"
#include "runner/frame_buffer.h"
#include "tests/picture_layouts.h"

namespace korvex::picture {
namespace {

constexpr int32_t kWidestNarrow = 70;
constexpr int32_t kWideWidths[] = {333, 1920};

// Random samples, one in ten anywhere in its word; the row padding random too.
std::vector<uint8_t> randomSamples(const SampleGrid& grid, std::mt19937_64& random) {
  const int bytes = grid.depth > 8 ? 2 : 1;
  std::vector<uint8_t> samples(grid.rowBytes * grid.height);
  std::uniform_int_distribution<int32_t> wild(0, bytes == 2 ? 65535 : 255), tame(0, (1 << grid.depth) - 1),
      pick(0, 9);
  for (size_t i = 0; i + bytes <= samples.size(); i += bytes) {
    const int32_t value = pick(random) == 0 ? wild(random) : tame(random);
    samples[i] = static_cast<uint8_t>(value);
    if (bytes == 2) samples[i + 1] = static_cast<uint8_t>(value >> 8);
  }
  return samples;
}

// The first differing byte, or -1.
long firstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return static_cast<long>(i);
  return -1;
}

std::vector<int16_t> lumaOf(const runner::FrameBuffer& frame, int32_t width, int32_t height) {
  std::vector<int16_t> luma;
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) luma.push_back(frame.pixels()[y * frame.pitch() + x].luma);
  return luma;
}

// One picture both ways on the plain loops and on `tested`; returns an empty
// string or what differs.
std::string compare(const Layout& layout, int32_t width, int32_t height, const LumaKernels& tested,
                    std::mt19937_64& random) {
  SampleGrid grid;
  grid.width = width;
  grid.height = height;
  grid.channels = layout.channels;
  grid.depth = layout.depth;
  grid.source = layout.source;
  grid.rowBytes = static_cast<size_t>(width) * layout.channels * (layout.depth > 8 ? 2 : 1) + random() % 5;
  const std::vector<uint8_t> samples = randomSamples(grid, random);

  runner::FrameBuffer plainFrame(runner::FrameLayout{width, height}),
      testedFrame(runner::FrameLayout{width, height});
  std::vector<uint8_t> plain = samples, vector = samples;
  grid.data = plain.data();
  lumaToModule(grid, plainFrame, nullptr, plainLumaKernels());
  grid.data = vector.data();
  lumaToModule(grid, testedFrame, nullptr, tested);
  const std::vector<int16_t> expected = lumaOf(plainFrame, width, height);
  const std::vector<int16_t> actual = lumaOf(testedFrame, width, height);
  for (size_t i = 0; i < expected.size(); ++i)
    if (expected[i] != actual[i])
      return "to the module: pixel (" + std::to_string(i % width) + ", " + std::to_string(i / width) +
             "): expected " + std::to_string(expected[i]) + ", actual " + std::to_string(actual[i]);

  // The module's output: near the luma, or anywhere.
  std::uniform_int_distribution<int32_t> kind(0, 9), near(-300, 300), any(INT16_MIN, INT16_MAX);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      PixelRecord& record = plainFrame.pixels()[y * plainFrame.pitch() + x];
      const int k = kind(random);
      if (k >= 3)
        record.luma =
            static_cast<int16_t>(k == 9 ? any(random) : std::clamp(record.luma + near(random), 0, 32767));
      testedFrame.pixels()[y * testedFrame.pitch() + x] = record;
    }
  grid.data = plain.data();
  const uint64_t plainChanged = lumaFromModule(grid, plainFrame, nullptr, plainLumaKernels());
  grid.data = vector.data();
  const uint64_t testedChanged = lumaFromModule(grid, testedFrame, nullptr, tested);
  if (plain != vector)
    return "from the module: sample byte " + std::to_string(firstDifference(plain, vector));
  if (plainChanged != testedChanged)
    return "from the module: " + std::to_string(testedChanged) + " pixels changed, not " +
           std::to_string(plainChanged);
  return "";
}

}  // namespace
}  // namespace korvex::picture

int main(int argc, char** argv) {
  using namespace korvex::picture;
  const uint64_t seed = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : std::random_device{}();
  std::mt19937_64 random(seed);
  const LumaKernels* tested = wasm128LumaKernels();
  if (tested == nullptr || &chosenLumaKernels() != tested) {
    std::printf("FAIL: the page does not take the WebAssembly loops\n");
    return 1;
  }
  std::vector<int32_t> widths;
  for (int32_t w = 1; w <= kWidestNarrow; ++w) widths.push_back(w);
  widths.insert(widths.end(), std::begin(kWideWidths), std::end(kWideWidths));
  int failures = 0;
  for (const Layout& layout : everyLayout())
    for (int32_t width : widths) {
      const int32_t height = width > kWidestNarrow ? 3 : 1 + static_cast<int32_t>(random() % 4);
      const std::string problem = compare(layout, width, height, *tested, random);
      if (problem.empty()) continue;
      if (++failures <= 10)
        std::printf("FAIL (seed %llu): %s: %s\n", static_cast<unsigned long long>(seed),
                    describe(layout, width, height).c_str(), problem.c_str());
    }
  std::printf("%s: the WebAssembly conversions against the plain ones, seed %llu\n",
              failures == 0 ? "passed" : "FAILED", static_cast<unsigned long long>(seed));
  return failures == 0 ? 0 : 1;
}
