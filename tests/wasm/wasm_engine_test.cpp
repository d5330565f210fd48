// The module as the tuning page runs it, compiled to WebAssembly, against the
// scalar reference: random frames of many sizes, the narrow and the low ones
// among them, many ranges, split into several worker calls, on every kernel
// set of the build. Run by node; `node wasm_engine_test.js SEED` replays a
// failing seed.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "engine/kernels.h"
#include "runner/filter_host.h"
#include "runner/frame_buffer.h"
#include "reference/reference_filter.h"

namespace korvex {
namespace {

struct Size {
  int32_t width;
  int32_t height;
};

// Below 2r + 1 in either direction for most ranges, at the window's edge,
// and wider than a tile of the vertical pass.
constexpr Size kSizes[] = {{1, 1},  {2, 9},   {9, 2},   {3, 3},    {13, 7},   {7, 41},   {41, 41},
                           {40, 3}, {64, 21}, {21, 64}, {100, 37}, {37, 100}, {333, 97}, {600, 45}};
constexpr int32_t kRanges[] = {1, 2, 3, 7, 10, 19, 20};
constexpr int32_t kWorkerCalls[] = {1, 2, 3, 8};
constexpr int16_t kOther = 0x5A5A;  // what the other two words hold; the module must leave them

struct Failure {
  int count = 0;
  uint64_t seed = 0;
  const char* kernels = "";

  void report(const std::string& what) {
    if (++count <= 10)
      std::printf("FAIL (seed %llu, %s kernels): %s\n", static_cast<unsigned long long>(seed), kernels,
                  what.c_str());
  }
};

std::string caseName(Size size, const reference::Settings& s, int calls, bool wide) {
  char text[160];
  std::snprintf(text, sizeof text, "%dx%d amount %d range %d threshold %d, %d worker calls, %s luma",
                size.width, size.height, s.amount, s.range, s.threshold, calls, wide ? "16-bit" : "12-bit");
  return text;
}

void checkFrame(runner::FilterHost& host, Size size, const reference::Settings& settings, int calls,
                bool wide, std::mt19937_64& random, Failure& failure) {
  reference::LumaImage input{size.width, size.height, {}};
  std::uniform_int_distribution<int32_t> luma(wide ? INT16_MIN : 0, wide ? INT16_MAX : 4095);
  for (int64_t i = 0; i < int64_t{size.width} * size.height; ++i)
    input.luma.push_back(static_cast<int16_t>(luma(random)));
  const reference::LumaImage expected = reference::sharpen(input, settings);

  // A pitch past the width: the module must keep to its own columns.
  runner::FrameBuffer frame(runner::FrameLayout{size.width, size.height, size.width + 3, 4});
  for (int32_t y = 0; y < size.height; ++y)
    for (int32_t x = 0; x < frame.pitch() && (y < size.height - 1 || x < size.width); ++x)
      frame.row(y)[x] = PixelRecord{x < size.width ? input.at(x, y) : kOther, {kOther, kOther}};

  host.setWorkerCalls(calls);
  host.settings()[kAmount] = settings.amount;
  host.settings()[kRange] = settings.range;
  host.settings()[kThreshold] = settings.threshold;
  host.updateSettings();
  if (host.processFrame(frame) != 1)
    return failure.report(caseName(size, settings, calls, wide) + ": ProcessFrame failed");

  for (int32_t y = 0; y < size.height; ++y)
    for (int32_t x = 0; x < frame.pitch() && (y < size.height - 1 || x < size.width); ++x) {
      const PixelRecord& pixel = frame.row(y)[x];
      const int16_t want = x < size.width ? expected.at(x, y) : kOther;
      if (pixel.luma != want || pixel.other[0] != kOther || pixel.other[1] != kOther) {
        char where[160];
        std::snprintf(where, sizeof where,
                      ": first difference at (%d, %d): expected %d, got %d (others %d %d)", x, y, want,
                      pixel.luma, pixel.other[0], pixel.other[1]);
        return failure.report(caseName(size, settings, calls, wide) + where);
      }
    }
}

}  // namespace
}  // namespace korvex

int main(int argc, char** argv) {
  using namespace korvex;
  Failure failure;
  failure.seed = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : std::random_device{}();
  std::mt19937_64 random(failure.seed);

  std::string error;
  auto host = runner::FilterHost::attach(&GetFilterTable, runner::HostOptions{}, error);
  if (!host) {
    std::printf("FAIL: the module does not bind: %s\n", error.c_str());
    return 1;
  }
  // The page's module must run the WebAssembly set, not the SSE2 mapping.
  if (std::string(widestSupportedKernels().name) != "wasm128")
    failure.report(std::string("the module would run the ") + widestSupportedKernels().name + " kernels");
  int cases = 0;
  const KernelSet* sets[kMaxKernelSets];
  const int setCount = supportedKernelSets(sets);
  for (int k = 0; k < setCount; ++k) {
    chooseKernels(sets[k]);
    failure.kernels = sets[k]->name;
    for (const Size size : kSizes)
      for (const int32_t range : kRanges) {
        std::uniform_int_distribution<int32_t> amount(1, 500), threshold(0, 40);
        const reference::Settings settings{amount(random), range, threshold(random)};
        for (const int calls : kWorkerCalls)
          for (const bool wide : {false, true}) {
            checkFrame(*host, size, settings, calls, wide, random, failure);
            ++cases;
          }
      }
    // The bounds of amount and threshold, at the default range.
    for (const reference::Settings settings :
         {reference::Settings{1, 10, 0}, reference::Settings{500, 10, 500}, reference::Settings{500, 20, 0},
          reference::Settings{1, 1, 500}})
      for (const Size size : {Size{333, 97}, Size{5, 200}}) {
        checkFrame(*host, size, settings, 3, true, random, failure);
        ++cases;
      }
  }
  host->exitFilter();
  std::printf("%d frames against the reference on %d kernel sets, seed %llu: %d failed\n", cases, setCount,
              static_cast<unsigned long long>(failure.seed), failure.count);
  return failure.count == 0 ? 0 : 1;
}
