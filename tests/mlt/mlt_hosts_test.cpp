// The native filter inside real melt: clips of MLT's YUV formats rendered
// through it, each frame's luma equal to the korvex tool's on the same Y4M
// samples at the same depth, chroma equal to the input; at odd sizes, at the
// sliders' bounds and beyond them, with keyframed settings, on four render
// threads; and projects as Kdenlive and Shotcut write them.
#include <gtest/gtest.h>

#include <cmath>
#include <exception>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "host/sliders.h"
#include "tests/test_support.h"
#include "tests/tool/media_fixtures.h"
#include "tests/tool/tool_runner.h"

namespace korvex::mlt_testing {
namespace {

using korvex::SliderDescriptor;
using testing::SeededRandom;
using tool_testing::Bytes;
using tool_testing::Plane;
using tool_testing::RunResult;
using tool_testing::ScratchDirectory;
using tool_testing::Y4mClip;

// An MLT image format, and the Y4M and ffmpeg names of the same samples.
struct Format {
  const char* mlt;
  const char* y4mColour;
  const char* pixelFormat;
  int depth;
  int chromaShiftY;  // every format here halves chroma across
};

const Format kYuv422{"yuv422", "422", "yuv422p", 8, 0};
const Format kYuv420p{"yuv420p", "420", "yuv420p", 8, 1};
const Format kYuv422p16{"yuv422p16", "422p16", "yuv422p16le", 16, 0};

::testing::AssertionResult succeeded(const RunResult& result, const std::string& what) {
  if (result.exitStatus == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << what << " failed (status " << result.exitStatus << "): " << result.err;
}

// MLT's own modules and data beside ours (prepareMelt), for melt to find
// through MLT_REPOSITORY and MLT_DATA.
std::string meltEnvironment(const ScratchDirectory& scratch) {
  return "MLT_REPOSITORY='" + scratch.file("mlt-modules") + "' MLT_DATA='" + scratch.file("mlt-data") +
         "' HOME='" + scratch.path() + "' ";
}

::testing::AssertionResult prepareMelt(const ScratchDirectory& scratch) {
  const std::string modules = scratch.file("mlt-modules"), data = scratch.file("mlt-data");
  return succeeded(tool_testing::runShell("mkdir -p '" + modules + "' '" + data +
                                          "' && ln -s '" KORVEX_MLT_SYSTEM_MODULES "'/* '" + modules +
                                          "'/ && ln -s '" KORVEX_MLT_MODULE "' '" + modules +
                                          "'/ && ln -s '" KORVEX_MLT_SYSTEM_DATA "'/* '" + data +
                                          "'/ && ln -s '" KORVEX_MLT_DATA "/korvex' '" + data + "'/"),
                   "linking MLT's modules");
}

Y4mClip randomClip(const Format& format, int32_t width, int32_t height, int frames, SeededRandom& random) {
  Y4mClip clip;
  // Limited range said outright: MLT converts a clip it takes for full range.
  clip.header = "YUV4MPEG2 W" + std::to_string(width) + " H" + std::to_string(height) + " F25:1 Ip A1:1 C" +
                format.y4mColour + " XCOLORRANGE=LIMITED";
  clip.depth = format.depth;
  for (int f = 0; f < frames; ++f) {
    clip.frameHeaders.push_back("FRAME");
    clip.frames.push_back(
        tool_testing::randomY4mFrame(width, height, {format.depth, 1, format.chromaShiftY, false}, random));
  }
  return clip;
}

// The tool's options for each filter of the chain at frame f.
using ToolPasses = std::function<std::vector<std::vector<std::string>>(int frame)>;

// melt's render of what the arguments give (clip.mkv and no filter: the
// clip as MLT hands it to the first filter, after its own conversions), read
// back.
Y4mClip meltRender(const ScratchDirectory& scratch, const Format& format, const std::string& arguments,
                   const std::string& consumerOptions, const std::string& stem, const Y4mClip& like) {
  const RunResult melt = tool_testing::runShell(
      meltEnvironment(scratch) + "melt -silent " + arguments + " -consumer avformat:" + stem +
          ".nut vcodec=rawvideo an=1 pix_fmt=" + format.pixelFormat + " mlt_image_format=" + format.mlt +
          " " + consumerOptions + " </dev/null",
      scratch.path());
  EXPECT_TRUE(succeeded(melt, "melt " + arguments));
  EXPECT_EQ(melt.err.find("[filter korvex]"), std::string::npos) << melt.err;
  EXPECT_TRUE(succeeded(tool_testing::runShell("ffmpeg -nostdin -v error -i " + stem +
                                                   ".nut -y -f yuv4mpegpipe -strict -1 " + stem + ".y4m",
                                               scratch.path()),
                        "ffmpeg reading melt's render"));
  if (!tool_testing::fileExists(scratch.file(stem + ".y4m"))) return {};
  try {
    return tool_testing::decodeY4m(tool_testing::readFile(scratch.file(stem + ".y4m")), like);
  } catch (const std::exception& error) {
    ADD_FAILURE() << stem << ".y4m: " << error.what();
    return {};
  }
}

void expectTheToolsFrames(const ScratchDirectory& scratch, const Y4mClip& plain, const Y4mClip& rendered,
                          int frames, bool withChroma, const ToolPasses& passes);

// A random clip through melt with these filters, every frame against the
// tool's passes at that frame on the samples MLT hands the filter: luma as
// the tool gives it, chroma as it came.
void renderAndCompare(const Format& format, int32_t width, int32_t height, int frames,
                      const std::string& filters, const std::string& consumerOptions,
                      const ToolPasses& passes, SeededRandom& random) {
  ScratchDirectory scratch;
  ASSERT_TRUE(prepareMelt(scratch));
  const Y4mClip input = randomClip(format, width, height, frames, random);
  tool_testing::writeFile(scratch.file("clip.y4m"), tool_testing::encodeY4m(input));
  // A lossless clip that MLT reads at every depth.
  ASSERT_TRUE(succeeded(
      tool_testing::runShell("ffmpeg -nostdin -v error -i clip.y4m -c:v ffv1 clip.mkv", scratch.path()),
      "ffmpeg making the clip"));
  const Y4mClip plain = meltRender(scratch, format, "clip.mkv", consumerOptions, "plain", input);
  const Y4mClip rendered =
      meltRender(scratch, format, "clip.mkv " + filters, consumerOptions, "sharpened", input);
  expectTheToolsFrames(scratch, plain, rendered, frames, width > 1, passes);
}

// Each rendered frame against the tool's passes on the plain one: luma as
// the tool gives it, chroma as it came.
void expectTheToolsFrames(const ScratchDirectory& scratch, const Y4mClip& plain, const Y4mClip& rendered,
                          int frames, bool withChroma, const ToolPasses& passes) {
  ASSERT_EQ(plain.frames.size(), static_cast<size_t>(frames));
  ASSERT_EQ(rendered.frames.size(), static_cast<size_t>(frames));
  for (int f = 0; f < frames; ++f) {
    SCOPED_TRACE("frame " + std::to_string(f));
    Y4mClip one = plain;
    one.frames = {plain.frames[f]};
    one.frameHeaders = {"FRAME"};
    Bytes expected = tool_testing::encodeY4m(one);
    for (const std::vector<std::string>& options : passes(f)) {
      std::vector<std::string> arguments = options;
      arguments.insert(arguments.end(), {"-", "-"});
      const RunResult tool = tool_testing::runKorvex(arguments, expected, scratch.path());
      ASSERT_TRUE(succeeded(tool, "korvex"));
      expected = tool.out;
    }
    const Y4mClip sharpened = tool_testing::decodeY4m(expected, one);
    ASSERT_TRUE(tool_testing::samePlane(sharpened.frames[0][0], rendered.frames[f][0])) << "luma";
    // MLT halves an odd width down for chroma: one pixel across has no
    // chroma of MLT's own, and ffmpeg reads whatever lies past the luma.
    const size_t chromaPlanes = withChroma ? plain.frames[f].size() : 1;
    for (size_t p = 1; p < chromaPlanes; ++p)
      ASSERT_TRUE(tool_testing::samePlane(plain.frames[f][p], rendered.frames[f][p])) << "chroma plane " << p;
  }
}

std::vector<std::vector<std::string>> oneDefaultPass(int) { return {{}}; }

// melt -query describes the service from its metadata: every slider with
// its bounds and default, keyframable.
TEST(MeltNative, QueryDescribesTheFilterWithTheSliders) {
  ScratchDirectory scratch;
  ASSERT_TRUE(prepareMelt(scratch));
  const RunResult query = tool_testing::runShell(
      meltEnvironment(scratch) + "melt -query filter=korvex </dev/null", scratch.path());
  ASSERT_TRUE(succeeded(query, "melt -query filter=korvex"));
  const std::string text(query.out.begin(), query.out.end());
  EXPECT_NE(text.find("identifier: korvex"), std::string::npos) << text;
  for (const SliderDescriptor& slider : kSliders) {
    SCOPED_TRACE(slider.option);
    const size_t at = text.find(std::string("identifier: ") + slider.option);
    ASSERT_NE(at, std::string::npos) << text;
    const std::string entry = text.substr(at, text.find("- identifier", at) - at);
    for (const std::string& line :
         {"minimum: " + std::to_string(slider.minimum), "maximum: " + std::to_string(slider.maximum),
          "default: " + std::to_string(slider.defaultValue), std::string("animation: yes")})
      EXPECT_NE(entry.find(line), std::string::npos) << line << " in " << entry;
  }
}

// Every YUV format MLT carries, at sizes from one pixel to just past 1080p,
// odd ones included, at the defaults. MLT itself carries packed 4:2:2 at
// even widths only (it cuts an odd one and scales back after the filters)
// and a 4:2:0 chroma sample of one pixel other than ffmpeg does, filtered or
// not: those sizes go to the formats that hold them.
TEST(MeltNative, SharpensEveryYuvFormatsOwnLumaAsTheToolDoes) {
  struct Case {
    const Format* format;
    int32_t width;
    int32_t height;
  };
  const Case cases[] = {
      {&kYuv422, 2, 3},    {&kYuv422, 98, 57},    {&kYuv422, 1920, 1081},
      {&kYuv420p, 1, 1},   {&kYuv420p, 7, 5},     {&kYuv420p, 1921, 1081},
      {&kYuv422p16, 2, 1}, {&kYuv422p16, 64, 35}, {&kYuv422p16, 1920, 1081},
  };
  SeededRandom random;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.format->mlt) + " " + std::to_string(c.width) + "x" + std::to_string(c.height));
    renderAndCompare(*c.format, c.width, c.height, 2, "-filter korvex", "", oneDefaultPass, random);
  }
}

