/*
 * Builds the inputs and expected outputs for checking korvex's OBS filter on the frame formats it
 * is given. planeShapes gives each format's tightly packed planes, and lumaByte, lumaOf and
 * putLuma read and write the Y samples inside them as single bytes or 16-bit little-endian words,
 * shifted for P010. randomFrame fills the planes with random bytes, then lays a random picture
 * over Y or over the R'G'B' channels. expectedFrame copies a frame and rewrites only Y, through
 * the korvex tool on a monochrome Y4M, or R'G'B', through the frei0r plug-in; sameFrame compares
 * byte by byte, and settingsData turns the three slider values into libobs settings.
 */
#include "tests/obs/obs_frames.h"

#include <sstream>
#include <stdexcept>

#include "tests/frei0r/plugin_api.h"
#include "tests/tool/media_fixtures.h"

namespace korvex::obs_testing {
namespace {

using tool_testing::Plane;

// Bytes in one row of a plane and the plane's row count; frames built here have no row padding, so
// rowBytes is also the stride and a plane holds rowBytes * rows bytes.
struct PlaneShape {
  uint32_t rowBytes;
  uint32_t rows;
};

// The planes of a frame, as OBS sizes them: chroma halved with the odd
// sample rounded up.
std::vector<PlaneShape> planeShapes(video_format format, uint32_t w, uint32_t h) {
  // Odd sizes round up: a 5x3 frame gives hw 3 and hh 2, so I420 planes are 5x3, 3x2 and 3x2
  // bytes, NV12's interleaved chroma is 6x2, and YUY2's 4-byte pixel pairs make 12-byte rows.
  const uint32_t hw = (w + 1) / 2, hh = (h + 1) / 2;
  switch (format) {
    case VIDEO_FORMAT_I420:
      return {{w, h}, {hw, hh}, {hw, hh}};
    case VIDEO_FORMAT_NV12:
      return {{w, h}, {2 * hw, hh}};
    case VIDEO_FORMAT_YVYU:
    case VIDEO_FORMAT_YUY2:
    case VIDEO_FORMAT_UYVY:
      return {{4 * hw, h}};
    case VIDEO_FORMAT_RGBA:
    case VIDEO_FORMAT_BGRA:
    case VIDEO_FORMAT_BGRX:
    case VIDEO_FORMAT_AYUV:
      return {{4 * w, h}};
    case VIDEO_FORMAT_Y800:
      return {{w, h}};
    case VIDEO_FORMAT_I444:
      return {{w, h}, {w, h}, {w, h}};
    case VIDEO_FORMAT_BGR3:
      return {{3 * w, h}};
    case VIDEO_FORMAT_I422:
      return {{w, h}, {hw, h}, {hw, h}};
    case VIDEO_FORMAT_I40A:
      return {{w, h}, {hw, hh}, {hw, hh}, {w, h}};
    case VIDEO_FORMAT_I42A:
      return {{w, h}, {hw, h}, {hw, h}, {w, h}};
    case VIDEO_FORMAT_YUVA:
      return {{w, h}, {w, h}, {w, h}, {w, h}};
    case VIDEO_FORMAT_I010:
      // The 10-bit and 12-bit formats take two bytes a sample, doubling every row; P010's
      // interleaved U and V take 4 bytes per chroma position.
      return {{2 * w, h}, {2 * hw, hh}, {2 * hw, hh}};
    case VIDEO_FORMAT_P010:
      return {{2 * w, h}, {4 * hw, hh}};
    case VIDEO_FORMAT_I210:
      return {{2 * w, h}, {2 * hw, h}, {2 * hw, h}};
    case VIDEO_FORMAT_I412:
      return {{2 * w, h}, {2 * w, h}, {2 * w, h}};
    case VIDEO_FORMAT_YA2L:
      return {{2 * w, h}, {2 * w, h}, {2 * w, h}, {2 * w, h}};
    default:
      // Every format listed in allFormats has a case above; a format added there without one makes
      // randomFrame throw.
      throw std::logic_error("no planes for this format");
  }
}

// 16-bit words rather than bytes.
bool wide(const FormatCase& format) { return format.depth > 8 || format.shift > 0; }

// Offset of the Y sample at (x, y): the row's start, plus lumaOffset, plus x steps of lumaStep
// samples. UYVY (offset 1, step 2) puts pixel 3 at byte 7 of its row, AYUV (offset 2, step 4) at
// byte 14, and P010 (2-byte samples) at byte 6.
size_t lumaByte(const FormatCase& format, const Frame& frame, uint32_t x, uint32_t y) {
  const size_t bytesPerSample = wide(format) ? 2 : 1;
  return static_cast<size_t>(y) * frame.rowBytes[0] + format.lumaOffset +
         static_cast<size_t>(x) * format.lumaStep * bytesPerSample;
}

// A wide sample is a little-endian word, its low byte first.
uint32_t wordAt(const uint8_t* at, bool wide) { return wide ? at[0] | at[1] << 8 : at[0]; }

// Bits above the sample's width are dropped by the byte casts.
void putWord(uint8_t* at, bool wide, uint32_t value) {
  at[0] = static_cast<uint8_t>(value);
  if (wide) at[1] = static_cast<uint8_t>(value >> 8);
}

// Bytes from one pixel (or chroma sample, or chroma pair) of a plane to the next.
uint32_t bytesPerPixel(const FormatCase& format, size_t plane) {
  // R'G'B' formats keep all channels of a pixel together in one plane, so a pixel is channels
  // bytes. For Y formats, plane 0 steps by lumaStep samples, which is 2 bytes from one Y to the
  // next in YUY2.
  if (format.rgb) return format.channels;
  const uint32_t sample = wide(format) ? 2 : 1;
  if (plane == 0) return format.lumaStep * sample;
  // NV12 and P010 chroma planes interleave U and V, so one chroma position is two samples; the
  // planar formats' chroma is one sample.
  const bool pairs = format.format == VIDEO_FORMAT_NV12 || format.format == VIDEO_FORMAT_P010;
  return pairs ? 2 * sample : sample;
}

// Each value is shifted down by format.shift, so P010's high-aligned words become plain 10-bit
// values from 0 to 1023.
Plane lumaOf(const FormatCase& format, const Frame& frame) {
  Plane luma{static_cast<int32_t>(frame.width), static_cast<int32_t>(frame.height), {}};
  luma.samples.resize(static_cast<size_t>(frame.width) * frame.height);
  for (uint32_t y = 0; y < frame.height; ++y)
    for (uint32_t x = 0; x < frame.width; ++x)
      luma.at(x, y) = wordAt(&frame.planes[0][lumaByte(format, frame, x, y)], wide(format)) >> format.shift;
  return luma;
}

// Y replaced, the bits below it kept.
void putLuma(const FormatCase& format, Frame& frame, const Plane& luma) {
  // Mask of the bits under Y in its word: shift 6 gives 0x3F and shift 0 gives 0, so only P010
  // keeps any.
  const uint32_t below = (1u << format.shift) - 1;
  for (uint32_t y = 0; y < frame.height; ++y)
    for (uint32_t x = 0; x < frame.width; ++x) {
      uint8_t* at = &frame.planes[0][lumaByte(format, frame, x, y)];
      // The new sample is shifted into place and ORed with the old low bits without masking, so
      // luma's values must fit the format's depth.
      putWord(at, wide(format), luma.at(x, y) << format.shift | (wordAt(at, wide(format)) & below));
    }
}

// Y4M colour tag for a Y-only clip: mono at 8 bits, mono10 or mono12 above.
std::string monoTag(int depth) { return depth == 8 ? "mono" : "mono" + std::to_string(depth); }

// Writes the samples as a one-frame monochrome Y4M of the same size and depth, runs the korvex
// tool on it with the three settings as options, and decodes its single output frame.
Plane toolLuma(const Plane& luma, int depth, const reference::Settings& settings) {
  tool_testing::Y4mClip clip;
  clip.header = "YUV4MPEG2 W" + std::to_string(luma.width) + " H" + std::to_string(luma.height) +
                " F30:1 Ip A1:1 C" + monoTag(depth);
  clip.depth = depth;
  clip.frameHeaders = {"FRAME"};
  clip.frames = {{luma}};
  const tool_testing::RunResult run = tool_testing::runKorvex(
      {"-q", "--amount", std::to_string(settings.amount), "--range", std::to_string(settings.range),
       "--threshold", std::to_string(settings.threshold), "-", "-"},
      tool_testing::encodeY4m(clip));
  // On a tool failure the test is marked failed but the input Y comes back, so expectedFrame still
  // gives a whole frame and the comparison goes on.
  if (run.exitStatus != 0) {
    ADD_FAILURE() << "korvex failed on the " << monoTag(depth) << " frame: " << run.err;
    return luma;
  }
  return tool_testing::decodeY4m(run.out, clip).frames.at(0).at(0);
}

// The frame's R'G'B' through the frei0r plug-in, as R, G, B, A pixels.
void frei0rRgb(const FormatCase& format, Frame& frame, const reference::Settings& settings) {
  // Without a plug-in API the frame is left as it came, so the expected R'G'B' equals the input.
  const frei0r_testing::PluginApi* api = frei0r_testing::pluginApi();
  if (api == nullptr) return;
  const int32_t width = static_cast<int32_t>(frame.width), height = static_cast<int32_t>(frame.height);
  frei0r_testing::RgbaPicture picture{width, height,
                                      std::vector<uint32_t>(static_cast<size_t>(width) * height)};
  // BGRA, BGRX and BGR3 store blue first; green is byte 1 in every R'G'B' format listed, so only
  // red and blue change places.
  const int red = format.blueFirst ? 2 : 0, blue = format.blueFirst ? 0 : 2;
  auto pixelOf = [&](int32_t x, int32_t y) {
    return &frame.planes[0][static_cast<size_t>(y) * frame.rowBytes[0] +
                            static_cast<size_t>(x) * format.channels];
  };
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      const uint8_t* in = pixelOf(x, y);
      uint8_t* rgba = picture.bytes() + (static_cast<size_t>(y) * width + x) * 4;
      rgba[0] = in[red];
      rgba[1] = in[1];
      rgba[2] = in[blue];
      // BGR3 has no fourth byte and goes in opaque; RGBA, BGRA and BGRX hand their fourth byte
      // over as it stands.
      rgba[3] = format.channels == 4 ? in[3] : 0xFF;
    }
  frei0r_testing::Effect effect(*api, width, height);
  // Values in the order amount, range, threshold; positionFor turns each into the plug-in's
  // parameter position.
  const int32_t values[kSliderCount] = {settings.amount, settings.range, settings.threshold};
  for (int i = 0; i < kSliderCount; ++i) effect.set(i, frei0r_testing::positionFor(i, values[i]));
  const frei0r_testing::RgbaPicture out = effect.apply(picture);
  // Only R, G and B are written back; each pixel's fourth byte keeps its input value.
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      uint8_t* pixel = pixelOf(x, y);
      pixel[red] = out.sample(x, y, 0);
      pixel[1] = out.sample(x, y, 1);
      pixel[blue] = out.sample(x, y, 2);
    }
}

}  // namespace

