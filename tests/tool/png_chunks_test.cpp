// What a PNG carries besides its pixels: a colour key whose transparent
// pixels stay exactly those, metadata chunks written back once each, and a
// damaged chunk named when it is left out.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/tool/media_fixtures.h"

namespace korvex::tool_testing {
namespace {

struct KeyCase {
  const char* name;
  int depth;
  int channels;  // 1 gray, 3 R'G'B'
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class ColourKey : public ::testing::TestWithParam<KeyCase> {};

std::vector<uint32_t> pixelAt(const std::vector<Plane>& channels, size_t i) {
  std::vector<uint32_t> pixel;
  for (const Plane& channel : channels) pixel.push_back(channel.samples[i]);
  return pixel;
}

std::vector<Plane> expectedOf(const std::vector<Plane>& channels, int depth) {
  const reference::Settings defaults;
  return channels.size() == 1 ? std::vector<Plane>{expectedLuma(channels[0], depth, defaults)}
                              : expectedRgb(channels, depth, defaults);
}

// The key is a colour that sharpening moves opaque pixels onto, and a block
// of the picture has it before: those pixels must stay the key, the others
// must all end off it, one step from where the reference puts them at most.
TEST_P(ColourKey, NoOpaquePixelBecomesTransparentAndNoTransparentOneOpaque) {
  const KeyCase& c = GetParam();
  testing::SeededRandom random;
  constexpr int32_t kWidth = 90, kHeight = 40;
  std::vector<Plane> channels;
  for (int i = 0; i < c.channels; ++i) channels.push_back(randomPlane(kWidth, kHeight, c.depth, random));

  // A colour the sharpened picture reaches from another one.
  const std::vector<Plane> first = expectedOf(channels, c.depth);
  std::vector<size_t> landed;
  for (size_t i = 0; i < first[0].samples.size(); ++i)
    if (pixelAt(first, i) != pixelAt(channels, i)) landed.push_back(i);
  ASSERT_FALSE(landed.empty());
  const std::vector<uint32_t> key =
      pixelAt(first, landed[static_cast<size_t>(random.uniform(0, static_cast<int32_t>(landed.size()) - 1))]);
  // Transparent pixels, in the flat band, far from the rest.
  for (int32_t y = 10; y < 14; ++y)
    for (int32_t x = 2; x < 6; ++x)
      for (int i = 0; i < c.channels; ++i) channels[i].at(x, y) = key[i];
  const std::vector<Plane> expected = expectedOf(channels, c.depth);

  PngPicture picture{kWidth, kHeight, c.depth, channels, false, "", ""};
  ScratchDirectory scratch;
  writeFile(scratch.file("in.png"), withPngChunk(encodePng(picture), "tRNS", colourKeyChunk(key)));
  const RunResult run = runKorvex({"-q", "in.png", "out.png"}, {}, scratch.path());
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  const Bytes output = readFile(scratch.file("out.png"));
  const PngPicture result = decodePng(output);
  ASSERT_EQ(result.channels.size(), channels.size());

  std::vector<PngChunk> keys;
  for (const PngChunk& chunk : pngChunks(output))
    if (chunk.type == "tRNS") keys.push_back(chunk);
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].data, colourKeyChunk(key));

  int64_t movedOff = 0;
  for (size_t i = 0; i < channels[0].samples.size(); ++i) {
    const int32_t x = static_cast<int32_t>(i % kWidth), y = static_cast<int32_t>(i / kWidth);
    const std::vector<uint32_t> before = pixelAt(channels, i), after = pixelAt(result.channels, i);
    const std::vector<uint32_t> reference = pixelAt(expected, i);
    if (before == key) {
      ASSERT_EQ(after, key) << "the transparent pixel at " << x << "," << y << " became opaque";
      continue;
    }
    ASSERT_NE(after, key) << "the opaque pixel at " << x << "," << y << " became transparent";
    if (reference != key) {
      ASSERT_EQ(after, reference) << "pixel " << x << "," << y;
      continue;
    }
    ++movedOff;
    int64_t distance = 0;
    for (size_t k = 0; k < key.size(); ++k)
      distance += std::abs(static_cast<int64_t>(after[k]) - static_cast<int64_t>(key[k]));
    EXPECT_EQ(distance, 1) << "pixel " << x << "," << y << " moved further than one step off the key";
  }
  EXPECT_GT(movedOff, 0) << "no pixel was sharpened onto the key: the case proves nothing";
}

INSTANTIATE_TEST_SUITE_P(Kinds, ColourKey,
                         ::testing::Values(KeyCase{"gray8", 8, 1}, KeyCase{"gray16", 16, 1},
                                           KeyCase{"rgb8", 8, 3}, KeyCase{"rgb16", 16, 3}),
                         [](const ::testing::TestParamInfo<KeyCase>& info) {
                           return std::string(info.param.name);
                         });

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// korvex's own record of the run (a tEXt chunk of keyword korvex), which
// every output carries besides the input's chunks.
bool isRecord(const PngChunk& chunk) {
  const std::string keyword = std::string("korvex") + '\0';
  return chunk.type == "tEXt" && chunk.data.size() >= keyword.size() &&
         std::equal(keyword.begin(), keyword.end(), chunk.data.begin());
}

Bytes grayPicture() {
  testing::SeededRandom random;
  return encodePng(PngPicture{24, 16, 8, {randomPlane(24, 16, 8, random)}, false, "", ""});
}

struct ChunkCase {
  const char* name;
  std::string type;
  Bytes data;
  bool afterData;
};

void PrintTo(const ChunkCase& c, std::ostream* os) { *os << c.name; }

class MetadataChunk : public ::testing::TestWithParam<ChunkCase> {};

// Each chunk, before or after the image data, comes out once, as it was.
TEST_P(MetadataChunk, ComesOutOnceAsItCameIn) {
  const ChunkCase& c = GetParam();
  ScratchDirectory scratch;
  writeFile(scratch.file("in.png"), withPngChunk(grayPicture(), c.type, c.data, c.afterData));
  const RunResult run = runKorvex({"in.png", "out.png"}, {}, scratch.path());
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.err.find("left out"), std::string::npos) << run.err;
  std::vector<Bytes> found;
  for (const PngChunk& chunk : pngChunks(readFile(scratch.file("out.png"))))
    if (chunk.type == c.type && !isRecord(chunk)) found.push_back(chunk.data);
  ASSERT_EQ(found.size(), 1u) << c.type << " chunks in the output";
  EXPECT_EQ(found[0], c.data);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, MetadataChunk,
    ::testing::Values(ChunkCase{"exif", "eXIf", text("MM\x00\x2a\x00\x00\x00\x08\x00\x00"), false},
                      ChunkCase{"exif_after_data", "eXIf", text("II\x2a\x00\x08\x00\x00\x00\x00\x00"), true},
                      ChunkCase{"text", "tEXt", text(std::string("Title\0A field", 13)), false},
                      ChunkCase{"time_after_data", "tIME", Bytes{0x07, 0xEA, 12, 14, 20, 50, 0}, true},
                      ChunkCase{"offset", "oFFs", Bytes{0, 0, 0, 5, 0, 0, 0, 7, 0}, false},
                      ChunkCase{"scale", "sCAL",
                                text(std::string("\x01"
                                                 "1.5\0"
                                                 "2.5",
                                                 8)),
                                false},
                      ChunkCase{"international_text", "iTXt",
                                text(std::string("Title\0\0\0en\0Titel\0Hello", 21)), true},
                      ChunkCase{"private_safe_to_copy", "prVt", text("own data"), false}),
    [](const ::testing::TestParamInfo<ChunkCase>& info) { return std::string(info.param.name); });