std::string sliderValue(int slider, int32_t value) {
  return std::string(kSliders[slider].option) + "=" + std::to_string(value);
}

// At both ends of every slider, and beyond them, where the values are
// clamped; a text that is not a number takes the default (each with a
// warning in melt's log).
TEST(MeltNative, TakesTheSlidersBoundsAndClampsBeyondThem) {
  const auto& a = kSliders[kAmount];
  const auto& r = kSliders[kRange];
  const auto& t = kSliders[kThreshold];
  struct Case {
    std::string properties;
    std::vector<std::string> tool;
  };
  const Case cases[] = {
      {sliderValue(kAmount, a.maximum) + " " + sliderValue(kRange, r.maximum) + " " +
           sliderValue(kThreshold, t.minimum),
       {"--amount", std::to_string(a.maximum), "--range", std::to_string(r.maximum), "--threshold",
        std::to_string(t.minimum)}},
      {sliderValue(kAmount, a.minimum) + " " + sliderValue(kRange, r.minimum) + " " +
           sliderValue(kThreshold, t.maximum),
       {"--amount", std::to_string(a.minimum), "--range", std::to_string(r.minimum), "--threshold",
        std::to_string(t.maximum)}},
      {sliderValue(kAmount, a.maximum * 20) + " " + sliderValue(kRange, -3) + " threshold=sharp",
       {"--amount", std::to_string(a.maximum), "--range", std::to_string(r.minimum), "--threshold",
        std::to_string(t.defaultValue)}},
  };
  SeededRandom random;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.properties);
    renderAndCompare(
        kYuv422, 98, 57, 2, "-filter korvex " + c.properties, "",
        [&](int) { return std::vector<std::vector<std::string>>{c.tool}; }, random);
  }
}

