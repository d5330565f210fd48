// korvex.so inside real frei0r hosts: ffmpeg's frei0r filter and GStreamer's
// frei0r element must give what the korvex tool gives for the same RGBA
// pictures, and melt's renders must differ from the unfiltered ones only by
// what the tool does to them. Where ffmpeg pads the rows it hands over, the
// plug-in warns once, and nowhere else.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/frei0r/host_runs.h"
#include "tests/frei0r/rgba_pictures.h"
#include "tests/tool/media_fixtures.h"

namespace korvex::frei0r_testing {
namespace {

using tool_testing::RunResult;
using tool_testing::ScratchDirectory;

std::string pluginDirectory() {
  const std::string path = KORVEX_FREI0R_PLUGIN;
  return path.substr(0, path.rfind('/'));
}

// Hosts find the plug-in in FREI0R_PATH before any installed copy; HOME
// points into the scratch folder so that a user's own ~/.frei0r-1 stays out.
std::string hostEnvironment(const ScratchDirectory& scratch) {
  return "FREI0R_PATH='" + pluginDirectory() + "' HOME='" + scratch.path() + "' ";
}

// How the plug-in's warning about ffmpeg's padded rows starts.
constexpr const char* kPaddedRowsWarning = "korvex.so: ";
// The plug-in's defaults as frei0r parameters: amount 25 of 500, range 10 of
// 20, threshold 50 of 500.
constexpr const char* kDefaultParameters = "0.05|0.5|0.1";
// The same as the tool's options.
constexpr const char* kDefaultToolOptions = "--amount 25 --range 10 --threshold 50 ";

size_t occurrences(const std::string& text, const std::string& what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

::testing::AssertionResult noWarning(const RunResult& result) {
  if (result.err.find(kPaddedRowsWarning) == std::string::npos) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the plug-in warned: " << result.err;
}

void writePicture(const std::string& path, const RgbaPicture& picture) {
  tool_testing::PngPicture png;
  png.width = picture.width;
  png.height = picture.height;
  for (int c = 0; c < 4; ++c) {
    tool_testing::Plane plane{picture.width, picture.height, {}};
    for (int32_t y = 0; y < picture.height; ++y)
      for (int32_t x = 0; x < picture.width; ++x) plane.samples.push_back(picture.sample(x, y, c));
    png.channels.push_back(plane);
  }
  tool_testing::writeFile(path, tool_testing::encodePng(png));
}

constexpr int kFrames = 3;

std::string sizeName(int32_t width, int32_t height) {
  return std::to_string(width) + "x" + std::to_string(height);
}

// in_01.png to in_03.png: "testsrc2" made by ffmpeg, or "random" pictures of
// our own with random alpha.
void writeInputFrames(const ScratchDirectory& scratch, const std::string& source, int32_t width,
                      int32_t height, testing::SeededRandom& random) {
  if (source == "random") {
    for (int f = 1; f <= kFrames; ++f) {
      // A black first and a white last pixel: even a frame of a few pixels
      // then has an edge to sharpen, whatever the seed.
      RgbaPicture picture = randomPicture(width, height, random);
      picture.pixels.front() = 0xff000000u;
      picture.pixels.back() = 0xffffffffu;
      writePicture(scratch.file(frameName("in", f)), picture);
    }
    return;
  }
  ASSERT_TRUE(succeeded(tool_testing::runShell("ffmpeg -nostdin -v error -f lavfi -i testsrc2=size=" +
                                                   sizeName(width, height) + ":rate=25 -frames:v " +
                                                   std::to_string(kFrames) + " -pix_fmt rgba in_%02d.png",
                                               scratch.path()),
                        "ffmpeg making testsrc2 frames"));
}

// Every frame a host wrote as STEM_01.png and on, beside the tool's own
// result for the same input frame.
void expectTheToolsFrames(const ScratchDirectory& scratch, const std::vector<std::string>& toolOptions,
                          const std::string& stem) {
  for (int f = 1; f <= kFrames; ++f) {
    SCOPED_TRACE("frame " + std::to_string(f));
    ASSERT_TRUE(sharpenWithTool(scratch, toolOptions, frameName("in", f), frameName("tool", f)));
    RgbaPicture input, byTool, byHost;
    ASSERT_TRUE(readPicture(scratch.file(frameName("in", f)), input));
    ASSERT_TRUE(readPicture(scratch.file(frameName("tool", f)), byTool));
    ASSERT_TRUE(readPicture(scratch.file(frameName(stem, f)), byHost));
    EXPECT_TRUE(samePicture(byTool, byHost));
    EXPECT_TRUE(untouchedWhereUnchanged(input, byTool, byHost));
    EXPECT_NE(input.pixels, byHost.pixels) << "nothing sharpened";
  }
}

// At ffmpeg's warning level, where the plug-in's warning goes.
RunResult ffmpegFilter(const ScratchDirectory& scratch, const std::string& filters, const std::string& stem,
                       const std::string& logLevel = "warning") {
  return tool_testing::runShell(hostEnvironment(scratch) + "ffmpeg -nostdin -loglevel " + logLevel +
                                    " -i in_%02d.png -vf '" + filters + "' -pix_fmt rgba " + stem +
                                    "_%02d.png",
                                scratch.path());
}

struct FfmpegCase {
  const char* source;  // see writeInputFrames
  int32_t width;
  int32_t height;
  const char* parameters;  // frei0r's filter_params; empty leaves the plug-in's defaults
  std::vector<std::string> toolOptions;
};

TEST(HostsTest, FfmpegsFrei0rFilterGivesWhatTheToolGives) {
  const FfmpegCase cases[] = {
      {"testsrc2", 320, 240, "", {}},
      {"testsrc2", 1920, 1080, "", {}},
      {"testsrc2", 352, 288, "1|1|0", {"--amount", "500", "--range", "20", "--threshold", "0"}},
      {"testsrc2", 176, 144, "0.5|0.2|0.1", {"--amount", "250", "--range", "4", "--threshold", "50"}},
      // Clamped, and a NaN keeps the default.
      {"testsrc2", 320, 240, "3|-2|nan", {"--amount", "500", "--range", "1"}},
      // ffmpeg hands frei0r its frames with their rows' padding, which it
      // aligns to up to 64 bytes: widths of 16 pixels pack; heights may be odd.
      {"random", 112, 57, "0.25|0.75|0", {"--amount", "125", "--range", "15", "--threshold", "0"}},
      {"random", 16, 5, "1|0|0", {"--amount", "500", "--range", "1", "--threshold", "0"}},
      // One row: no row for the padding to move, so no warning either.
      {"random", 99, 1, "1|0.5|0", {"--amount", "500", "--range", "10", "--threshold", "0"}},
  };
  testing::SeededRandom random;
  for (const FfmpegCase& c : cases) {
    SCOPED_TRACE(std::string(c.source) + " " + sizeName(c.width, c.height) +
                 ", frei0r=korvex:" + c.parameters);
    ScratchDirectory scratch;
    writeInputFrames(scratch, c.source, c.width, c.height, random);
    const std::string filter = std::string("frei0r=korvex") + (*c.parameters ? ":" : "") + c.parameters;
    const RunResult run = ffmpegFilter(scratch, filter, "out");
    ASSERT_TRUE(succeeded(run, "ffmpeg -vf " + filter));
    EXPECT_TRUE(noWarning(run));
    expectTheToolsFrames(scratch, c.toolOptions, "out");
  }
}

// The filter line of the warning: -vf "..." with the frame's own numbers.
std::string filtersFromWarning(const std::string& warning) {
  const std::string start = "-vf \"";
  const size_t begin = warning.find(start);
  if (begin == std::string::npos) return "";
  const size_t end = warning.find('"', begin + start.size());
  if (end == std::string::npos) return "";
  return warning.substr(begin + start.size(), end - begin - start.size());
}

// The plug-in sees that ffmpeg hosts it, but not how far ffmpeg pads the
// rows: at a width that is not a multiple of 16 it warns once, through
// ffmpeg's log, and the filters its warning gives, with the user's settings,
// sharpen those frames as the tool does, alpha included, down to a width of
// one pixel; its korvex pipe carries the same settings.
TEST(HostsTest, FfmpegWarnsOnceWhereItPadsRowsAndTheWayOutGivesWhatTheToolGives) {
  struct Size {
    const char* source;  // see writeInputFrames
    int32_t width;
    int32_t height;
    const char* parameters;  // frei0r's filter_params; empty leaves the plug-in's defaults
    std::vector<std::string> toolOptions;
  };
  const Size sizes[] = {
      {"testsrc2", 854, 480, "", {}},
      {"testsrc2", 1080, 1920, "", {}},
      {"random", 1, 9, "", {}},
      {"random", 7, 5, "", {}},
      {"random", 99, 57, "0.12|0.2|0.04", {"--amount", "60", "--range", "4", "--threshold", "20"}},
      {"random", 854, 48, "1|0.05|0", {"--amount", "500", "--range", "1", "--threshold", "0"}}};
  testing::SeededRandom random;
  for (const Size& size : sizes) {
    const std::string name = sizeName(size.width, size.height);
    const std::string filter = std::string("frei0r=korvex") + (*size.parameters ? ":" : "") + size.parameters;
    SCOPED_TRACE(std::string(size.source) + " " + name + ", " + filter);
    ScratchDirectory scratch;
    writeInputFrames(scratch, size.source, size.width, size.height, random);
    const RunResult plain = ffmpegFilter(scratch, filter, "plain");
    ASSERT_TRUE(succeeded(plain, "ffmpeg -vf " + filter));
    EXPECT_EQ(occurrences(plain.err, kPaddedRowsWarning), 1u) << plain.err;
    EXPECT_NE(plain.err.find(name + " frames"), std::string::npos) << plain.err;
    // The tool's pipe carries the same settings, in the module's values.
    std::string toolSettings;
    for (const std::string& option : size.toolOptions) toolSettings += option + " ";
    if (toolSettings.empty()) toolSettings = kDefaultToolOptions;
    EXPECT_NE(plain.err.find("| korvex " + toolSettings + "- - |"), std::string::npos) << plain.err;

    const RunResult quiet = ffmpegFilter(scratch, filter, "quiet", "quiet");
    ASSERT_TRUE(succeeded(quiet, "ffmpeg -loglevel quiet -vf " + filter));
    EXPECT_EQ(quiet.err, "");

    const std::string wayOut = filtersFromWarning(plain.err);
    ASSERT_NE(wayOut, "") << plain.err;
    const std::string settings =
        std::string("frei0r=korvex:") + (*size.parameters ? size.parameters : kDefaultParameters);
    EXPECT_NE(wayOut.find("," + settings + ","), std::string::npos) << wayOut;
    const RunResult padded = ffmpegFilter(scratch, wayOut, "padded");
    ASSERT_TRUE(succeeded(padded, "ffmpeg -vf " + wayOut));
    EXPECT_TRUE(noWarning(padded));
    expectTheToolsFrames(scratch, size.toolOptions, "padded");
  }
}

// melt renders to RGBA PNG frames with no conversion after the filters.
std::string meltRender(const ScratchDirectory& scratch, const std::string& filters, const std::string& stem,
                       const std::string& consumerOptions = "") {
  return hostEnvironment(scratch) + "melt -silent clip.mkv " + filters + " -consumer avformat:" + stem +
         "_%02d.png vcodec=png pix_fmt=rgba mlt_image_format=rgba " + consumerOptions + " </dev/null";
}

struct MeltCase {
  const char* what;
  const char* filters;
  const char* consumerOptions;
  std::vector<std::vector<std::string>> toolPasses;  // the tool's options for each filter in the chain
};

TEST(HostsTest, MeltsRenderDiffersFromTheUnfilteredOneOnlyByTheFilter) {
  constexpr int kFrames = 6;
  // melt packs the rows of the frames it hands frei0r: any size goes, with
  // no warning.
  struct Clip {
    const char* source;
    int32_t width;
    int32_t height;
  };
  const Clip clips[] = {{"testsrc2=size=320x180", 320, 180}, {"testsrc2=size=320x240,scale=99x57", 99, 57}};
  const MeltCase cases[] = {
      {"one filter at its defaults", "-filter frei0r.korvex", "", {{}}},
      // Two instances in one chain, frames rendered on four threads at once.
      {"two filters, four render threads",
       "-filter frei0r.korvex amount=1 threshold=0 -filter frei0r.korvex range=0.1",
       "real_time=-4",
       {{"--amount", "500", "--threshold", "0"}, {"--range", "2"}}},
  };
  for (const Clip& clip : clips) {
    SCOPED_TRACE(clip.source);
    ScratchDirectory scratch;
    ASSERT_TRUE(succeeded(tool_testing::runShell("ffmpeg -nostdin -v error -f lavfi -i '" +
                                                     std::string(clip.source) + ",format=bgra' -frames:v " +
                                                     std::to_string(kFrames) + " -c:v ffv1 clip.mkv",
                                                 scratch.path()),
                          "ffmpeg making the clip"));
    ASSERT_TRUE(succeeded(tool_testing::runShell(meltRender(scratch, "", "plain"), scratch.path()),
                          "melt, unfiltered"));
    int run = 0;
    for (const MeltCase& c : cases) {
      SCOPED_TRACE(c.what);
      const std::string stem = "sharp" + std::to_string(++run);
      const RunResult render =
          tool_testing::runShell(meltRender(scratch, c.filters, stem, c.consumerOptions), scratch.path());
      ASSERT_TRUE(succeeded(render, std::string("melt ") + c.filters));
      EXPECT_TRUE(noWarning(render));
      for (int f = 1; f <= kFrames; ++f) {
        SCOPED_TRACE("frame " + std::to_string(f));
        std::string expectedName = frameName("plain", f);
        for (size_t pass = 0; pass < c.toolPasses.size(); ++pass) {
          const std::string next = frameName(stem + "_tool" + std::to_string(pass), f);
          ASSERT_TRUE(sharpenWithTool(scratch, c.toolPasses[pass], expectedName, next));
          expectedName = next;
        }
        RgbaPicture plain, expected, rendered;
        ASSERT_TRUE(readPicture(scratch.file(frameName("plain", f)), plain));
        ASSERT_EQ(plain.width, clip.width);
        ASSERT_EQ(plain.height, clip.height);
        ASSERT_TRUE(readPicture(scratch.file(expectedName), expected));
        ASSERT_TRUE(readPicture(scratch.file(frameName(stem, f)), rendered));
        EXPECT_TRUE(samePicture(expected, rendered));
        EXPECT_TRUE(untouchedWhereUnchanged(plain, expected, rendered));
        EXPECT_NE(plain.pixels, rendered.pixels) << "nothing sharpened";
      }
      EXPECT_FALSE(tool_testing::fileExists(scratch.file(frameName(stem, kFrames + 1))))
          << "more frames than the clip";
    }
  }
}

// GStreamer's frei0r element, frei0r-filter-korvex, on raw RGBA frames
// read from one file and written to another.
struct GstreamerCase {
  int32_t width;
  int32_t height;
  const char* properties;
  std::vector<std::string> toolOptions;
};

TEST(HostsTest, GstreamersFrei0rElementGivesWhatTheToolGives) {
  const GstreamerCase cases[] = {
      {854, 480, "", {}},
      {99, 57, "amount=1 range=0.25 threshold=0", {"--amount", "500", "--range", "5", "--threshold", "0"}},
  };
  testing::SeededRandom random;
  for (const GstreamerCase& c : cases) {
    SCOPED_TRACE(sizeName(c.width, c.height) + " " + c.properties);
    ScratchDirectory scratch;
    writeInputFrames(scratch, "random", c.width, c.height, random);
    tool_testing::Bytes raw;
    for (int f = 1; f <= kFrames; ++f) {
      RgbaPicture picture;
      ASSERT_TRUE(readPicture(scratch.file(frameName("in", f)), picture));
      raw.insert(raw.end(), picture.bytes(), picture.bytes() + picture.pixels.size() * sizeof(uint32_t));
    }
    tool_testing::writeFile(scratch.file("in.rgba"), raw);
    // The plug-in registry lives under HOME, in the scratch folder: made
    // afresh, with this build's korvex.so.
    const RunResult run = tool_testing::runShell(
        hostEnvironment(scratch) +
            "gst-launch-1.0 -q filesrc location=in.rgba ! rawvideoparse format=rgba width=" +
            std::to_string(c.width) + " height=" + std::to_string(c.height) +
            " framerate=25/1 ! frei0r-filter-korvex " + c.properties + " ! filesink location=out.rgba",
        scratch.path());
    ASSERT_TRUE(succeeded(run, "gst-launch-1.0"));
    EXPECT_TRUE(noWarning(run));
    const tool_testing::Bytes out = tool_testing::readFile(scratch.file("out.rgba"));
    const size_t frameBytes = static_cast<size_t>(c.width) * c.height * sizeof(uint32_t);
    ASSERT_EQ(out.size(), frameBytes * kFrames);
    for (int f = 1; f <= kFrames; ++f) {
      RgbaPicture picture{c.width, c.height, std::vector<uint32_t>(frameBytes / sizeof(uint32_t))};
      std::memcpy(picture.bytes(), out.data() + frameBytes * (f - 1), frameBytes);
      writePicture(scratch.file(frameName("gst", f)), picture);
    }
    expectTheToolsFrames(scratch, c.toolOptions, "gst");
  }
}

}  // namespace
}  // namespace korvex::frei0r_testing