// Fields in order: format, name, rgb, lumaOffset, lumaStep, depth, shift, channels, blueFirst. The
// packed YUV formats step 2 samples from Y to Y, and P010's shift of 6 puts its 10-bit Y at the
// top of each 16-bit word.
const std::vector<FormatCase>& allFormats() {
  static const std::vector<FormatCase> formats = {
      {VIDEO_FORMAT_I420, "I420", false, 0, 1, 8, 0, 0, false},
      {VIDEO_FORMAT_NV12, "NV12", false, 0, 1, 8, 0, 0, false},
      {VIDEO_FORMAT_YVYU, "YVYU", false, 0, 2, 8, 0, 0, false},
      {VIDEO_FORMAT_YUY2, "YUY2", false, 0, 2, 8, 0, 0, false},
      {VIDEO_FORMAT_UYVY, "UYVY", false, 1, 2, 8, 0, 0, false},
      {VIDEO_FORMAT_RGBA, "RGBA", true, 0, 0, 8, 0, 4, false},
      {VIDEO_FORMAT_BGRA, "BGRA", true, 0, 0, 8, 0, 4, true},
      {VIDEO_FORMAT_BGRX, "BGRX", true, 0, 0, 8, 0, 4, true},
      {VIDEO_FORMAT_Y800, "Y800", false, 0, 1, 8, 0, 0, false},
      {VIDEO_FORMAT_I444, "I444", false, 0, 1, 8, 0, 0, false},
      {VIDEO_FORMAT_BGR3, "BGR3", true, 0, 0, 8, 0, 3, true},
      {VIDEO_FORMAT_I422, "I422", false, 0, 1, 8, 0, 0, false},
      {VIDEO_FORMAT_I40A, "I40A", false, 0, 1, 8, 0, 0, false},
      {VIDEO_FORMAT_I42A, "I42A", false, 0, 1, 8, 0, 0, false},
      {VIDEO_FORMAT_YUVA, "YUVA", false, 0, 1, 8, 0, 0, false},
      // V, U, Y, A in memory: the word A Y U V, little-endian.
      {VIDEO_FORMAT_AYUV, "AYUV", false, 2, 4, 8, 0, 0, false},
      {VIDEO_FORMAT_I010, "I010", false, 0, 1, 10, 0, 0, false},
      {VIDEO_FORMAT_P010, "P010", false, 0, 1, 10, 6, 0, false},
      {VIDEO_FORMAT_I210, "I210", false, 0, 1, 10, 0, 0, false},
      {VIDEO_FORMAT_I412, "I412", false, 0, 1, 12, 0, 0, false},
      {VIDEO_FORMAT_YA2L, "YA2L", false, 0, 1, 12, 0, 0, false},
  };
  return formats;
}

