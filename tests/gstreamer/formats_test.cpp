// The element inside gst-launch-1.0, on raw frames read from files: every
// format it lists, with Y equal to the korvex tool's at the format's depth
// and R'G'B' equal to the frei0r plug-in's, every other byte as the same
// pipeline without korvex leaves it; and caps that change mid-stream.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/gstreamer/expected_frames.h"
#include "tests/gstreamer/gst_sandbox.h"
#include "tests/gstreamer/raw_frames.h"

namespace korvex::gstreamer_testing {
namespace {

using tool_testing::ScratchDirectory;

constexpr int kFrames = 2;

// One stretch of a stream in one format and size, read from its own file.
struct Segment {
  RawFormat format;
  int32_t width;
  int32_t height;
  bool interlaced = false;
};

// rawvideoparse told the layout in full, so that it cuts frames exactly as
// the test lays them out.
std::string source(const Segment& segment, size_t index) {
  const GstVideoInfo info = videoInfo(segment.format, segment.width, segment.height, segment.interlaced);
  std::string strides, offsets;
  for (guint p = 0; p < GST_VIDEO_INFO_N_PLANES(&info); ++p) {
    strides += (p > 0 ? "," : "") + std::to_string(GST_VIDEO_INFO_PLANE_STRIDE(&info, p));
    offsets += (p > 0 ? "," : "") + std::to_string(GST_VIDEO_INFO_PLANE_OFFSET(&info, p));
  }
  return "filesrc location=in" + std::to_string(index) +
         ".raw ! rawvideoparse format=" + std::to_string(GST_VIDEO_INFO_FORMAT(&info)) +
         " width=" + std::to_string(segment.width) + " height=" + std::to_string(segment.height) +
         " framerate=25/1" + (segment.interlaced ? " interlaced=true top-field-first=true" : "") +
         " 'plane-strides=<" + strides + ">' 'plane-offsets=<" + offsets +
         ">' frame-size=" + std::to_string(GST_VIDEO_INFO_SIZE(&info));
}

// A branch of a pipeline: its filters, then the file it writes.
struct Branch {
  std::string filters;
  std::string output;
};

// The segments one after another, each branch on its own copy of the stream:
// korvex, and what the same pipeline gives without it, in one run.
std::string pipeline(const std::vector<Segment>& segments, const std::vector<Branch>& branches) {
  std::string tee = "tee name=t";
  for (const Branch& branch : branches)
    tee += " t. ! queue ! " + branch.filters + " ! filesink location=" + branch.output;
  if (segments.size() == 1) return source(segments[0], 0) + " ! " + tee;
  std::string text = "concat name=c ! " + tee;
  for (size_t i = 0; i < segments.size(); ++i) text += " " + source(segments[i], i) + " ! c.";
  return text;
}

::testing::AssertionResult ran(const tool_testing::RunResult& run, const std::string& what) {
  if (run.exitStatus == 0 && run.err.find("WARNING") == std::string::npos)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << what << " failed with status " << run.exitStatus << ": " << run.err;
}

// The frames of each segment, written to in0.raw, in1.raw, ...
std::vector<std::vector<Bytes>> writeInputs(const ScratchDirectory& scratch,
                                            const std::vector<Segment>& segments,
                                            testing::SeededRandom& random) {
  std::vector<std::vector<Bytes>> inputs;
  for (size_t i = 0; i < segments.size(); ++i) {
    const Segment& s = segments[i];
    const GstVideoInfo info = videoInfo(s.format, s.width, s.height, s.interlaced);
    Bytes file;
    inputs.emplace_back();
    for (int f = 0; f < kFrames; ++f) {
      inputs.back().push_back(randomFrame(info, s.format, random));
      file.insert(file.end(), inputs.back().back().begin(), inputs.back().back().end());
    }
    tool_testing::writeFile(scratch.file("in" + std::to_string(i) + ".raw"), file);
  }
  return inputs;
}

// A pipeline's output cut into the segments' frames.
std::vector<std::vector<Bytes>> framesOf(const Bytes& output, const std::vector<Segment>& segments) {
  std::vector<std::vector<Bytes>> frames;
  size_t at = 0;
  for (const Segment& s : segments) {
    const GstVideoInfo info = videoInfo(s.format, s.width, s.height, s.interlaced);
    const size_t size = GST_VIDEO_INFO_SIZE(&info);
    frames.emplace_back();
    for (int f = 0; f < kFrames && at + size <= output.size(); ++f, at += size)
      frames.back().emplace_back(output.begin() + at, output.begin() + at + size);
  }
  return frames;
}

// Through korvex, one instance for each of the settings on branches that
// run at once, and through the same pipeline without it: Y as the tool
// gives it, all else as the pipeline without korvex gives it.
void expectLumaAsTheTool(const std::vector<Segment>& segments, const std::vector<Settings>& settings,
                         testing::SeededRandom& random) {
  ScratchDirectory scratch;
  writeInputs(scratch, segments, random);
  std::vector<Branch> branches = {{"identity", "plain.raw"}};
  for (size_t k = 0; k < settings.size(); ++k)
    branches.push_back({"korvex " + properties(settings[k]), "out" + std::to_string(k) + ".raw"});
  ASSERT_TRUE(ran(launch(pipeline(segments, branches), scratch.path()), "gst-launch-1.0"));
  const auto plain = framesOf(tool_testing::readFile(scratch.file("plain.raw")), segments);

  for (size_t k = 0; k < settings.size(); ++k) {
    SCOPED_TRACE(properties(settings[k]));
    const auto out = framesOf(tool_testing::readFile(scratch.file(branches[k + 1].output)), segments);
    for (size_t i = 0; i < segments.size(); ++i) {
      const Segment& s = segments[i];
      SCOPED_TRACE(std::string(s.format.name) + " " + std::to_string(s.width) + "x" +
                   std::to_string(s.height));
      ASSERT_EQ(plain[i].size(), size_t{kFrames});
      ASSERT_EQ(out[i].size(), size_t{kFrames}) << "korvex gave fewer frames or bytes";
      const GstVideoInfo info = videoInfo(s.format, s.width, s.height, s.interlaced);
      std::vector<Plane> luma;
      for (const Bytes& frame : plain[i]) luma.push_back(componentOf(info, s.format, frame, 0));
      const std::vector<Plane> expectedLuma =
          toolLuma(scratch, luma, s.format.depth, s.interlaced, settings[k]);
      ASSERT_EQ(expectedLuma.size(), size_t{kFrames});
      for (int f = 0; f < kFrames; ++f) {
        SCOPED_TRACE("frame " + std::to_string(f + 1));
        ASSERT_TRUE(tool_testing::samePlane(expectedLuma[f], componentOf(info, s.format, out[i][f], 0)));
        Bytes expected = plain[i][f];
        setComponent(info, s.format, expected, 0, expectedLuma[f]);
        ASSERT_TRUE(sameFrame(info, expected, out[i][f]));
      }
    }
  }
}

// An odd width, whose rows GStreamer pads, and both sides within and beyond
// a blur's reach. The height is even: at odd ones rawvideoparse cuts the
// last frame of some formats short (odd heights are in CapsChange).
constexpr int32_t kWidth = 45;
constexpr int32_t kHeight = 28;

class LumaFormats : public ::testing::TestWithParam<RawFormat> {};

TEST_P(LumaFormats, YAsTheToolAtItsDepthAndEveryOtherByteAsItCame) {
  testing::SeededRandom random;
  expectLumaAsTheTool({Segment{GetParam(), kWidth, kHeight}}, {randomSettings(random)}, random);
}

constexpr RawFormat kLumaFormats[] = {
    {"GRAY8", 8, 0},      {"I420", 8, 0},       {"YV12", 8, 0},       {"Y41B", 8, 0},
    {"Y42B", 8, 0},       {"Y444", 8, 0},       {"YUV9", 8, 0},       {"YVU9", 8, 0},
    {"A420", 8, 0},       {"NV12", 8, 0},       {"NV21", 8, 0},       {"NV16", 8, 0},
    {"NV61", 8, 0},       {"NV24", 8, 0},       {"AV12", 8, 0},       {"YUY2", 8, 0},
    {"UYVY", 8, 0},       {"YVYU", 8, 0},       {"VYUY", 8, 0},       {"GRAY16_LE", 16, 0},
    {"I420_10LE", 10, 0}, {"I422_10LE", 10, 0}, {"Y444_10LE", 10, 0}, {"A420_10LE", 10, 0},
    {"A422_10LE", 10, 0}, {"A444_10LE", 10, 0}, {"I420_12LE", 12, 0}, {"I422_12LE", 12, 0},
    {"Y444_12LE", 12, 0}, {"Y444_16LE", 16, 0}, {"P010_10LE", 10, 6}, {"P012_LE", 12, 4},
    {"P016_LE", 16, 0},
};

std::string formatName(const ::testing::TestParamInfo<RawFormat>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Formats, LumaFormats, ::testing::ValuesIn(kLumaFormats), formatName);

// The fields of an interlaced frame are sharpened each on its own, as the
// tool does with a Y4M frame that holds two fields.
TEST(LumaFields, EachFieldAsTheToolSharpensIt) {
  testing::SeededRandom random;
  expectLumaAsTheTool({Segment{RawFormat{"I420", 8, 0}, kWidth, 27, true}}, {defaultSettings()}, random);
}

// A new size and format mid-stream: the element takes the new caps and
// sharpens each frame as the tool sharpens it at its own size and depth;
// two instances at once, each with its own settings, through the one module
// of the process.
TEST(CapsChange, EveryStretchOfTheStreamAsTheToolInTwoInstancesAtOnce) {
  testing::SeededRandom random;
  expectLumaAsTheTool(
      {Segment{RawFormat{"I420", 8, 0}, kWidth, kHeight}, Segment{RawFormat{"P010_10LE", 10, 6}, 64, 41},
       Segment{RawFormat{"I420", 8, 0}, 23, 51}, Segment{RawFormat{"YUY2", 8, 0}, 1, 1}},
      {defaultSettings(), randomSettings(random)}, random);
}

// The frei0r plug-in's way, in GStreamer's own frei0r element: the frame
// turned into RGBA for it and back. Its parameters are positions in [0, 1],
// a setting over its slider's maximum.
std::string frei0rParameters(const Settings& settings) {
  std::string text;
  for (int i = 0; i < kSliderCount; ++i) {
    char position[32];
    std::snprintf(position, sizeof position, "%.17g", static_cast<double>(settings[i]) / kSliders[i].maximum);
    text += std::string(" ") + kSliders[i].option + "=" + position;
  }
  return text;
}

class RgbFormats : public ::testing::TestWithParam<RawFormat> {};

TEST_P(RgbFormats, RgbAsTheFrei0rPluginAndEveryOtherByteAsItCame) {
  testing::SeededRandom random;
  const Settings settings = randomSettings(random);
  SCOPED_TRACE(properties(settings));
  const Segment segment{GetParam(), kWidth, kHeight};
  const GstVideoInfo info = videoInfo(segment.format, kWidth, kHeight);
  ScratchDirectory scratch;
  writeInputs(scratch, {segment}, random);
  const std::string throughFrei0r = "videoconvert ! video/x-raw,format=RGBA ! frei0r-filter-korvex" +
                                    frei0rParameters(settings) +
                                    " ! videoconvert ! video/x-raw,format=" + segment.format.name;
  ASSERT_TRUE(ran(launch(pipeline({segment}, {{"identity", "plain.raw"},
                                              {"korvex " + properties(settings), "out.raw"},
                                              {throughFrei0r, "frei0r.raw"}}),
                         scratch.path()),
                  "gst-launch-1.0"));
  const auto plain = framesOf(tool_testing::readFile(scratch.file("plain.raw")), {segment}).at(0);
  const auto out = framesOf(tool_testing::readFile(scratch.file("out.raw")), {segment}).at(0);
  const auto frei0r = framesOf(tool_testing::readFile(scratch.file("frei0r.raw")), {segment}).at(0);
  ASSERT_EQ(plain.size(), size_t{kFrames});
  ASSERT_EQ(frei0r.size(), size_t{kFrames});
  ASSERT_EQ(out.size(), size_t{kFrames}) << "korvex gave fewer frames or bytes";
  for (int f = 0; f < kFrames; ++f) {
    SCOPED_TRACE("frame " + std::to_string(f + 1));
    Bytes expected = plain[f];
    for (int c = 0; c < 3; ++c)
      setComponent(info, segment.format, expected, c, componentOf(info, segment.format, frei0r[f], c));
    ASSERT_TRUE(sameFrame(info, expected, out[f]));
  }
}

constexpr RawFormat kRgbFormats[] = {
    {"RGBA", 8, 0}, {"BGRA", 8, 0}, {"ARGB", 8, 0}, {"ABGR", 8, 0}, {"RGBx", 8, 0},
    {"BGRx", 8, 0}, {"xRGB", 8, 0}, {"xBGR", 8, 0}, {"RGB", 8, 0},  {"BGR", 8, 0},
};

INSTANTIATE_TEST_SUITE_P(Formats, RgbFormats, ::testing::ValuesIn(kRgbFormats), formatName);

}  // namespace
}  // namespace korvex::gstreamer_testing
