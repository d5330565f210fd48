// The Y4M stream taken in turn on the calling thread, as the fuzz target
// takes it, against the overlapped stages: the same bytes out and the same
// fault, for whole streams and for one cut short inside a frame.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "host/filter_table.h"
#include "tests/test_support.h"
#include "tool/input_stream.h"
#include "tool/module_filter.h"
#include "tool/output_stream.h"
#include "tool/progress.h"
#include "tool/sharpen_jobs.h"

namespace korvex::tool {
namespace {

struct Outcome {
  std::vector<uint8_t> written;
  std::optional<std::string> fault;
};

Outcome sharpenStream(const std::vector<uint8_t>& stream, StreamStages stages) {
  static ModuleFilter* filter = [] {
    auto opened = ModuleFilter::attach(GetFilterTable, 2);
    opened->configure(SliderChoice{});
    return opened.release();
  }();
  auto in = InputStream::fromMemory(stream.data(), stream.size(), "clip.y4m");
  Outcome outcome;
  OutputStream out(outcome.written, "memory");
  Progress silent = Progress::silent();
  Y4mReader reader(*in);
  if (const std::optional<ToolError> fault = sharpenY4mStream(*filter, reader, out, silent, stages))
    outcome.fault = fault->what();
  return outcome;
}

// Seven mono frames of noise, more than the overlapped stages hold at once.
std::vector<uint8_t> noiseClip(testing::SeededRandom& random) {
  constexpr int kWidth = 29, kHeight = 11, kFrames = 7;
  const std::string header = "YUV4MPEG2 W29 H11 F25:1 Ip Cmono\n";
  std::vector<uint8_t> clip(header.begin(), header.end());
  for (int f = 0; f < kFrames; ++f) {
    const std::string frame = "FRAME\n";
    clip.insert(clip.end(), frame.begin(), frame.end());
    for (int i = 0; i < kWidth * kHeight; ++i) clip.push_back(static_cast<uint8_t>(random.uniform(0, 255)));
  }
  return clip;
}

TEST(StreamStages, CallingThreadWritesWhatTheOverlappedStagesWrite) {
  testing::SeededRandom random;
  const std::vector<uint8_t> whole = noiseClip(random);
  // Whole, cut inside the last frame's data, and cut inside a frame header.
  for (size_t cut : {size_t{0}, size_t{100}, whole.size() - 29 * 11 - 3}) {
    const std::vector<uint8_t> stream(whole.begin(), whole.end() - static_cast<std::ptrdiff_t>(cut));
    const Outcome overlapped = sharpenStream(stream, StreamStages::kOverlapped);
    const Outcome inTurn = sharpenStream(stream, StreamStages::kCallingThread);
    EXPECT_EQ(inTurn.written, overlapped.written) << "cut " << cut << ", seed " << random.seed();
    EXPECT_EQ(inTurn.fault, overlapped.fault) << "cut " << cut;
    EXPECT_EQ(inTurn.fault.has_value(), cut != 0) << "cut " << cut;
  }
}

}  // namespace
}  // namespace korvex::tool
