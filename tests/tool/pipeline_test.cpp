// korvex between two ffmpeg processes, as it is meant to be used: ffmpeg's
// own test pictures in, ffmpeg reading the result back.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/tool/media_fixtures.h"

namespace korvex::tool_testing {
namespace {

struct Pipeline {
  const char* pixelFormat;
  const char* size;
  int frames;
};

void PrintTo(const Pipeline& p, std::ostream* os) { *os << p.pixelFormat << " " << p.size; }

class FfmpegPipeline : public ::testing::TestWithParam<Pipeline> {};

TEST_P(FfmpegPipeline, SameFrameCountAndSizeComeOut) {
  if (std::system("command -v ffmpeg >/dev/null && command -v ffprobe >/dev/null") != 0)
    GTEST_SKIP() << "ffmpeg is not installed (scripts/bootstrap installs it)";
  const Pipeline& p = GetParam();
  ScratchDirectory scratch;
  const std::string command = "ffmpeg -v error -f lavfi -i testsrc2=size=" + std::string(p.size) +
                              ":rate=25 -frames:v " + std::to_string(p.frames) + " -strict -1 -pix_fmt " +
                              p.pixelFormat + " -f yuv4mpegpipe - | '" + toolPath() +
                              "' -q - - | ffmpeg -v error -f yuv4mpegpipe -i - -c:v ffv1 out.mkv";
  const RunResult run = runShell(command, scratch.path());
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.err, "");

  const RunResult probe = runShell(
      "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
      "stream=width,height,pix_fmt,nb_read_frames "
      "-of csv=p=0 out.mkv",
      scratch.path());
  ASSERT_EQ(probe.exitStatus, 0) << probe.err;
  std::string size = p.size;
  size.replace(size.find('x'), 1, ",");
  EXPECT_EQ(std::string(probe.out.begin(), probe.out.end()),
            size + "," + p.pixelFormat + "," + std::to_string(p.frames) + "\n");
}

INSTANTIATE_TEST_SUITE_P(TestPictures, FfmpegPipeline,
                         ::testing::Values(Pipeline{"yuv420p", "320x240", 30},
                                           Pipeline{"yuv422p10le", "176x144", 12},
                                           Pipeline{"gray16le", "160x96", 8}),
                         [](const ::testing::TestParamInfo<Pipeline>& info) {
                           return std::string(info.param.pixelFormat);
                         });

}  // namespace
}  // namespace korvex::tool_testing
