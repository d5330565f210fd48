// korvex between two ffmpeg processes, as it is meant to be used: ffmpeg's
// own test pictures in, ffmpeg reading the result back.
#include <gtest/gtest.h>

#include <cctype>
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

// Every occurrence of `from` in `text` replaced by `to`.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

struct InputName {
  const char* input;
  const char* make;  // ffmpeg's options that make the input from testsrc2
  const char* output;
  const char* pipe;    // the pipe korvex gives for it
  const char* probed;  // ffprobe's codec_name,codec_type lines of what the pipe makes
};

void PrintTo(const InputName& c, std::ostream* os) { *os << c.input << " " << c.output; }

class VideoOrPictureInput : public ::testing::TestWithParam<InputName> {};

// A video or a picture that korvex does not read is refused by its name,
// with the ffmpeg pipe that feeds it to korvex; and that pipe works.
TEST_P(VideoOrPictureInput, IsRefusedWithThePipeThatWorks) {
  if (!haveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed (scripts/bootstrap installs it)";
  const InputName& c = GetParam();
  ScratchDirectory scratch;
  const RunResult source = runShell(
      "ffmpeg -v error -f lavfi -i testsrc2=size=64x48:rate=25 " + std::string(c.make) + " " + c.input,
      scratch.path());
  ASSERT_EQ(source.exitStatus, 0) << source.err;

  const RunResult refused = runKorvex({c.input, c.output}, {}, scratch.path());
  EXPECT_EQ(refused.exitStatus, 2);
  std::string extension = std::string(c.input).substr(std::string(c.input).rfind('.'));
  for (char& ch : extension) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  const std::string lead = "korvex: " + std::string(c.input) + ": korvex reads YUV4MPEG2 and PNG, not " +
                           extension + "; let ffmpeg feed it: ";
  ASSERT_EQ(refused.err, lead + c.pipe + "\n");
  EXPECT_EQ(scratch.entries(), std::vector<std::string>{c.input});

  const std::string pipe =
      replaced(replaced(c.pipe, "korvex - ", "'" + toolPath() + "' -q - "), "ffmpeg ", "ffmpeg -v error ");
  const RunResult run = runShell(pipe, scratch.path());
  ASSERT_EQ(run.exitStatus, 0) << pipe << ": " << run.err;
  const RunResult probe = runShell(
      "ffprobe -v error -show_entries stream=codec_name,codec_type -of csv=p=0 " + std::string(c.output),
      scratch.path());
  ASSERT_EQ(probe.exitStatus, 0) << probe.err;
  EXPECT_EQ(std::string(probe.out.begin(), probe.out.end()), c.probed);
}

INSTANTIATE_TEST_SUITE_P(
    Names, VideoOrPictureInput,
    ::testing::Values(
        InputName{
            "in.mkv", "-f lavfi -i sine -t 0.2 -c:v ffv1 -c:a flac", "out.mkv",
            "ffmpeg -i in.mkv -f yuv4mpegpipe - | korvex - - | ffmpeg -i - -i in.mkv -map 0:v -map 1:a? "
            "-c:a copy out.mkv",
            "h264,video\nflac,audio\n"},
        InputName{"in.MP4", "-frames:v 3 -c:v mpeg4", "out.y4m",
                  "ffmpeg -i in.MP4 -f yuv4mpegpipe - | korvex - out.y4m", "rawvideo,video\n"},
        InputName{"in.jpg", "-frames:v 1", "out.png",
                  "ffmpeg -i in.jpg -f image2pipe -c:v png - | korvex - out.png", "png,video\n"},
        InputName{"in.bmp", "-frames:v 1", "out.tif",
                  "ffmpeg -i in.bmp -f image2pipe -c:v png - | korvex - - | ffmpeg -f png_pipe -i - out.tif",
                  "tiff,video\n"}),
    [](const ::testing::TestParamInfo<InputName>& info) {
      std::string name = std::string(info.param.input) + "_to_" + info.param.output;
      for (char& ch : name)
        if (ch == '.') ch = '_';
      return name;
    });

}  // namespace
}  // namespace korvex::tool_testing
