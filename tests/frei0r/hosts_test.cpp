// korvex.so inside real frei0r hosts: ffmpeg's frei0r filter must give what
// the korvex tool gives for the same RGBA pictures, and melt's renders must
// differ from the unfiltered ones only by what the tool does to them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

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

::testing::AssertionResult succeeded(const RunResult& result, const std::string& what) {
  if (result.exitStatus == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << what << " failed with status " << result.exitStatus << " (signal "
                                       << result.signal << "): " << result.err;
}

::testing::AssertionResult readPicture(const std::string& path, RgbaPicture& picture) {
  if (!tool_testing::fileExists(path)) return ::testing::AssertionFailure() << path << " was not written";
  const tool_testing::PngPicture png = tool_testing::decodePng(tool_testing::readFile(path));
  if (png.depth != 8 || png.channels.size() != 4)
    return ::testing::AssertionFailure() << path << " is not 8-bit RGBA: " << png.channels.size()
                                         << " channels of " << png.depth << " bits";
  picture =
      RgbaPicture{png.width, png.height, std::vector<uint32_t>(static_cast<size_t>(png.width) * png.height)};
  uint8_t* bytes = picture.bytes();
  for (int32_t y = 0; y < png.height; ++y)
    for (int32_t x = 0; x < png.width; ++x)
      for (int c = 0; c < 4; ++c)
        bytes[(static_cast<size_t>(y) * png.width + x) * 4 + c] =
            static_cast<uint8_t>(png.channels[c].at(x, y));
  return ::testing::AssertionSuccess();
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

std::string frameName(const std::string& stem, int frame) {
  char name[64];
  std::snprintf(name, sizeof name, "%s_%02d.png", stem.c_str(), frame);
  return name;
}

// The tool on one picture, as a user runs it.
::testing::AssertionResult sharpenWithTool(const ScratchDirectory& scratch,
                                           const std::vector<std::string>& options, const std::string& input,
                                           const std::string& output) {
  std::vector<std::string> arguments = {"-q"};
  arguments.insert(arguments.end(), options.begin(), options.end());
  arguments.push_back(input);
  arguments.push_back(output);
  return succeeded(tool_testing::runKorvex(arguments, {}, scratch.path()), "korvex " + input);
}

struct FfmpegCase {
  const char* source;  // "testsrc2", or "random" for pictures of our own with random alpha
  int32_t width;
  int32_t height;
  const char* parameters;  // frei0r's filter_params; empty leaves the plug-in's defaults
  std::vector<std::string> toolOptions;
};

TEST(HostsTest, FfmpegsFrei0rFilterGivesWhatTheToolGives) {
  const FfmpegCase cases[] = {
      {"testsrc2", 320, 240, "", {}},
      {"testsrc2", 352, 288, "1|1|0", {"--amount", "500", "--range", "20", "--threshold", "0"}},
      {"testsrc2", 176, 144, "0.5|0.2|0.1", {"--amount", "251", "--range", "5", "--threshold", "50"}},
      // Clamped, and a NaN keeps the default.
      {"testsrc2", 320, 240, "3|-2|nan", {"--amount", "500", "--range", "1"}},
      // ffmpeg hands frei0r its frames with their rows' padding, which it
      // aligns to up to 64 bytes: widths of 16 pixels pack; heights may be odd.
      {"random", 112, 57, "0.25|0.75|0", {"--amount", "126", "--range", "15", "--threshold", "0"}},
      {"random", 16, 5, "1|0|0", {"--amount", "500", "--range", "1", "--threshold", "0"}},
  };
  constexpr int kFrames = 3;
  testing::SeededRandom random;
  for (const FfmpegCase& c : cases) {
    SCOPED_TRACE(std::string(c.source) + " " + std::to_string(c.width) + "x" + std::to_string(c.height) +
                 ", frei0r=korvex:" + c.parameters);
    ScratchDirectory scratch;
    if (std::string(c.source) == "random") {
      for (int f = 1; f <= kFrames; ++f)
        writePicture(scratch.file(frameName("in", f)), randomPicture(c.width, c.height, random));
    } else {
      ASSERT_TRUE(succeeded(tool_testing::runShell("ffmpeg -nostdin -v error -f lavfi -i testsrc2=size=" +
                                                       std::to_string(c.width) + "x" +
                                                       std::to_string(c.height) + ":rate=25 -frames:v " +
                                                       std::to_string(kFrames) + " -pix_fmt rgba in_%02d.png",
                                                   scratch.path()),
                            "ffmpeg making testsrc2 frames"));
    }
    const std::string filter = std::string("frei0r=korvex") + (*c.parameters ? ":" : "") + c.parameters;
    ASSERT_TRUE(succeeded(
        tool_testing::runShell(hostEnvironment(scratch) + "ffmpeg -nostdin -v error -i in_%02d.png -vf '" +
                                   filter + "' -pix_fmt rgba out_%02d.png",
                               scratch.path()),
        "ffmpeg -vf " + filter));
    for (int f = 1; f <= kFrames; ++f) {
      SCOPED_TRACE("frame " + std::to_string(f));
      ASSERT_TRUE(sharpenWithTool(scratch, c.toolOptions, frameName("in", f), frameName("tool", f)));
      RgbaPicture input, byTool, byFfmpeg;
      ASSERT_TRUE(readPicture(scratch.file(frameName("in", f)), input));
      ASSERT_TRUE(readPicture(scratch.file(frameName("tool", f)), byTool));
      ASSERT_TRUE(readPicture(scratch.file(frameName("out", f)), byFfmpeg));
      EXPECT_TRUE(samePicture(byTool, byFfmpeg));
      EXPECT_TRUE(untouchedWhereUnchanged(input, byTool, byFfmpeg));
      EXPECT_NE(input.pixels, byFfmpeg.pixels) << "nothing sharpened";
    }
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
  // melt packs the rows of the frames it hands frei0r: any size goes.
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
       {{"--amount", "500", "--threshold", "0"}, {"--range", "3"}}},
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
      ASSERT_TRUE(succeeded(
          tool_testing::runShell(meltRender(scratch, c.filters, stem, c.consumerOptions), scratch.path()),
          std::string("melt ") + c.filters));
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

TEST(HostsTest, InstallPutsThePlugInWhereFrei0rHostsLook) {
  ScratchDirectory scratch;
  ASSERT_TRUE(
      succeeded(tool_testing::runShell("DESTDIR='" + scratch.path() + "' '" KORVEX_CMAKE "' --install '" +
                                           KORVEX_BINARY_DIR + "' --component frei0r",
                                       scratch.path()),
                "cmake --install"));
  std::string directory = KORVEX_FREI0R_DIR;
  if (directory.empty() || directory[0] != '/')
    directory = std::string(KORVEX_INSTALL_PREFIX) + "/" + directory;
  const std::string installed = scratch.path() + directory + "/korvex.so";
  ASSERT_TRUE(tool_testing::fileExists(installed)) << installed;
  EXPECT_TRUE(tool_testing::readFile(installed) == tool_testing::readFile(KORVEX_FREI0R_PLUGIN));
  // melt finds it there by its file name.
  const RunResult query = tool_testing::runShell(
      "FREI0R_PATH='" + scratch.path() + directory + "' melt -query filter=frei0r.korvex </dev/null",
      scratch.path());
  ASSERT_TRUE(succeeded(query, "melt -query"));
  const std::string listing(query.out.begin(), query.out.end());
  EXPECT_NE(listing.find("identifier: frei0r.korvex"), std::string::npos) << listing;
  EXPECT_NE(listing.find("title: threshold"), std::string::npos) << listing;
}

}  // namespace
}  // namespace korvex::frei0r_testing