// MLT's keyframes, as the editors write them: frame by frame the tool at
// the interpolated amount, rounded to the nearest.
TEST(MeltNative, KeyframedAmountIsTheToolsAtEachFramesInterpolatedValue) {
  const auto& a = kSliders[kAmount];
  constexpr int kFrames = 5;
  SeededRandom random;
  renderAndCompare(
      kYuv420p, 64, 36, kFrames,
      "-filter korvex amount=\"0=" + std::to_string(a.minimum) + ";" + std::to_string(kFrames - 1) + "=" +
          std::to_string(a.maximum) + "\"",
      "",
      [&](int f) {
        const double amount = a.minimum + (a.maximum - a.minimum) * static_cast<double>(f) / (kFrames - 1);
        return std::vector<std::vector<std::string>>{
            {"--amount", std::to_string(static_cast<int32_t>(std::round(amount)))}};
      },
      random);
}

// Two instances in one chain, frames rendered on four threads at once.
TEST(MeltNative, TwoInstancesOnFourRenderThreadsGiveTheToolsFrames) {
  SeededRandom random;
  renderAndCompare(
      kYuv422, 160, 90, 12, "-filter korvex amount=500 threshold=0 -filter korvex range=2", "real_time=-4",
      [](int) {
        return std::vector<std::vector<std::string>>{{"--amount", "500", "--threshold", "0"},
                                                     {"--range", "2"}};
      },
      random);
}