struct LeftOutCase {
  const char* name;
  std::string type;
  bool damaged;
  std::string reason;
};

void PrintTo(const LeftOutCase& c, std::ostream* os) { *os << c.name; }

class LeftOutChunk : public ::testing::TestWithParam<LeftOutCase> {};

// A chunk that cannot come out as it came in (damaged, so libpng drops it,
// or private and not safe to copy into a changed picture) is named in a
// warning; the picture and its other chunks are written all the same.
TEST_P(LeftOutChunk, IsNamedInAWarningAndTheRestIsWritten) {
  const LeftOutCase& c = GetParam();
  ScratchDirectory scratch;
  const Bytes withComment = withPngChunk(grayPicture(), "tEXt", text(std::string("Comment\0kept", 12)));
  writeFile(scratch.file("in.png"), withPngChunk(withComment, c.type, text("left out"), true, c.damaged));
  const RunResult run = runKorvex({"in.png", "out.png"}, {}, scratch.path());
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_NE(
      run.err.find("korvex: in.png: its " + c.type + " chunk was left out of out.png: " + c.reason + "\n"),
      std::string::npos)
      << run.err;
  std::vector<PngChunk> kept;
  for (const PngChunk& chunk : pngChunks(readFile(scratch.file("out.png"))))
    if ((chunk.type == "tEXt" || chunk.type == c.type) && !isRecord(chunk)) kept.push_back(chunk);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].data, text(std::string("Comment\0kept", 12)));
  EXPECT_EQ(runKorvex({"-q", "-y", "in.png", "out.png"}, {}, scratch.path()).err, "")
      << "-q keeps warnings back";
}

// The record names korvex and the settings, and a record the input carries
// from an earlier run gives way to this run's: an output holds one.
TEST(RecordChunk, NamesTheSettingsOnceAndReplacesAnEarlierRun) {
  ScratchDirectory scratch;
  writeFile(scratch.file("in.png"), grayPicture());
  ASSERT_EQ(runKorvex({"-q", "--amount", "60", "in.png", "once.png"}, {}, scratch.path()).exitStatus, 0);
  ASSERT_EQ(runKorvex({"-q", "--range", "3", "once.png", "twice.png"}, {}, scratch.path()).exitStatus, 0);
  for (const char* name : {"once.png", "twice.png"}) {
    SCOPED_TRACE(name);
    std::vector<std::string> records;
    for (const PngChunk& chunk : pngChunks(readFile(scratch.file(name))))
      if (isRecord(chunk)) records.emplace_back(chunk.data.begin() + 7, chunk.data.end());
    ASSERT_EQ(records.size(), 1u);
    const std::string settings = std::string(name) == "once.png" ? "amount:60,range:10,threshold:50,input:"
                                                                 : "amount:25,range:3,threshold:50,input:";
    EXPECT_EQ(records[0].substr(0, settings.size()), settings);
    EXPECT_EQ(records[0].size(), settings.size() + 16) << records[0];
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, LeftOutChunk,
                         ::testing::Values(LeftOutCase{"damaged_text", "tEXt", true, "CRC error"},
                                           LeftOutCase{"damaged_private", "prVt", true, "CRC error"},
                                           LeftOutCase{"private_unsafe", "prVT", false,
                                                       "not marked safe to copy into a changed picture"}),
                         [](const ::testing::TestParamInfo<LeftOutCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace korvex::tool_testing
