// Times the OBS filter on 1920x1080 NV12 frames inside the real libobs, as a
// camera's frames meet it: from a clock filter before korvex to a probe
// after it, with the module's pool on all usable cores, beside the same
// chain with korvex disabled, and beside the core sharpening the same Y in
// this process before libobs starts, with no renderer on the cores. A 60 fps
// stream leaves 16.7 ms for a frame.
//
//   obs_bench [FRAMES]        (under xvfb-run)
#include <obs.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/scene.h"
#include "bench/timing.h"
#include "in_place/sharpener.h"
#include "runner/usable_cores.h"
#include "tests/obs/libobs_session.h"

namespace {

using korvex::obs_testing::FilteredSource;
using korvex::obs_testing::Frame;

constexpr uint32_t kWidth = 1920, kHeight = 1080;
constexpr double kFrameMsAt60 = 1000.0 / 60.0;
constexpr int kWarmUp = 10;

// The scene's luma as 8-bit Y from the 12-bit scale, chroma grey.
Frame nv12Frame(const korvex::bench::Scene& scene) {
  Frame frame;
  frame.format = VIDEO_FORMAT_NV12;
  frame.width = kWidth;
  frame.height = kHeight;
  frame.rowBytes = {kWidth, kWidth};
  frame.planes = {std::vector<uint8_t>(size_t{kWidth} * kHeight),
                  std::vector<uint8_t>(size_t{kWidth} * kHeight / 2, 128)};
  const korvex::reference::LumaImage luma = scene.luma();
  for (size_t i = 0; i < luma.luma.size(); ++i)
    frame.planes[0][i] = static_cast<uint8_t>(std::clamp(luma.luma[i] >> 4, 0, 255));
  return frame;
}

korvex::bench::Timing timeFrames(FilteredSource& source, const Frame& frame, int frames) {
  std::vector<double> milliseconds;
  for (int i = 0; i < kWarmUp + frames; ++i) {
    source.run(frame);
    if (i >= kWarmUp) milliseconds.push_back(static_cast<double>(source.lastFilterNs()) / 1e6);
  }
  return korvex::bench::summarize(milliseconds);
}

// The core on the frame's Y, restored before each run.
korvex::bench::Timing timeCore(const Frame& frame, int frames) {
  korvex::in_place::Sharpener sharpener;
  std::vector<uint8_t> luma;
  korvex::in_place::LumaView view;
  view.width = kWidth;
  view.height = kHeight;
  view.rowBytes = kWidth;
  return korvex::bench::timeRuns(
      frames,
      [&] {
        luma = frame.planes[0];
        view.data = luma.data();
      },
      [&] { sharpener.sharpenLuma(view); });
}

void report(const char* what, const korvex::bench::Timing& timing) {
  std::printf("%-40s %7.3f ms median, %7.3f ms best, %4d frames, %5.1f %% of a 60 fps frame\n", what,
              timing.medianMs, timing.minMs, timing.runs, 100.0 * timing.medianMs / kFrameMsAt60);
}

}  // namespace

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::atoi(argv[1]) : 300;
  std::vector<Frame> scenes;
  std::vector<korvex::bench::Timing> coreTimings;
  // The core first, before libobs and its renderer's threads start.
  for (const korvex::bench::SceneInfo& info : korvex::bench::kScenes) {
    scenes.push_back(nv12Frame(korvex::bench::Scene(info.kind, kWidth, kHeight, 1)));
    coreTimings.push_back(timeCore(scenes.back(), frames));
  }
  const std::string error = korvex::obs_testing::startLibobs(KORVEX_OBS_MODULE, KORVEX_OBS_DATA);
  if (!error.empty()) {
    std::fprintf(stderr, "obs_bench: %s\n", error.c_str());
    return 1;
  }
  std::printf("1920x1080 NV12 inside libobs %s, module defaults, pool of %d threads\n",
              obs_get_version_string(), korvex::runner::usableCores(256));
  for (size_t i = 0; i < scenes.size(); ++i) {
    FilteredSource source(korvex::bench::kScenes[i].name);
    std::printf("%s scene:\n", korvex::bench::kScenes[i].name);
    report("  korvex filter_video", timeFrames(source, scenes[i], frames));
    obs_source_set_enabled(source.korvex(), false);
    report("  the same chain, korvex disabled", timeFrames(source, scenes[i], frames));
    report("  the core alone, before libobs started", coreTimings[i]);
  }
  korvex::obs_testing::stopLibobs();
  return 0;
}
