// The tests' own view of the media korvex reads and writes, kept apart
// from the tool's code so that a fault there cannot hide in both: planes of
// samples, YUV4MPEG2 and PNG encoded and decoded plainly, and the result
// expected from the reference filter.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "reference/reference_filter.h"
#include "tests/test_support.h"
#include "tests/tool/tool_runner.h"

namespace korvex::tool_testing {

struct Plane {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint32_t> samples;

  uint32_t at(int32_t x, int32_t y) const { return samples[static_cast<size_t>(y) * width + x]; }
  uint32_t& at(int32_t x, int32_t y) { return samples[static_cast<size_t>(y) * width + x]; }
  bool operator==(const Plane& other) const {
    return width == other.width && height == other.height && samples == other.samples;
  }
};

// A picture worth sharpening: a flat band on the left that the filter must
// leave alone, random blocks with hard edges, and samples at both extremes.
Plane randomPlane(int32_t width, int32_t height, int depth, testing::SeededRandom& random);
// Any samples at all, for planes that must only pass through.
Plane noisePlane(int32_t width, int32_t height, int depth, testing::SeededRandom& random);

// The planes of one Y4M frame: randomPlane luma, then noise for the two
// chroma planes, subsampled by the shifts (none when chromaShiftX < 0: mono),
// and for alpha when there is one.
struct Y4mPlanes {
  int depth;
  int chromaShiftX;
  int chromaShiftY;
  bool alpha;
};
std::vector<Plane> randomY4mFrame(int32_t width, int32_t height, const Y4mPlanes& planes,
                                  testing::SeededRandom& random);

// Gray samples through the reference filter on the 12-bit scale and back.
Plane expectedLuma(const Plane& input, int depth, const reference::Settings& settings);
// R'G'B' through the reference filter on its BT.601 luma, the change added
// to each channel.
std::vector<Plane> expectedRgb(const std::vector<Plane>& rgb, int depth, const reference::Settings& settings);

// Where two planes first differ, for failure messages; empty when equal.
::testing::AssertionResult samePlane(const Plane& expected, const Plane& actual);

struct Y4mClip {
  std::string header;  // without '\n'
  int depth = 8;
  std::vector<std::string> frameHeaders;
  std::vector<std::vector<Plane>> frames;  // luma, then chroma, then alpha
  // What korvex recorded of its run, as the last parameter of the first
  // frame's header; decodeY4m takes it out of frameHeaders.
  std::string record;
};

Bytes encodeY4m(const Y4mClip& clip);
// Reads back a stream laid out like `like`: same planes and sizes.
Y4mClip decodeY4m(const Bytes& bytes, const Y4mClip& like);

struct PngPicture {
  int32_t width = 0;
  int32_t height = 0;
  int depth = 8;
  std::vector<Plane> channels;  // gray, gray+alpha, RGB or RGBA
  bool interlaced = false;
  std::string gamma;    // a gAMA chunk when not empty, e.g. "45455"
  std::string comment;  // a tEXt "Comment" chunk when not empty
};

Bytes encodePng(const PngPicture& picture);
PngPicture decodePng(const Bytes& bytes);
// A PNG's chunks as they lie in the file.
struct PngChunk {
  std::string type;
  Bytes data;
};
std::vector<PngChunk> pngChunks(const Bytes& png);
// The picture with one more chunk, before the image data (or before IEND
// when afterData), its CRC spoilt when damaged.
Bytes withPngChunk(const Bytes& png, const std::string& type, const Bytes& data, bool afterData = false,
                   bool damaged = false);
// A tRNS chunk for a gray (one value) or R'G'B' (three values) colour key.
Bytes colourKeyChunk(const std::vector<uint32_t>& key);

// Kinds the tool refuses.
Bytes encodePalettePng(int32_t width, int32_t height);
Bytes encodeOneBitGrayPng(int32_t width, int32_t height);

}  // namespace korvex::tool_testing
