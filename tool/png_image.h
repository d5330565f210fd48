// PNG pictures through libpng: 8- and 16-bit gray and R'G'B', with or
// without alpha, read whole or a row at a time, and written back with the
// same kind, interlace and the ancillary chunks that still hold after
// sharpening.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "picture/luma_transfer.h"
#include "tool/input_stream.h"
#include "tool/output_stream.h"
#include "tool/size_limits.h"

namespace korvex::tool {

struct PngLimits {
  int32_t maxDimension = kMaxSide;
  int64_t maxPixels = kMaxPixels;
  // Off only for fuzzing, so that mutated chunks get past their checksums
  // into the code behind them.
  bool verifyChecksums = true;
};

constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// What a read picture carries besides its pixels, to be written back.
class PngChunks;

struct DroppedChunk {
  std::string type;    // "tEXt"
  std::string reason;  // "CRC error"
};

// A text chunk of the picture.
struct PngText {
  std::string keyword;
  std::string text;
};

struct PngImage {
  int32_t width = 0;
  int32_t height = 0;
  int depth = 8;     // 8 or 16
  int channels = 1;  // 1 gray, 2 gray and alpha, 3 R'G'B', 4 R'G'B' and alpha
  bool interlaced = false;
  size_t rowBytes = 0;
  std::vector<uint8_t> pixels;  // rows of samples, 16-bit ones little-endian; empty when read by row
  std::shared_ptr<const PngChunks> chunks;
  // The chunks of the read picture that will not be written back.
  std::vector<DroppedChunk> droppedChunks;
  // A read picture's digest of the file's bytes, up to its end chunk.
  std::string inputDigest;
  // Written as a tEXt chunk, in place of any text of its keyword the
  // picture had.
  std::optional<PngText> record;

  // An 8-bit R'G'B' picture of this size, its samples zero.
  static PngImage rgb8(int32_t width, int32_t height) {
    PngImage image;
    image.width = width;
    image.height = height;
    image.channels = 3;
    image.rowBytes = static_cast<size_t>(width) * 3;
    image.pixels.resize(image.rowBytes * height);
    return image;
  }

  bool colour() const { return channels >= 3; }
  picture::SampleGrid grid() {
    return picture::SampleGrid{pixels.data(),
                               width,
                               height,
                               rowBytes,
                               channels,
                               depth,
                               colour() ? picture::LumaSource::kRgb : picture::LumaSource::kChannel0};
  }
};

// Takes a picture's rows one at a time as they are decoded, so that the
// whole picture need not be held as samples.
class PngRowTarget {
 public:
  virtual ~PngRowTarget() = default;
  // Once the header is read: whether the picture's rows come here. May
  // throw std::bad_alloc.
  virtual bool takesRows(const PngImage& image) = 0;
  // Row y's samples, 16-bit ones little-endian, rows in order. An
  // interlaced picture's rows come once it is whole: libpng completes them
  // only in a whole-picture buffer, which is let go then.
  virtual void takeRow(int32_t y, const uint8_t* samples) = 0;
};

// Gives a picture's rows one at a time as they are encoded.
class PngRowSource {
 public:
  virtual ~PngRowSource() = default;
  // Fills samples (the picture's rowBytes) with row y, rows in order; for
  // an interlaced picture, all of them once in every pass.
  virtual void giveRow(int32_t y, uint8_t* samples) = 0;
};

// Throws ToolError naming the input when the picture is unreadable,
// unsupported (palette, gray below 8 bits) or beyond the limits. The
// picture's rows go to rows when it takes them, into pixels otherwise.
PngImage readPng(InputStream& in, const PngLimits& limits = PngLimits(), PngRowTarget* rows = nullptr);
// The text of a read picture's chunk with this keyword (tEXt, zTXt or
// iTXt), if it has one.
std::optional<std::string> pngText(const PngImage& image, const std::string& keyword);
// A colour key (tRNS on gray or R'G'B') makes every pixel of one colour
// transparent, and sharpening must not change which pixels those are: the
// key's own pixels are put back as they were, and any other pixel that
// sharpening moved onto the key is moved one step off it. The key stays.
class ColourKeyGuard {
 public:
  // Notes which pixels are the key's, before sharpening.
  explicit ColourKeyGuard(const PngImage& image);
  // After sharpening.
  void restore(PngImage& image) const;
  // Whether the picture has a colour key at all.
  bool active() const { return channels_ != 0; }
  // The same for one row of a picture read by row, from its samples before
  // and after sharpening.
  void restoreRow(const uint8_t* before, uint8_t* after, int32_t width) const;

 private:
  size_t pixelOffset(const PngImage& image, int32_t x, int32_t y) const;
  uint32_t sample(const uint8_t* pixel, int channel) const;
  void setSample(uint8_t* pixel, int channel, uint32_t value) const;
  bool isKey(const uint8_t* pixel) const;
  void restorePixel(bool wasKey, uint8_t* pixel) const;

  std::vector<bool> keyed_;  // one a pixel; empty without a key or pixels
  uint32_t key_[3] = {};
  int channels_ = 0;
  bool wide_ = false;
};

struct PngWriteReport {
  // Why the picture's ancillary chunks were left out; empty when kept.
  std::string droppedChunks;
};

// Throws ToolError naming the output when it cannot be written. The rows
// come from rows when given, from pixels otherwise; the bytes written are
// the same either way.
void writePng(OutputStream& out, const PngImage& image, PngWriteReport* report = nullptr,
              PngRowSource* rows = nullptr);

}  // namespace korvex::tool