// For example I420_64x48.
std::string caseName(const FormatCase& format, uint32_t width, uint32_t height) {
  return std::string(format.name) + "_" + std::to_string(width) + "x" + std::to_string(height);
}

Frame randomFrame(const FormatCase& format, uint32_t width, uint32_t height, testing::SeededRandom& random) {
  Frame frame;
  frame.format = format.format;
  frame.width = width;
  frame.height = height;
  // Low-aligned words stay within the depth; P010's words take any bits.
  const bool lowWords = format.depth > 8 && format.shift == 0;
  // Every plane is filled with random bytes first, so chroma, alpha and the bits under P010's Y
  // are random too; planes[i] and rowBytes[i] stay in step.
  for (const PlaneShape& shape : planeShapes(format.format, width, height)) {
    std::vector<uint8_t> bytes(static_cast<size_t>(shape.rowBytes) * shape.rows);
    for (size_t i = 0; i < bytes.size(); ++i) {
      const bool highByte = lowWords && i % 2 == 1;
      // In low-aligned 16-bit formats each odd byte is a word's high byte, kept to depth - 8 bits:
      // 0 to 3 at 10 bits and 0 to 15 at 12, so no word passes 1023 or 4095. Every wide row has an
      // even byte count, so words never straddle rows.
      bytes[i] = static_cast<uint8_t>(random.uniform(0, highByte ? (1 << (format.depth - 8)) - 1 : 255));
    }
    frame.planes.push_back(std::move(bytes));
    frame.rowBytes.push_back(shape.rowBytes);
  }
  if (format.rgb) {
    // Channels from a picture worth sharpening, one plane each.
    for (int c = 0; c < 3; ++c) {
      const Plane channel =
          tool_testing::randomPlane(static_cast<int32_t>(width), static_cast<int32_t>(height), 8, random);
      for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
          frame.planes[0][static_cast<size_t>(y) * frame.rowBytes[0] +
                          static_cast<size_t>(x) * format.channels + c] =
              static_cast<uint8_t>(channel.at(x, y));
    }
  } else {
    // Y is written over the random bytes with a picture at the format's depth; putLuma keeps
    // P010's six low bits random.
    putLuma(format, frame,
            tool_testing::randomPlane(static_cast<int32_t>(width), static_cast<int32_t>(height), format.depth,
                                      random));
  }
  return frame;
}