// Projects as Kdenlive and Shotcut write them with the native filter, its
// settings keyframed as Kdenlive keeps them, rendered by melt.
TEST(MeltNative, ProjectsFromKdenliveAndShotcutRenderAsTheTool) {
  constexpr int kFrames = 3;  // of the clip's 50
  const int32_t settings[kSliderCount] = {300, 3, 10};
  // Both keep the sliders' values themselves, Kdenlive as a keyframe at 0.
  const char* const projects[] = {"kdenlive-22.12.kdenlive", "shotcut-22.12.mlt"};
  ScratchDirectory scratch;
  ASSERT_TRUE(prepareMelt(scratch));
  // The projects' own size, so that nothing is scaled.
  ASSERT_TRUE(
      succeeded(tool_testing::runShell("ffmpeg -nostdin -v error -f lavfi -i testsrc2=size=640x360:rate=25 "
                                       "-frames:v 50 -pix_fmt yuv422p -c:v ffv1 clip.mkv",
                                       scratch.path()),
                "ffmpeg making the clip"));
  Y4mClip like;
  like.depth = 8;
  const std::regex effect("<filter id=\"filter0\"[^]*?</filter>");
  for (const std::string name : projects) {
    SCOPED_TRACE(name);
    const Bytes source =
        tool_testing::readFile(tool_testing::sourceDirectory() + "/tests/mlt/editors/" + name);
    std::string saved(source.begin(), source.end());
    saved = std::regex_replace(saved, std::regex("@ROOT@"), scratch.path());
    for (int i = 0; i < kSliderCount; ++i)
      saved = std::regex_replace(saved, std::regex("@VALUE" + std::to_string(i) + "@"),
                                 std::to_string(settings[i]));
    const std::string withoutEffect = std::regex_replace(saved, effect, "");
    ASSERT_NE(withoutEffect, saved);
    const std::string extension = name.substr(name.rfind('.'));
    tool_testing::writeFile(scratch.file("plain" + extension),
                            Bytes(withoutEffect.begin(), withoutEffect.end()));
    tool_testing::writeFile(scratch.file("sharpened" + extension), Bytes(saved.begin(), saved.end()));
    // Frame sizes as the projects' profile has them.
    like.header = "YUV4MPEG2 W640 H360";
    like.frames = {{Plane{640, 360, std::vector<uint32_t>(640 * 360)},
                    Plane{320, 360, std::vector<uint32_t>(320 * 360)},
                    Plane{320, 360, std::vector<uint32_t>(320 * 360)}}};
    const std::string range = " out=" + std::to_string(kFrames - 1);
    const Y4mClip plain =
        meltRender(scratch, kYuv422, "plain" + extension + range, "real_time=0", "plain", like);
    const Y4mClip rendered =
        meltRender(scratch, kYuv422, "sharpened" + extension + range, "real_time=0", "sharpened", like);
    expectTheToolsFrames(scratch, plain, rendered, kFrames, true, [&](int) {
      return std::vector<std::vector<std::string>>{{"--amount", std::to_string(settings[kAmount]), "--range",
                                                    std::to_string(settings[kRange]), "--threshold",
                                                    std::to_string(settings[kThreshold])}};
    });
  }
}

}  // namespace
}  // namespace korvex::mlt_testing
