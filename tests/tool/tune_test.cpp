// `korvex tune` through the real binary: every cell of a sheet is the
// tool's own output at the cell's settings, cut to the crop; a stream's
// frame is shown through its own Y'CbCr; bad options are refused.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>

#include "tests/tool/media_fixtures.h"
#include "tool/tune_sheet.h"

namespace korvex::tool_testing {
namespace {

using tool::CropRect;
using tool::SheetPlan;

// The crop the sheet's summary line names.
CropRect cropOf(const std::string& err) {
  // The summary names the crop as WxH+X+Y, while CropRect takes x, y, width, height, so groups 3
  // and 4 come first: "24x28+0+15" becomes {0, 15, 24, 28}.
  std::smatch match;
  const std::regex crop("crop (\\d+)x(\\d+)\\+(\\d+)\\+(\\d+) of ");
  if (!std::regex_search(err, match, crop)) {
    // With no match the failure is recorded without ending the test, and an empty crop is returned
    // instead of calling stoi on groups that did not match.
    ADD_FAILURE() << "no crop in: " << err;
    return {};
  }
  return CropRect{std::stoi(match[3]), std::stoi(match[4]), std::stoi(match[1]), std::stoi(match[2])};
}

// What the sheet shows at (x, y) of a picture at `at`, against what is
// expected there; the first differing pixel of a picture is reported.
::testing::AssertionResult sameCell(const PngPicture& sheet, tool::SheetPoint at, int zoom,
                                    const std::vector<Plane>& expected, const CropRect& crop) {
  // The counts must agree before the loop below, which reads sheet.channels with each index of
  // `expected`.
  if (sheet.channels.size() != expected.size())
    return ::testing::AssertionFailure()
           << "the sheet has " << sheet.channels.size() << " channels, not " << expected.size();
  // Each crop pixel fills a zoom × zoom block of the cell, so sheet offset (x, y) maps back to
  // crop pixel (x / zoom, y / zoom); at zoom 3, offsets 0, 1 and 2 all read crop column 0.
  for (int32_t y = 0; y < crop.height * zoom; ++y)
    for (int32_t x = 0; x < crop.width * zoom; ++x)
      for (size_t c = 0; c < expected.size(); ++c) {
        // The expected value lies in the full picture, so the crop's origin is added to the
        // scaled-down offset.
        const uint32_t want = expected[c].at(crop.x + x / zoom, crop.y + y / zoom);
        // The sheet value lies at the cell's top-left corner plus the unscaled offset.
        const uint32_t got = sheet.channels[c].at(at.x + x, at.y + y);
        if (want != got)
          return ::testing::AssertionFailure()
                 << "pixel (" << x / zoom << ", " << y / zoom << ") of the crop, channel " << c
                 << ": expected " << want << ", the sheet has " << got;
      }
  return ::testing::AssertionSuccess();
}

std::string text(int32_t value) { return std::to_string(value); }

// Channels are moved in, and may be empty for a caller that pushes them afterwards.
PngPicture pictureOf(int32_t width, int32_t height, int depth, std::vector<Plane> channels) {
  PngPicture picture;
  picture.width = width;
  picture.height = height;
  picture.depth = depth;
  picture.channels = std::move(channels);
  return picture;
}

struct PngKind {
  const char* name;
  int depth;
  int channels;
  // One PNG layout that the sheet must reproduce in depth and channel count.
  bool colourKey;  // gray 255 transparent: the tool keeps its pixels and moves others off it
};

// Each kind keeps its depth and channels on the sheet. The crop touches the
// picture's left and bottom edges, where the blur's edge rule shows.
TEST(TuneSheet, PngCellsAreTheToolsOutputCutToTheCrop) {
  testing::SeededRandom random;
  // The odd sizes keep the picture from matching any tile or crop evenly.
  constexpr int32_t kWidth = 61, kHeight = 43;
  // The crop starts at x 0 and ends at row 15 + 28 = 43, the picture's height, so it touches both
  // of those edges.
  const CropRect crop{0, 15, 24, 28};
  for (const PngKind& kind :
       {PngKind{"8-bit RGB", 8, 3, false}, PngKind{"16-bit gray and alpha", 16, 2, false},
        PngKind{"8-bit gray", 8, 1, false}, PngKind{"16-bit RGBA", 16, 4, false},
        PngKind{"8-bit gray with a colour key", 8, 1, true}}) {
    SCOPED_TRACE(kind.name);
    ScratchDirectory scratch;
    // The channels are left empty here and filled with one random plane each, at the kind's depth.
    PngPicture input = pictureOf(kWidth, kHeight, kind.depth, {});
    for (int c = 0; c < kind.channels; ++c)
      input.channels.push_back(randomPlane(kWidth, kHeight, kind.depth, random));
    const Bytes png = encodePng(input);
    // For the colour-key kind, a tRNS chunk naming gray 255 is added to the encoded bytes, and the
    // pixel data is left as it is.
    writeFile(scratch.file("in.png"),
              kind.colourKey ? withPngChunk(png, "tRNS", colourKeyChunk({255})) : png);

    // The plan repeats the command line below, so that sheetGeometry predicts the size and cell
    // positions the tool used: setting 0 (amount) down the rows, setting 2 (threshold) across, and
    // setting 1 (range) fixed at 3.
    SheetPlan plan;
    plan.rows = {0, {30, 400}};
    plan.columns = {2, {0, 100}};
    plan.fixedSetting = 1;
    plan.fixedValue = 3;
    plan.crop = crop;
    plan.zoom = 3;
    const RunResult run = runKorvex({"tune", "--vary", "amount,threshold", "--amount", "30,400",
                                     "--threshold", "0,100", "--range", "3", "--crop", "24x28+0+15", "--zoom",
                                     "3", scratch.file("in.png"), scratch.file("sheet.png")});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const PngPicture sheet = decodePng(readFile(scratch.file("sheet.png")));
    // The geometry gives the sheet's size, the position of the original, and one position per
    // cell.
    const tool::SheetGeometry geometry = tool::sheetGeometry(plan);
    ASSERT_EQ(sheet.width, geometry.width);
    ASSERT_EQ(sheet.height, geometry.height);
    // The sheet keeps the input's depth, 8 or 16, rather than converting it.
    EXPECT_EQ(sheet.depth, kind.depth);
    // The original's cell must be the input itself, cut to the crop and zoomed.
    EXPECT_TRUE(sameCell(sheet, geometry.original, plan.zoom, input.channels, crop)) << "the original";

    // Cells are counted row by row, with amount in the outer loop and threshold in the inner one,
    // the order this test expects of geometry.cells.
    size_t cell = 0;
    for (int32_t amount : plan.rows.values)
      for (int32_t threshold : plan.columns.values) {
        SCOPED_TRACE("amount " + text(amount) + ", threshold " + text(threshold));
        // Each cell is checked against a separate ordinary run of the tool at the cell's amount
        // and threshold with range 3, so the sheet must hold exactly the tool's own output.
        const RunResult tool =
            runKorvex({"-q", "--amount", text(amount), "--range", "3", "--threshold", text(threshold),
                       scratch.file("in.png"), scratch.file("out.png"), "-y"});
        ASSERT_EQ(tool.exitStatus, 0) << tool.err;
        const PngPicture output = decodePng(readFile(scratch.file("out.png")));
        // The whole output is decoded, but only its crop is compared with the cell.
        EXPECT_TRUE(sameCell(sheet, geometry.cells[cell++], plan.zoom, output.channels, crop));
      }
  }
}

// With no options: amount down the rows, range across, the default
// threshold, and a crop of the most detailed part, all named on stderr.
TEST(TuneSheet, DefaultsSpreadAmountAndRangeOverTheirSliders) {
  testing::SeededRandom random;
  ScratchDirectory scratch;
  const PngPicture input = pictureOf(150, 140, 8, {randomPlane(150, 140, 8, random)});
  writeFile(scratch.file("in.png"), encodePng(input));
  // The tool runs inside the scratch folder, so the relative names resolve there.
  const RunResult run = runKorvex({"tune", "--zoom", "1", "in.png", "sheet.png"}, {}, scratch.path());
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  // The summary line must name all five default values of each slider and the fixed threshold.
  EXPECT_NE(run.err.find("rows amount 1, 5, 25, 100, 500, columns range 1, 3, 5, 10, 20, threshold 50"),
            std::string::npos)
      << run.err;
  // The tool picks the crop itself, so the plan takes it from stderr, and the other fields from
  // the defaults just checked.
  SheetPlan plan;
  plan.rows = {0, {1, 5, 25, 100, 500}};
  plan.columns = {1, {1, 3, 5, 10, 20}};
  plan.fixedValue = 50;
  plan.crop = cropOf(run.err);
  // The 150x140 picture is larger than 128 in both directions, so the default crop keeps its full
  // size.
  EXPECT_EQ(plan.crop.width, 128);
  EXPECT_EQ(plan.crop.height, 128);
  const PngPicture sheet = decodePng(readFile(scratch.file("sheet.png")));
  const tool::SheetGeometry geometry = tool::sheetGeometry(plan);
  ASSERT_EQ(sheet.width, geometry.width);
  ASSERT_EQ(sheet.height, geometry.height);
  // The corners of the grid: the bounds of both sliders.
  for (size_t cell : {size_t{0}, size_t{4}, size_t{20}, size_t{24}}) {
    // With a 5 × 5 grid, cell / 5 picks the row and cell % 5 the column: cell 24 gives amount 500
    // at range 20, and cell 4 gives amount 1 at range 20.
    const int32_t amount = plan.rows.values[cell / 5], range = plan.columns.values[cell % 5];
    SCOPED_TRACE("amount " + text(amount) + ", range " + text(range));
    const RunResult tool =
        runKorvex({"-q", "-y", "--amount", text(amount), "--range", text(range), "in.png", "out.png"}, {},
                  scratch.path());
    ASSERT_EQ(tool.exitStatus, 0) << tool.err;
    // Zoom is 1 here, so cell pixels map one to one onto crop pixels.
    EXPECT_TRUE(sameCell(sheet, geometry.cells[cell], 1,
                         decodePng(readFile(scratch.file("out.png"))).channels, plan.crop));
  }
}

// A flat picture with one textured patch: the crop lands on the patch. A
// picture smaller than the default crop is shown whole.
TEST(TuneSheet, TheCropGoesWhereTheDetailIs) {
  testing::SeededRandom random;
  ScratchDirectory scratch;
  // A flat gray of 120 has no detail anywhere except the patch.
  Plane gray{200, 150, std::vector<uint32_t>(200 * 150, 120)};
  const Plane patch = noisePlane(40, 40, 8, random);
  // The 40x40 noise patch covers columns 130 to 169 and rows 90 to 129.
  for (int32_t y = 0; y < 40; ++y)
    for (int32_t x = 0; x < 40; ++x) gray.at(130 + x, 90 + y) = patch.at(x, y);
  writeFile(scratch.file("patch.png"), encodePng(pictureOf(200, 150, 8, {gray})));
  RunResult run =
      runKorvex({"tune", "--crop", "32x32", "--steps", "2", "patch.png", "a.png"}, {}, scratch.path());
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  const CropRect crop = cropOf(run.err);
  // A 32x32 crop that lies wholly on the patch starts between 130 and 130 + 40 − 32 = 138 across,
  // and between 90 and 98 down.
  EXPECT_TRUE(crop.x >= 130 && crop.x <= 138 && crop.y >= 90 && crop.y <= 98) << tool::describeCrop(crop);

  // At 60x50, the picture is smaller than the 128 default crop in both directions.
  writeFile(scratch.file("small.png"), encodePng(pictureOf(60, 50, 8, {randomPlane(60, 50, 8, random)})));
  run = runKorvex({"tune", "--steps", "2", "small.png", "b.png"}, {}, scratch.path());
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(tool::describeCrop(cropOf(run.err)), "60x50+0+0");
}

// BT.601 limited range, the matrix's inverse in plain arithmetic: with
// neutral chroma a pixel is gray at (Y - 16) * 255 / 219 of 8-bit luma.
uint32_t grayOf(uint32_t luma, int depth) {
  // Luma is first scaled to 8 bits by dividing by 2^(depth − 8): a 10-bit 940 becomes 235, and
  // (235 − 16) × 255 / 219 = 255.
  const double y = luma / std::ldexp(1.0, depth - 8);
  // The result is clamped, so luma below 16 shows as 0 and luma above 235 as 255.
  return static_cast<uint32_t>(std::lround(std::clamp((y - 16.0) * 255.0 / 219.0, 0.0, 255.0)));
}

struct StreamKind {
  const char* colourspace;
  int depth;
  int chromaShiftX;  // -1: mono
};

// The frame asked for (counted from 0) of a stream of three different
// ones; chroma is neutral, so the sheet's gray is the tool's luma.
TEST(TuneSheet, Y4mCellsShowTheToolsLumaOfTheFrameAskedFor) {
  testing::SeededRandom random;
  constexpr int32_t kWidth = 52, kHeight = 38;
  // One stream has chroma halved across (shift 1); the other is 10-bit with no chroma planes (-1).
  for (const StreamKind& kind : {StreamKind{"420jpeg", 8, 1}, StreamKind{"mono10", 10, -1}}) {
    SCOPED_TRACE(kind.colourspace);
    ScratchDirectory scratch;
    Y4mClip clip;
    clip.depth = kind.depth;
    clip.header = "YUV4MPEG2 W" + text(kWidth) + " H" + text(kHeight) + " F25:1 C" + kind.colourspace;
    for (int f = 0; f < 3; ++f) {
      clip.frames.push_back(
          randomY4mFrame(kWidth, kHeight, Y4mPlanes{kind.depth, kind.chromaShiftX, 1, false}, random));
      // Every plane after the luma is set to neutral chroma, 128 scaled to the depth, so the
      // sheet's gray depends on luma alone.
      for (size_t p = 1; p < clip.frames.back().size(); ++p)
        for (uint32_t& sample : clip.frames.back()[p].samples) sample = 128u << (kind.depth - 8);
      clip.frameHeaders.push_back("FRAME");
    }
    writeFile(scratch.file("in.y4m"), encodeY4m(clip));
    const RunResult run =
        runKorvex({"tune", "--frame", "1", "--vary", "range,amount", "--range", "2,9", "--amount", "60",
                   "--threshold", "5", "--crop", "20x16+32+0", "--zoom", "2", "in.y4m", "sheet.png"},
                  {}, scratch.path());
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const PngPicture sheet = decodePng(readFile(scratch.file("sheet.png")));
    // The sheet is 8-bit even for the 10-bit stream, since the colour shown is 8-bit.
    EXPECT_EQ(sheet.depth, 8);
    SheetPlan plan;
    // Setting 1 (range) goes down the rows and setting 0 (amount) has one column, as in the
    // command above.
    plan.rows = {1, {2, 9}};
    plan.columns = {0, {60}};
    plan.fixedValue = 5;
    plan.crop = {32, 0, 20, 16};
    plan.zoom = 2;
    plan.source = "frame 1";
    const tool::SheetGeometry geometry = tool::sheetGeometry(plan);
    ASSERT_EQ(sheet.width, geometry.width);

    // Converts each luma sample to 8-bit gray and repeats it in three channels, as an RGB sheet
    // shows a neutral-chroma pixel.
    auto shown = [&](const Plane& luma) {
      Plane gray = luma;
      for (uint32_t& sample : gray.samples) sample = grayOf(sample, kind.depth);
      return std::vector<Plane>{gray, gray, gray};
    };
    // frames[1][0] is the luma plane of frame 1, the frame asked for.
    EXPECT_TRUE(sameCell(sheet, geometry.original, 2, shown(clip.frames[1][0]), plan.crop)) << "the original";
    for (size_t cell = 0; cell < 2; ++cell) {
      const int32_t range = plan.rows.values[cell];
      SCOPED_TRACE("range " + text(range));
      // The plain run filters the whole stream; only frame 1's luma is compared.
      const RunResult tool = runKorvex(
          {"-q", "-y", "--range", text(range), "--amount", "60", "--threshold", "5", "in.y4m", "out.y4m"}, {},
          scratch.path());
      ASSERT_EQ(tool.exitStatus, 0) << tool.err;
      const Y4mClip output = decodeY4m(readFile(scratch.file("out.y4m")), clip);
      // If the filter left frame 1 unchanged, sharpened and original cells would look alike, and
      // the comparison would prove nothing.
      ASSERT_FALSE(output.frames[1][0] == clip.frames[1][0]) << "nothing to see: the frame did not change";
      EXPECT_TRUE(sameCell(sheet, geometry.cells[cell], 2, shown(output.frames[1][0]), plan.crop));
    }
  }
}

struct ColourCase {
  const char* name;
  std::string header;
  uint32_t y, cb, cr;
  uint32_t r, g, b;
};

// Saturated colours as each matrix codes them: the colour comes back
// within a level. A frame narrower than 1280 and lower than 720 is taken as
// BT.601, any other as BT.709.
TEST(TuneSheet, Y4mColoursFollowTheMatrixForTheFrameSize) {
  // Each case is one flat 4:4:4 colour. 64x48 is below both limits, so it uses BT.601. 1280x720
  // and the wide, low 1280x536 use BT.709, because their width is not below 1280. For
  // limited-range gray, (126 − 16) × 255 / 219 ≈ 128.
  const ColourCase cases[] = {
      {"BT.601 red", "YUV4MPEG2 W64 H48 C444", 81, 90, 240, 255, 0, 0},
      {"BT.601 green", "YUV4MPEG2 W64 H48 C444", 145, 54, 34, 0, 255, 0},
      {"BT.709 red", "YUV4MPEG2 W1280 H720 C444", 63, 102, 240, 255, 0, 0},
      {"BT.709 blue", "YUV4MPEG2 W1280 H720 C444", 32, 240, 118, 0, 0, 255},
      {"BT.709 red in a wide, low frame", "YUV4MPEG2 W1280 H536 C444", 63, 102, 240, 255, 0, 0},
      {"BT.601 full-range red", "YUV4MPEG2 W64 H48 C444 XCOLORRANGE=FULL", 76, 85, 255, 255, 0, 0},
      {"BT.601 limited-range gray", "YUV4MPEG2 W64 H48 C444", 126, 128, 128, 128, 128, 128},
  };
  for (const ColourCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory scratch;
    std::smatch size;
    // The frame's size is read from its own header, so the planes match what the header declares.
    std::regex_search(c.header, size, std::regex("W(\\d+) H(\\d+)"));
    const int32_t width = std::stoi(size[1]), height = std::stoi(size[2]);
    Y4mClip clip;
    clip.header = c.header;
    clip.frameHeaders = {"FRAME"};
    clip.frames.push_back({});
    // At 4:4:4 all three planes are full size, each holding a single value.
    for (uint32_t value : {c.y, c.cb, c.cr})
      clip.frames[0].push_back(
          Plane{width, height, std::vector<uint32_t>(static_cast<size_t>(width) * height, value)});
    writeFile(scratch.file("in.y4m"), encodeY4m(clip));
    const RunResult run =
        runKorvex({"tune", "--steps", "2", "--crop", "4x4+0+0", "--zoom", "1", "in.y4m", "sheet.png"}, {},
                  scratch.path());
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const PngPicture sheet = decodePng(readFile(scratch.file("sheet.png")));
    SheetPlan plan;
    // This plan only locates the cells: two steps give amount 1 and 500 down the rows, range 1 and
    // 20 across, and the default threshold.
    plan.rows = {0, {1, 500}};
    plan.columns = {1, {1, 20}};
    plan.fixedValue = 50;
    plan.crop = {0, 0, 4, 4};
    plan.source = "frame 0";
    // Cell 3 is the strongest, amount 500 at range 20. The frame is flat, so even this cell is
    // expected to show the coded colour.
    const tool::SheetPoint at = tool::sheetGeometry(plan).cells[3];
    const uint32_t expected[3] = {c.r, c.g, c.b};
    for (int channel = 0; channel < 3; ++channel)
      EXPECT_NEAR(static_cast<int>(sheet.channels[channel].at(at.x, at.y)),
                  static_cast<int>(expected[channel]), 1)
          << "channel " << channel;
  }
}

// Each refused with status 2 and one line that names the problem, and no
// sheet is written.
TEST(TuneSheet, BadOptionsAreRefused) {
  testing::SeededRandom random;
  ScratchDirectory scratch;
  writeFile(scratch.file("in.png"), encodePng(pictureOf(80, 60, 8, {randomPlane(80, 60, 8, random)})));
  Y4mClip clip;
  clip.header = "YUV4MPEG2 W32 H24 C420jpeg";
  for (int f = 0; f < 3; ++f) {
    clip.frames.push_back(randomY4mFrame(32, 24, Y4mPlanes{8, 1, 1, false}, random));
    clip.frameHeaders.push_back("FRAME");
  }
  writeFile(scratch.file("in.y4m"), encodeY4m(clip));

  // One set of bad arguments, with the text its error line must contain.
  struct Case {
    std::vector<std::string> arguments;
    const char* message;
  };
  const Case cases[] = {
      {{"--vary", "amount,amount", "in.png", "sheet.png"}, "--vary amount,amount: names amount twice"},
      {{"--vary", "threshold", "in.png", "sheet.png"},
       "--vary threshold: name two of amount, range and threshold"},
      {{"--vary", "amount,sharpness", "in.png", "sheet.png"}, "name two of amount, range and threshold"},
      {{"--crop", "64x64+40+0", "in.png", "sheet.png"},
       "--crop 64x64+40+0 is not inside in.png, which is 80x60"},
      {{"--crop", "81x10", "in.png", "sheet.png"}, "--crop 81x10 is not inside in.png"},
      {{"--crop", "10x", "in.png", "sheet.png"}, "--crop height: '' is not a whole number"},
      {{"--crop", "10+0+0", "in.png", "sheet.png"}, "--crop: '10+0+0' is not WxH+X+Y or WxH"},
      {{"--crop", "0x10+0+0", "in.png", "sheet.png"}, "--crop width 0 is out of range"},
      {{"--frame", "3", "in.y4m", "sheet.png"},
       "--frame 3 is past the end of in.y4m: it has 3 frames, counted from 0"},
      {{"--frame", "1", "in.png", "sheet.png"}, "--frame 1: in.png is a PNG picture, which has only frame 0"},
      {{"--frame", "-1", "in.y4m", "sheet.png"}, "--frame -1 is out of range"},
      {{"--threshold", "10,20", "in.png", "sheet.png"},
       "--threshold 10, 20: only a slider that varies takes a list"},
      {{"--amount", "0,25", "in.png", "sheet.png"},
       "--amount 0 is out of range: the module's slider takes 1 to 500"},
      {{"--vary", "threshold,range", "--threshold", "501", "in.png", "sheet.png"},
       "--threshold 501 is out of range"},
      {{"--range", "x", "in.png", "sheet.png"}, "--range: 'x' is not a whole number"},
      {{"--zoom", "0", "in.png", "sheet.png"}, "--zoom 0 is out of range: 1 to 16"},
      {{"--steps", "1", "in.png", "sheet.png"}, "--steps 1 is out of range: 2 to 12"},
      {{"--zoom", "16", "--steps", "12", "--crop", "80x60", "in.png", "sheet.png"}, "the sheet would be "},
      {{"--sharpness", "3", "in.png", "sheet.png"}, "unknown option --sharpness"},
      {{"in.png"}, "missing SHEET.png after in.png"},
      {{"in.png", "sheet.jpg"}, "sheet.jpg: the sheet is a PNG picture; name it .png"},
  };
  for (const Case& c : cases) {
    // Each case is placed after "tune", so it runs as that subcommand.
    std::vector<std::string> arguments = {"tune"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const RunResult run = runKorvex(arguments, {}, scratch.path());
    EXPECT_EQ(run.exitStatus, 2) << c.message;
    // rfind at position 0 returns 0 only when stderr begins with the prefix.
    EXPECT_EQ(run.err.rfind("korvex: tune: ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << "expected '" << c.message << "' in: " << run.err;
    // Exactly one newline means the refusal is a single line.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    // Only the two inputs may remain, so a refused case must not leave a sheet or any other file
    // behind.
    EXPECT_EQ(scratch.entries(), (std::vector<std::string>{"in.png", "in.y4m"})) << c.message;
  }
}

TEST(TuneSheet, HelpShowsTheOptions) {
  const RunResult run = runKorvex({"tune", "--help"});
  EXPECT_EQ(run.exitStatus, 0);
  // Help goes to standard output, which is kept as bytes and is turned into text here.
  const std::string out(run.out.begin(), run.out.end());
  for (const char* line : {"Usage: korvex tune [options] INPUT SHEET.png", "--vary A,B", "--crop WxH+X+Y",
                           "--frame N          the frame of a YUV4MPEG2 stream, counted from 0"})
    EXPECT_NE(out.find(line), std::string::npos) << out;
  // The top-level help must also list the tune usage.
  const RunResult main = runKorvex({"--help"});
  EXPECT_NE(std::string(main.out.begin(), main.out.end()).find("korvex tune [options] INPUT SHEET.png"),
            std::string::npos);
}

}  // namespace
}  // namespace korvex::tool_testing