Frame expectedFrame(const FormatCase& format, const Frame& input, const reference::Settings& settings) {
  // A copy, so every byte not rewritten below, chroma and alpha included, stays equal to the
  // input.
  Frame expected = input;
  if (format.rgb)
    frei0rRgb(format, expected, settings);
  else
    putLuma(format, expected, toolLuma(lumaOf(format, input), format.depth, settings));
  return expected;
}

::testing::AssertionResult sameFrame(const FormatCase& format, const Frame& expected, const Frame& actual) {
  // Format, size and plane count are checked first, since the byte loop indexes actual's planes by
  // the expected plane sizes.
  if (actual.format != expected.format || actual.width != expected.width ||
      actual.height != expected.height || actual.planes.size() != expected.planes.size())
    return ::testing::AssertionFailure() << "a " << actual.width << "x" << actual.height << " frame in "
                                         << get_video_format_name(actual.format) << " came instead of "
                                         << expected.width << "x" << expected.height << " " << format.name;
  for (size_t p = 0; p < expected.planes.size(); ++p) {
    for (size_t i = 0; i < expected.planes[p].size(); ++i) {
      if (expected.planes[p][i] == actual.planes[p][i]) continue;
      // The flat index becomes a row and byte column through the expected stride, and the pixel
      // column divides by bytesPerPixel: byte 5 of an NV12 chroma row is chroma position 2, and
      // byte 5 of a YUY2 row is pixel 2.
      const uint32_t row = static_cast<uint32_t>(i / expected.rowBytes[p]);
      const uint32_t column = static_cast<uint32_t>(i % expected.rowBytes[p]);
      std::ostringstream where;
      where << format.name << " " << expected.width << "x" << expected.height << ": plane " << p
            << ", pixel (" << column / bytesPerPixel(format, p) << ", " << row << "), byte " << column
            << " of the row is " << int{actual.planes[p][i]} << ", expected " << int{expected.planes[p][i]};
      // Only the first differing byte is reported.
      return ::testing::AssertionFailure() << where.str();
    }
  }
  return ::testing::AssertionSuccess();
}

obs_data_t* settingsData(const reference::Settings& settings) {
  // The new data object belongs to the caller, who must release it; each value is stored under its
  // slider's option name.
  obs_data_t* data = obs_data_create();
  obs_data_set_int(data, kSliders[kAmount].option, settings.amount);
  obs_data_set_int(data, kSliders[kRange].option, settings.range);
  obs_data_set_int(data, kSliders[kThreshold].option, settings.threshold);
  return data;
}

}  // namespace korvex::obs_testing
