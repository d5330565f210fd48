// korvex between two ffmpeg processes, as it is meant to be used: ffmpeg's
// own test pictures in, ffmpeg reading the result back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>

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

// The record of the run that korvex writes into its outputs (a PNG text
// chunk, an X parameter of the first frame's header) is passed over by
// ffmpeg, which reads the pixels korvex wrote, every frame at its time.
TEST(Record, FfmpegReadsTheOutputsPixelsAndTimesPastIt) {
  if (!haveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed (scripts/bootstrap installs it)";
  ScratchDirectory scratch;
  const RunResult made = runShell(
      "ffmpeg -v error -f lavfi -i testsrc2=size=64x48:rate=25 -frames:v 1 -pix_fmt rgb24 in.png && "
      "ffmpeg -v error -f lavfi -i testsrc2=size=64x48:rate=25 -frames:v 30 -pix_fmt yuv420p in.y4m && '" +
          toolPath() + "' -q in.png out.png && '" + toolPath() +
          "' -q in.y4m out.y4m && ffmpeg -v error -i out.png -f rawvideo -pix_fmt rgb24 out.rgb && "
          "ffmpeg -v error -i out.y4m -f rawvideo out.yuv && "
          "ffprobe -v error -show_entries packet=pts -of csv=p=0 out.y4m >out.pts",
      scratch.path());
  ASSERT_EQ(made.exitStatus, 0) << made.err;

  const PngPicture picture = decodePng(readFile(scratch.file("out.png")));
  Bytes rgb;
  for (size_t i = 0; i < picture.channels[0].samples.size(); ++i)
    for (const Plane& channel : picture.channels) rgb.push_back(static_cast<uint8_t>(channel.samples[i]));
  EXPECT_EQ(readFile(scratch.file("out.rgb")), rgb);

  // The frames' bytes, each after its header line.
  const Bytes y4m = readFile(scratch.file("out.y4m"));
  constexpr size_t kFrameBytes = 64 * 48 * 3 / 2;
  Bytes frames;
  size_t at = static_cast<size_t>(std::find(y4m.begin(), y4m.end(), '\n') - y4m.begin()) + 1;
  while (at < y4m.size()) {
    at = static_cast<size_t>(std::find(y4m.begin() + static_cast<std::ptrdiff_t>(at), y4m.end(), '\n') -
                             y4m.begin()) +
         1;
    frames.insert(frames.end(), y4m.begin() + static_cast<std::ptrdiff_t>(at),
                  y4m.begin() + static_cast<std::ptrdiff_t>(std::min(at + kFrameBytes, y4m.size())));
    at += kFrameBytes;
  }
  EXPECT_EQ(frames.size(), 30 * kFrameBytes);
  EXPECT_EQ(readFile(scratch.file("out.yuv")), frames);
  std::string times;
  for (int f = 0; f < 30; ++f) times += std::to_string(f) + "\n";
  const Bytes pts = readFile(scratch.file("out.pts"));
  EXPECT_EQ(std::string(pts.begin(), pts.end()), times);
}

struct OddWidth {
  const char* pixelFormat;
  const char* colourspace;
  int depth;
  int chromaShiftY;
};

void PrintTo(const OddWidth& c, std::ostream* os) { *os << c.pixelFormat; }

class FfmpegOddWidth : public ::testing::TestWithParam<OddWidth> {};

// ffmpeg writes 9- to 16-bit 4:2:0 and 4:2:2 at odd widths with every chroma
// row one byte short. korvex reads such a stream whole and writes whole
// rows: luma sharpened, chroma as ffmpeg was given it (smooth, so that each
// row's lost last byte is found again from its neighbour: a ramp that stays
// within 10 bits).
TEST_P(FfmpegOddWidth, ShortChromaRowsAreReadWholeAndWrittenWhole) {
  if (!haveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed (scripts/bootstrap installs it)";
  const OddWidth& c = GetParam();
  constexpr int32_t kWidth = 855, kHeight = 480;
  testing::SeededRandom random;
  Y4mClip clip;
  clip.depth = c.depth;
  clip.header = std::string("YUV4MPEG2 W855 H480 F25:1 Ip A0:0 C") + c.colourspace + " XYSCSS=" + [&] {
    std::string upper = c.colourspace;
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return upper;
  }();
  Bytes raw;
  for (int f = 0; f < 2; ++f) {
    std::vector<Plane> planes =
        randomY4mFrame(kWidth, kHeight, Y4mPlanes{c.depth, 1, c.chromaShiftY, false}, random);
    for (size_t p = 1; p < planes.size(); ++p)
      for (int32_t y = 0; y < planes[p].height; ++y)
        for (int32_t x = 0; x < planes[p].width; ++x)
          planes[p].at(x, y) = static_cast<uint32_t>(x + y % 64 * 4 + static_cast<int>(p) * 50 + f * 5);
    for (const Plane& plane : planes)
      for (uint32_t sample : plane.samples) {
        raw.push_back(static_cast<uint8_t>(sample));
        raw.push_back(static_cast<uint8_t>(sample >> 8));
      }
    clip.frameHeaders.push_back("FRAME");
    clip.frames.push_back(planes);
  }
  ScratchDirectory scratch;
  writeFile(scratch.file("raw.yuv"), raw);
  const RunResult run =
      runShell("ffmpeg -v error -f rawvideo -pix_fmt " + std::string(c.pixelFormat) +
                   " -s 855x480 -i raw.yuv -strict -1 -f yuv4mpegpipe - | '" + toolPath() + "' - out.y4m",
               scratch.path());
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_NE(run.err.find("korvex: stdin: its chroma rows were one byte short, as ffmpeg 5.1 writes"),
            std::string::npos)
      << run.err;
  const Bytes out = readFile(scratch.file("out.y4m"));
  const Y4mClip result = decodeY4m(out, clip);
  // Besides the record of the run in the first frame's header.
  ASSERT_EQ(out.size() - std::string(" Xkorvex=").size() - result.record.size(), encodeY4m(clip).size())
      << "the rows are not whole";
  EXPECT_EQ(result.header, clip.header);
  for (size_t f = 0; f < clip.frames.size(); ++f) {
    SCOPED_TRACE("frame " + std::to_string(f + 1));
    EXPECT_TRUE(
        samePlane(expectedLuma(clip.frames[f][0], c.depth, reference::Settings()), result.frames[f][0]));
    for (size_t p = 1; p < 3; ++p)
      EXPECT_TRUE(samePlane(clip.frames[f][p], result.frames[f][p])) << "plane " << p;
  }
}

INSTANTIATE_TEST_SUITE_P(HighBitDepth, FfmpegOddWidth,
                         ::testing::Values(OddWidth{"yuv422p10le", "422p10", 10, 0},
                                           OddWidth{"yuv420p12le", "420p12", 12, 1}),
                         [](const ::testing::TestParamInfo<OddWidth>& info) {
                           return std::string(info.param.pixelFormat);
                         });

// The README's ProRes pipe at an odd width: the whole clip comes out at its
// size, with its audio.
TEST(ReadmeProResPipe, WorksAtAnOddWidth) {
  if (!haveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed (scripts/bootstrap installs it)";
  std::ifstream readme(sourceDirectory() + "/README.md");
  std::string line, pipe;
  while (std::getline(readme, line))
    if (line.find("prores_ks") != std::string::npos && line.find("korvex - -") != std::string::npos)
      pipe = line;
  ASSERT_FALSE(pipe.empty()) << "the README gives no ProRes pipe";
  pipe = pipe.substr(pipe.find_first_not_of(' '));
  pipe.replace(pipe.find("korvex"), 6, "'" + toolPath() + "' -q");
  ScratchDirectory scratch;
  const RunResult source = runShell(
      "ffmpeg -v error -f lavfi -i testsrc2=size=856x480:rate=25 -f lavfi -i sine=duration=0.4 -t 0.4 "
      "-vf format=yuv444p,crop=855:480:0:0 -c:v ffv1 -c:a pcm_s16le in.mov",
      scratch.path());
  ASSERT_EQ(source.exitStatus, 0) << source.err;
  const RunResult run = runShell(pipe, scratch.path());
  ASSERT_EQ(run.exitStatus, 0) << pipe << "\n" << run.err;
  const RunResult video = runShell(
      "ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=width,nb_read_frames -of "
      "csv=p=0 "
      "out.mov",
      scratch.path());
  EXPECT_EQ(std::string(video.out.begin(), video.out.end()), "855,10\n") << video.err;
  const RunResult streams =
      runShell("ffprobe -v error -show_entries stream=codec_type -of csv=p=0 out.mov", scratch.path());
  EXPECT_EQ(std::string(streams.out.begin(), streams.out.end()), "video\naudio\n") << streams.err;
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
