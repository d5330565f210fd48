// Clips of many frames through the tool's ring of frames: every frame as
// the reference makes it and in its place, whatever the thread count and
// whichever set of conversion loops the tool runs on.
#include <gtest/gtest.h>

#include "tests/tool/media_fixtures.h"

namespace korvex::tool_testing {
namespace {

struct StreamCase {
  const char* colourspace;
  int depth;
  int chromaShiftX;  // -1: mono
  int chromaShiftY;
  bool alpha;
};

void PrintTo(const StreamCase& c, std::ostream* os) { *os << "C" << c.colourspace; }

// More frames than the ring holds, each with its own header, at an odd
// width that leaves pixels at each row's end to the plain loops.
Y4mClip longClip(const StreamCase& c, testing::SeededRandom& random) {
  constexpr int32_t kWidth = 67, kHeight = 37;
  constexpr int kFrames = 11;
  Y4mClip clip;
  clip.depth = c.depth;
  clip.header = "YUV4MPEG2 W67 H37 F25:1 Ip C" + std::string(c.colourspace);
  for (int f = 0; f < kFrames; ++f) {
    clip.frameHeaders.push_back(f % 3 == 0 ? "FRAME" : "FRAME XINDEX=" + std::to_string(f));
    clip.frames.push_back(
        randomY4mFrame(kWidth, kHeight, Y4mPlanes{c.depth, c.chromaShiftX, c.chromaShiftY, c.alpha}, random));
  }
  return clip;
}

class RingOfFrames : public ::testing::TestWithParam<StreamCase> {};

TEST_P(RingOfFrames, EveryFrameFollowsTheReferenceOnAnyThreadCountAndLoops) {
  testing::SeededRandom random;
  ScratchDirectory scratch;
  const Y4mClip clip = longClip(GetParam(), random);
  writeFile(scratch.file("in.y4m"), encodeY4m(clip));

  Bytes first;
  for (const char* threads : {"1", "2", "5"}) {
    SCOPED_TRACE(std::string("--threads ") + threads);
    const RunResult run = runKorvex({"-q", "--threads", threads, "in.y4m", "-"}, {}, scratch.path());
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const Y4mClip result = decodeY4m(run.out, clip);
    EXPECT_EQ(result.header, clip.header);
    EXPECT_EQ(result.frameHeaders, clip.frameHeaders);
    ASSERT_EQ(result.frames.size(), clip.frames.size());
    for (size_t f = 0; f < clip.frames.size(); ++f) {
      SCOPED_TRACE("frame " + std::to_string(f + 1));
      ASSERT_TRUE(
          samePlane(expectedLuma(clip.frames[f][0], clip.depth, reference::Settings()), result.frames[f][0]));
      for (size_t p = 1; p < clip.frames[f].size(); ++p)
        ASSERT_TRUE(samePlane(clip.frames[f][p], result.frames[f][p])) << "plane " << p << " changed";
    }
    if (first.empty()) first = run.out;
  }

  // The switch that forces a set of loops: each gives the same bytes.
  for (const char* loops : {"scalar", "sse2", "avx2"}) {
    const RunResult run = runShell(std::string("KORVEX_KERNELS=") + loops + " '" + toolPath() +
                                       "' -q --module '" + modulePath() + "' --threads 3 in.y4m -",
                                   scratch.path());
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_TRUE(run.out == first) << loops << " loops give other bytes";
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, RingOfFrames,
                         ::testing::Values(StreamCase{"420jpeg", 8, 1, 1, false},
                                           StreamCase{"422p10", 10, 1, 0, false},
                                           StreamCase{"444alpha", 8, 0, 0, true},
                                           StreamCase{"420p12", 12, 1, 1, false},
                                           StreamCase{"mono16", 16, -1, -1, false}),
                         [](const ::testing::TestParamInfo<StreamCase>& info) {
                           return std::string("C") + info.param.colourspace;
                         });

// A write that fails while frames are in flight ends the run with the
// write's own error, read and sharpened frames behind it or not.
TEST(RingOfFrames, AFailedWriteEndsTheRunWithItsError) {
  testing::SeededRandom random;
  ScratchDirectory scratch;
  writeFile(scratch.file("in.y4m"), encodeY4m(longClip(StreamCase{"420jpeg", 8, 1, 1, false}, random)));
  const RunResult run =
      runShell("'" + toolPath() + "' -q --module '" + modulePath() + "' --threads 2 in.y4m - > /dev/full",
               scratch.path());
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_NE(run.err.find("cannot write: No space left on device"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace korvex::tool_testing
