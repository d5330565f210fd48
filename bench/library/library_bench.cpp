// libkorvex on a 1920x1080 8-bit plane on all cores, beside the least a
// filter from one plane into another can cost: copying the plane, rows in
// bands over a pool of as many threads. Both read one plane and write
// another; the contenders take turns run by run, so that whatever else the
// machine does falls on both alike.
//
//   korvex_library_bench [RUNS]       (bench/library/run records it)
#include <korvex/korvex.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "bench/scene.h"
#include "bench/timing.h"
#include "runner/thread_pool.h"
#include "runner/usable_cores.h"

namespace {

using korvex::bench::Timing;

constexpr int32_t kWidth = 1920;
constexpr int32_t kHeight = 1080;
constexpr uint64_t kSeed = 20261215;
// The scene's luma is on the 12-bit scale.
constexpr int kTo8Bits = 4;
// The budget: sharpening may cost at most twice the copy.
constexpr double kBudget = 2.0;

struct Copy {
  const uint8_t* in;
  uint8_t* out;
  int32_t rowsPerBand;
};

void copyBand(int32_t index, int32_t, void* context) {
  const Copy& copy = *static_cast<const Copy*>(context);
  const int32_t first = index * copy.rowsPerBand;
  const int32_t rows = std::min(copy.rowsPerBand, kHeight - first);
  if (rows > 0)
    std::memcpy(copy.out + static_cast<size_t>(first) * kWidth, copy.in + static_cast<size_t>(first) * kWidth,
                static_cast<size_t>(rows) * kWidth);
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 200;
  const int threads = korvex::runner::usableCores(1024);

  korvex::bench::Scene scene(korvex::bench::SceneKind::kPhotographic, kWidth, kHeight, kSeed);
  const korvex::reference::LumaImage luma = scene.luma();
  std::vector<uint8_t> in(static_cast<size_t>(kWidth) * kHeight);
  for (size_t i = 0; i < in.size(); ++i)
    in[i] = static_cast<uint8_t>(std::clamp(luma.luma[i] >> kTo8Bits, 0, 255));
  std::vector<uint8_t> out(in.size());

  korvex_context* context;
  if (korvex_open(&context, nullptr) != KORVEX_OK) {
    std::fprintf(stderr, "korvex_library_bench: korvex_open failed\n");
    return 1;
  }
  const korvex_luma plane = {in.data(), out.data(), kWidth, kHeight, kWidth, kWidth, 1, 8, 0};
  int failed = 0;
  auto sharpen = [&] { failed |= korvex_sharpen_luma(context, &plane, nullptr); };

  korvex::runner::ThreadPool pool(threads);
  // Bands as the library splits a frame: a few per thread, so that a late
  // thread is made up for.
  const int32_t bands = threads * 4;
  Copy copy = {in.data(), out.data(), (kHeight + bands - 1) / bands};
  auto copyPlane = [&] { pool.run(bands, copyBand, &copy); };

  // One untimed frame each: the library's pool starts at its first frame.
  sharpen();
  copyPlane();
  const std::vector<Timing> timings = korvex::bench::timeInterleaved(
      runs, [](auto) {}, std::vector<std::function<void()>>{sharpen, copyPlane});
  korvex_close(context);
  if (failed != 0) {
    std::fprintf(stderr, "korvex_library_bench: korvex_sharpen_luma failed\n");
    return 1;
  }

  const double ratio = timings[0].medianMs / timings[1].medianMs;
  std::printf(
      "libkorvex %s, %dx%d 8-bit plane (photo scene), module defaults, %d threads, median of %d runs:\n",
      korvex_version_string(), kWidth, kHeight, threads, timings[0].runs);
  std::printf("%-44s %8.3f ms (min %.3f)\n", "korvex_sharpen_luma, plane to plane", timings[0].medianMs,
              timings[0].minMs);
  std::printf("%-44s %8.3f ms (min %.3f)\n", "copying the plane, rows in bands", timings[1].medianMs,
              timings[1].minMs);
  std::printf("sharpening over copying: %.2f (budget: at most %.1f) %s\n", ratio, kBudget,
              ratio <= kBudget ? "ok" : "MISS");
  return 0;
}
