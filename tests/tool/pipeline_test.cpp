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

bool haveFfmpeg() {
  return std::system("command -v ffmpeg >/dev/null && command -v ffprobe >/dev/null") == 0;
}

// ffmpeg reading only the first frames closes the pipe early: korvex ends
// quietly with status 0 (the ffmpeg feeding it then fails on its own
// closed pipe, which is ffmpeg's to report).
TEST(FfmpegReadingFewFrames, StopsKorvexQuietly) {
  if (!haveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed (scripts/bootstrap installs it)";
  ScratchDirectory scratch;
  const RunResult run = runShell(
      "ffmpeg -v error -f lavfi -i testsrc2=size=320x240:rate=25 -frames:v 400 -f "
      "yuv4mpegpipe - | '" +
          toolPath() +
          "' - - | ffmpeg -v error -f yuv4mpegpipe -i - -frames:v 10 -f null -; echo -n ${PIPESTATUS[1]} "
          "${PIPESTATUS[2]}",
      scratch.path());
  EXPECT_EQ(std::string(run.out.begin(), run.out.end()), "0 0") << run.err;
  EXPECT_EQ(run.err.find("korvex"), std::string::npos) << run.err;
}

// The pipe the README and --help give keeps the input's audio beside the
// sharpened video.
TEST(FfmpegExample, KeepsTheAudio) {
  if (!haveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed (scripts/bootstrap installs it)";
  ScratchDirectory scratch;
  const RunResult source = runShell(
      "ffmpeg -v error -f lavfi -i testsrc2=size=160x96:rate=25 -f lavfi -i sine=frequency=440 -t 1 -c:v "
      "ffv1 "
      "-c:a flac in.mkv",
      scratch.path());
  ASSERT_EQ(source.exitStatus, 0) << source.err;
  const RunResult run =
      runShell("ffmpeg -v error -i in.mkv -f yuv4mpegpipe - | '" + toolPath() +
                   "' -q - - | ffmpeg -v error -i - -i in.mkv -map 0:v -map 1:a? -c:v ffv1 -c:a "
                   "copy out.mkv",
               scratch.path());
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  const RunResult probe = runShell(
      "ffprobe -v error -show_entries stream=codec_type,codec_name -of csv=p=0 out.mkv", scratch.path());
  ASSERT_EQ(probe.exitStatus, 0) << probe.err;
  EXPECT_EQ(std::string(probe.out.begin(), probe.out.end()), "ffv1,video\nflac,audio\n");
}

}  // namespace
}  // namespace korvex::tool_testing
