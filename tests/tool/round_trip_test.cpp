// Every supported layout and depth through the real binary: luma as the
// reference filter makes it on the 12-bit scale, everything else byte for
// byte as it came in.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "tests/tool/media_fixtures.h"

namespace korvex::tool_testing {
namespace {

struct Y4mCase {
  const char* colourspace;  // the C tag's value; empty for a header without one
  int depth;
  int chromaShiftX;  // -1: mono
  int chromaShiftY;
  bool alpha;
};

void PrintTo(const Y4mCase& c, std::ostream* os) { *os << "C" << c.colourspace; }

std::string caseName(const ::testing::TestParamInfo<Y4mCase>& info) {
  const std::string tag = info.param.colourspace;
  return tag.empty() ? "no_tag" : "C" + tag;
}

class Y4mRoundTrip : public ::testing::TestWithParam<Y4mCase> {};

// An odd size, so that chroma rounds up and the fields differ in height, and
// a second frame with frame parameters of its own. The stream is interlaced
// (It): each frame is two fields.
Y4mClip clipFor(const Y4mCase& c, testing::SeededRandom& random) {
  constexpr int32_t kWidth = 45, kHeight = 31;
  Y4mClip clip;
  clip.depth = c.depth;
  clip.header = std::string("YUV4MPEG2 W45 H31 F30000:1001 It A10:11") +
                (*c.colourspace ? std::string(" C") + c.colourspace : "") + " XYSCSS=ANY XCOLORRANGE=FULL";
  clip.frameHeaders = {"FRAME", "FRAME Ib XFRAME=2"};
  for (int f = 0; f < 2; ++f) {
    clip.frames.push_back(
        randomY4mFrame(kWidth, kHeight, Y4mPlanes{c.depth, c.chromaShiftX, c.chromaShiftY, c.alpha}, random));
  }
  return clip;
}

// The luma of a frame of two fields: each field, every other row from row 0
// or row 1, sharpened as a picture of its own.
Plane expectedFieldLuma(const Plane& input, int depth, const reference::Settings& settings) {
  Plane result = input;
  for (int32_t first = 0; first < 2 && first < input.height; ++first) {
    Plane field{input.width, (input.height - first + 1) / 2, {}};
    for (int32_t y = first; y < input.height; y += 2)
      for (int32_t x = 0; x < input.width; ++x) field.samples.push_back(input.at(x, y));
    const Plane sharpened = expectedLuma(field, depth, settings);
    for (int32_t y = first; y < input.height; y += 2)
      for (int32_t x = 0; x < input.width; ++x) result.at(x, y) = sharpened.at(x, y / 2);
  }
  return result;
}

// fields: which frames hold two fields; none when empty.
void expectSharpened(const Y4mClip& input, const Bytes& output, const reference::Settings& settings,
                     const std::vector<bool>& fields = {}) {
  const Y4mClip result = decodeY4m(output, input);
  EXPECT_EQ(result.header, input.header);
  EXPECT_EQ(result.frameHeaders, input.frameHeaders);
  ASSERT_EQ(result.frames.size(), input.frames.size());
  for (size_t f = 0; f < input.frames.size(); ++f) {
    SCOPED_TRACE("frame " + std::to_string(f + 1));
    const Plane& luma = input.frames[f][0];
    const bool twoFields = f < fields.size() && fields[f];
    EXPECT_TRUE(samePlane(twoFields ? expectedFieldLuma(luma, input.depth, settings)
                                    : expectedLuma(luma, input.depth, settings),
                          result.frames[f][0]));
    for (size_t p = 1; p < input.frames[f].size(); ++p)
      EXPECT_TRUE(samePlane(input.frames[f][p], result.frames[f][p])) << "plane " << p << " changed";
  }
}

TEST_P(Y4mRoundTrip, LumaFollowsTheReferenceAndTheRestPassesThrough) {
  testing::SeededRandom random;
  ScratchDirectory scratch;
  const Y4mClip clip = clipFor(GetParam(), random);
  writeFile(scratch.file("in.y4m"), encodeY4m(clip));

  const RunResult run = runKorvex({"-q", "in.y4m", "out.y4m"}, {}, scratch.path());
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.err, "");
  expectSharpened(clip, readFile(scratch.file("out.y4m")), reference::Settings(), {true, true});
  EXPECT_EQ(scratch.entries(), (std::vector<std::string>{"in.y4m", "out.y4m"}));
}

TEST_P(Y4mRoundTrip, StandardInputToStandardOutputWithOtherSettings) {
  testing::SeededRandom random;
  const Y4mClip clip = clipFor(GetParam(), random);
  const RunResult run = runKorvex(
      {"--amount", "180", "--range=3", "--threshold", "4", "--threads", "3", "-", "-"}, encodeY4m(clip));
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  expectSharpened(clip, run.out, reference::Settings{180, 3, 4}, {true, true});
}

INSTANTIATE_TEST_SUITE_P(
    Colourspaces, Y4mRoundTrip,
    ::testing::Values(Y4mCase{"420jpeg", 8, 1, 1, false}, Y4mCase{"420paldv", 8, 1, 1, false},
                      Y4mCase{"420mpeg2", 8, 1, 1, false}, Y4mCase{"420", 8, 1, 1, false},
                      Y4mCase{"", 8, 1, 1, false}, Y4mCase{"411", 8, 2, 0, false},
                      Y4mCase{"422", 8, 1, 0, false}, Y4mCase{"444", 8, 0, 0, false},
                      Y4mCase{"444alpha", 8, 0, 0, true}, Y4mCase{"mono", 8, -1, -1, false},
                      Y4mCase{"420p9", 9, 1, 1, false}, Y4mCase{"420p10", 10, 1, 1, false},
                      Y4mCase{"422p10", 10, 1, 0, false}, Y4mCase{"444p12", 12, 0, 0, false},
                      Y4mCase{"422p14", 14, 1, 0, false}, Y4mCase{"420p16", 16, 1, 1, false},
                      Y4mCase{"444p16", 16, 0, 0, false}, Y4mCase{"mono10", 10, -1, -1, false},
                      Y4mCase{"mono12", 12, -1, -1, false}, Y4mCase{"mono16", 16, -1, -1, false}),
    caseName);

struct InterlacingCase {
  const char* name;
  const char* interlacing;  // the stream header's I parameter; empty for none
  std::vector<std::string> frameHeaders;
  std::vector<bool> fields;  // which frames are two fields
};

void PrintTo(const InterlacingCase& c, std::ostream* os) { *os << c.name; }

class Interlacing : public ::testing::TestWithParam<InterlacingCase> {};

// Fields taken at different times are sharpened each on its own, so that
// one field's edges do not reach into the other; whole frames as a whole.
TEST_P(Interlacing, FieldsAreSharpenedOneByOne) {
  const InterlacingCase& c = GetParam();
  testing::SeededRandom random;
  Y4mClip clip;
  clip.header =
      std::string("YUV4MPEG2 W40 H26 F25:1 C420jpeg") + (*c.interlacing ? " I" : "") + c.interlacing;
  clip.frameHeaders = c.frameHeaders;
  for (size_t f = 0; f < c.frameHeaders.size(); ++f) {
    clip.frames.push_back(randomY4mFrame(40, 26, Y4mPlanes{8, 1, 1, false}, random));
    // The two ways differ on this picture, or the case would prove nothing.
    ASSERT_FALSE(expectedLuma(clip.frames[f][0], 8, reference::Settings()) ==
                 expectedFieldLuma(clip.frames[f][0], 8, reference::Settings()));
  }
  const RunResult run = runKorvex({"-q", "-", "-"}, encodeY4m(clip));
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  expectSharpened(clip, run.out, reference::Settings(), c.fields);
}

INSTANTIATE_TEST_SUITE_P(
    StreamHeaders, Interlacing,
    ::testing::Values(InterlacingCase{"none", "", {"FRAME", "FRAME"}, {false, false}},
                      InterlacingCase{"progressive", "p", {"FRAME"}, {false}},
                      InterlacingCase{"unknown", "?", {"FRAME"}, {false}},
                      InterlacingCase{"top_first", "t", {"FRAME", "FRAME Ipii"}, {true, true}},
                      InterlacingCase{"bottom_first", "b", {"FRAME"}, {true}},
                      // Mixed: each frame's I parameter says; one that does not is taken
                      // as two fields.
                      InterlacingCase{"mixed",
                                      "m",
                                      {"FRAME Itii", "FRAME I1pp", "FRAME Ibip", "FRAME XOTHER=1", "FRAME I"},
                                      {true, false, true, true, true}}),
    [](const ::testing::TestParamInfo<InterlacingCase>& info) { return std::string(info.param.name); });

// Frames of an Im stream whose I does not say are sharpened as two fields,
// as the case above shows, and the run says how many there were.
TEST(MixedInterlacing, FramesThatDoNotSayAreCountedInANote) {
  testing::SeededRandom random;
  Y4mClip clip;
  clip.header = "YUV4MPEG2 W40 H26 F25:1 C420jpeg Im";
  clip.frameHeaders = {"FRAME Ixq", "FRAME Itip", "FRAME I", "FRAME Ibpp"};
  for (size_t f = 0; f < clip.frameHeaders.size(); ++f)
    clip.frames.push_back(randomY4mFrame(40, 26, Y4mPlanes{8, 1, 1, false}, random));
  const RunResult run = runKorvex({"-", "-"}, encodeY4m(clip));
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  expectSharpened(clip, run.out, reference::Settings(), {true, true, true, false});
  EXPECT_NE(run.err.find("korvex: stdin: 2 of its frames did not say by their I (Ixpx or Ixix) whether they "
                         "hold two fields; they were sharpened as two fields each, which never mixes them\n"),
            std::string::npos)
      << run.err;
}

struct PngCase {
  const char* name;
  int depth;
  int channels;
  bool interlaced;
};

void PrintTo(const PngCase& c, std::ostream* os) { *os << c.name; }

class PngRoundTrip : public ::testing::TestWithParam<PngCase> {};

TEST_P(PngRoundTrip, LumaFollowsTheReferenceAndAlphaPassesThrough) {
  const PngCase& c = GetParam();
  testing::SeededRandom random;
  ScratchDirectory scratch;
  PngPicture picture{38, 27, c.depth, {}, c.interlaced, "45455", "kept as it was"};
  const bool colour = c.channels >= 3;
  for (int i = 0; i < c.channels; ++i) {
    const bool alpha = i == (colour ? 3 : 1);
    picture.channels.push_back(alpha ? noisePlane(38, 27, c.depth, random)
                                     : randomPlane(38, 27, c.depth, random));
  }
  writeFile(scratch.file("in.png"), encodePng(picture));

  const RunResult run = runKorvex({"-q", "in.png", "out.png"}, {}, scratch.path());
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  const PngPicture result = decodePng(readFile(scratch.file("out.png")));
  EXPECT_EQ(result.depth, c.depth);
  ASSERT_EQ(result.channels.size(), picture.channels.size());
  EXPECT_EQ(result.interlaced, c.interlaced);
  EXPECT_EQ(result.gamma, "45455");
  EXPECT_EQ(result.comment, "kept as it was");

  const reference::Settings defaults;
  std::vector<Plane> expected = picture.channels;
  if (colour) {
    const std::vector<Plane> rgb = expectedRgb(picture.channels, c.depth, defaults);
    std::copy(rgb.begin(), rgb.end(), expected.begin());
  } else {
    expected[0] = expectedLuma(picture.channels[0], c.depth, defaults);
  }
  for (size_t i = 0; i < expected.size(); ++i)
    EXPECT_TRUE(samePlane(expected[i], result.channels[i])) << "channel " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, PngRoundTrip,
    ::testing::Values(PngCase{"gray8", 8, 1, false}, PngCase{"gray16", 16, 1, false},
                      PngCase{"gray_alpha8", 8, 2, false}, PngCase{"gray_alpha16", 16, 2, false},
                      PngCase{"rgb8", 8, 3, false}, PngCase{"rgb16", 16, 3, false},
                      PngCase{"rgba8", 8, 4, false}, PngCase{"rgba16", 16, 4, false},
                      PngCase{"rgb8_interlaced", 8, 3, true}, PngCase{"gray16_interlaced", 16, 1, true}),
    [](const ::testing::TestParamInfo<PngCase>& info) { return std::string(info.param.name); });

// A flat picture gives the filter nothing to sharpen: every depth and kind
// must come back as it went in, byte for byte.
TEST(UnchangedPixels, AFlatPictureComesBackByteForByte) {
  ScratchDirectory scratch;
  for (int depth : {8, 16}) {
    for (int channels : {1, 4}) {
      PngPicture picture{20, 20, depth, {}, false, "", ""};
      for (int i = 0; i < channels; ++i)
        picture.channels.push_back(
            Plane{20, 20, std::vector<uint32_t>(400, (depth == 8 ? 0x7Bu : 0x7B3Fu) + i)});
      const Bytes png = encodePng(picture);
      const RunResult run = runKorvex({"-q", "-", "-"}, png);
      ASSERT_EQ(run.exitStatus, 0) << run.err;
      const PngPicture result = decodePng(run.out);
      for (int i = 0; i < channels; ++i)
        EXPECT_TRUE(samePlane(picture.channels[i], result.channels[i])) << depth << "-bit, channel " << i;
    }
  }
  for (int depth : {8, 10, 12, 16}) {
    Y4mClip clip;
    clip.depth = depth;
    clip.header =
        "YUV4MPEG2 W16 H9 F25:1 C" + std::string(depth == 8 ? "mono" : "mono" + std::to_string(depth));
    clip.frameHeaders = {"FRAME"};
    clip.frames = {{Plane{16, 9, std::vector<uint32_t>(144, (1u << depth) - 3)}}};
    const RunResult run = runKorvex({"-q", "-", "-"}, encodeY4m(clip));
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    // Besides the record of the run in the first frame's header.
    Y4mClip expected = clip;
    const std::string record = decodeY4m(run.out, clip).record;
    EXPECT_NE(record, "");
    expected.frameHeaders[0] += " Xkorvex=" + record;
    EXPECT_EQ(run.out, encodeY4m(expected)) << depth << "-bit";
  }
}

// Frames narrower or shorter than the filter's window, down to one pixel.
TEST(TinyFrames, FollowTheReference) {
  testing::SeededRandom random;
  for (const auto& [width, height] :
       std::vector<std::pair<int32_t, int32_t>>{{1, 1}, {1, 9}, {9, 1}, {3, 2}, {2, 50}}) {
    Y4mClip clip;
    clip.header = "YUV4MPEG2 W" + std::to_string(width) + " H" + std::to_string(height) + " Cmono";
    clip.frameHeaders = {"FRAME"};
    clip.frames = {{noisePlane(width, height, 8, random)}};
    const RunResult run = runKorvex({"-q", "--range", "20", "--threshold", "0", "-", "-"}, encodeY4m(clip));
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const Y4mClip result = decodeY4m(run.out, clip);
    ASSERT_EQ(result.frames.size(), 1u);
    EXPECT_TRUE(
        samePlane(expectedLuma(clip.frames[0][0], 8, reference::Settings{25, 20, 0}), result.frames[0][0]))
        << width << "x" << height;
  }
}

// Frames stream through: a clip many times larger than a frame passes
// through in the memory of a few frames. The clip is written a frame at a
// time, so that this process is small when it starts korvex (a child's peak
// memory counts what it shared with its parent before exec).
TEST(Streaming, MemoryStaysWithinAFewFramesWhateverTheLength) {
  constexpr int32_t kWidth = 640, kHeight = 480;
  constexpr int kFrames = 120;
  ScratchDirectory scratch;
  Y4mClip frame;
  frame.header = "YUV4MPEG2 W640 H480 F25:1 C420jpeg";
  frame.frameHeaders = {"FRAME"};
  frame.frames = {
      {Plane{kWidth, kHeight, std::vector<uint32_t>(static_cast<size_t>(kWidth) * kHeight, 16)},
       Plane{kWidth / 2, kHeight / 2, std::vector<uint32_t>(static_cast<size_t>(kWidth) * kHeight / 4, 128)},
       Plane{kWidth / 2, kHeight / 2,
             std::vector<uint32_t>(static_cast<size_t>(kWidth) * kHeight / 4, 128)}}};
  const Bytes first = encodeY4m(frame);
  const size_t headerBytes = frame.header.size() + 1;
  const Bytes oneFrame(first.begin() + static_cast<std::ptrdiff_t>(headerBytes), first.end());
  frame.frames.clear();
  {
    std::ofstream clip(scratch.file("clip.y4m"), std::ios::binary);
    clip.write(reinterpret_cast<const char*>(first.data()), static_cast<std::streamsize>(headerBytes));
    for (int f = 0; f < kFrames; ++f)
      clip.write(reinterpret_cast<const char*>(oneFrame.data()),
                 static_cast<std::streamsize>(oneFrame.size()));
  }

  const RunResult run = runKorvex({"-q", "clip.y4m", "-"}, {}, scratch.path());
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  // Every frame, the first with the record of the run in its header.
  const std::string head(run.out.begin(), run.out.begin() + std::min<std::ptrdiff_t>(run.out.size(), 256));
  const size_t record = head.find(" Xkorvex=");
  ASSERT_NE(record, std::string::npos) << head;
  EXPECT_EQ(run.out.size(), headerBytes + kFrames * oneFrame.size() + (head.find('\n', record) - record));
  // A frame is 450 KiB and the clip 54 MiB. korvex holds about five frames'
  // worth (its frame, the module's frame and planes) besides its code; a
  // quarter of the clip would mean frames pile up.
  const long frameKb = static_cast<long>(oneFrame.size() / 1024);
  EXPECT_LT(run.maxResidentKb, kFrames / 4 * frameKb)
      << "peak resident memory " << run.maxResidentKb << " KiB";
}

// A picture is held once, in the module's frame: it is decoded into the
// frame (an interlaced one whole first, then moved) and encoded from it a
// row at a time. The module needs 14 bytes a pixel (its records, its luma
// plane and its row sums); a second copy of an R'G'B'A picture would add 4
// more, its encoded output another one or so.
TEST(Streaming, APictureIsHeldOnlyInTheModulesFrame) {
  constexpr int32_t kWidth = 2400, kHeight = 1600;
  constexpr long kModuleBytesPerPixel = 14;
  constexpr long kToolBytesPerPixel = 1;  // rows, libpng's and zlib's buffers, with room to spare
  constexpr long kCodeKb = 8 * 1024;      // the program, its libraries and thread stacks
  const long pixels = static_cast<long>(kWidth) * kHeight;
  for (bool interlaced : {false, true}) {
    SCOPED_TRACE(interlaced ? "interlaced" : "not interlaced");
    ScratchDirectory scratch;
    {
      testing::SeededRandom random;
      const Plane colour = randomPlane(kWidth, kHeight, 8, random);
      const Plane opaque{kWidth, kHeight, std::vector<uint32_t>(colour.samples.size(), 255)};
      writeFile(
          scratch.file("in.png"),
          encodePng(PngPicture{kWidth, kHeight, 8, {colour, colour, colour, opaque}, interlaced, "", ""}));
    }
    const RunResult run = runKorvex({"-q", "in.png", "out.png"}, {}, scratch.path());
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_LT(run.maxResidentKb, kCodeKb + pixels * (kModuleBytesPerPixel + kToolBytesPerPixel) / 1024)
        << "peak resident memory " << run.maxResidentKb << " KiB for " << pixels << " pixels";
  }
}

}  // namespace
}  // namespace korvex::tool_testing
