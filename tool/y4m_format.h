// YUV4MPEG2 streams: the stream header's layout, and frames read one at a
// time with every header parameter kept byte for byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tool/input_stream.h"
#include "tool/output_stream.h"
#include "tool/size_limits.h"

namespace korvex::tool {

// How big a stream may be: the tool's size limits, smaller ones for the
// fuzz targets.
struct Y4mLimits {
  int32_t maxDimension = kMaxSide;
  int64_t maxPixels = kMaxPixels;
  size_t maxLineLength = 4096;
};

// How the frames were sampled, from the stream header's I parameter: It and
// Ib frames hold two fields taken at different times, Im says so frame by
// frame; Ip, I? and none are whole frames.
enum class Y4mInterlacing { kProgressive, kFields, kMixed };

struct Y4mLayout {
  int32_t width = 0;
  int32_t height = 0;
  int depth = 8;            // bits per sample: 8 to 16
  int32_t chromaWidth = 0;  // 0 for mono
  int32_t chromaHeight = 0;
  bool alpha = false;       // a fourth, full-size plane
  std::string colourspace;  // the C tag's value, "420jpeg" when absent
  Y4mInterlacing interlacing = Y4mInterlacing::kProgressive;

  int bytesPerSample() const { return depth > 8 ? 2 : 1; }
  size_t lumaBytes() const;
  size_t frameBytes() const;
};

// Parses the stream header line (without its '\n'). Throws ToolError naming
// `name` when it is malformed, unknown or beyond the limits.
Y4mLayout parseY4mHeader(const std::string& line, const std::string& name, const Y4mLimits& limits);

constexpr char kY4mMagic[] = "YUV4MPEG2";

struct Y4mFrame {
  std::string header;         // "FRAME" and its parameters, without '\n'
  std::vector<uint8_t> data;  // the planes: luma, then chroma and alpha
};

// Whether the frame with this header holds two fields, to be sharpened each
// on its own. In an Im stream the frame's I parameter tells (its second
// letter: i for fields, p for a whole frame); a frame that does not say is
// taken as two fields, which never mixes them.
bool holdsFields(const Y4mLayout& layout, const std::string& frameHeader);

class Y4mReader {
 public:
  // Reads the stream header; throws ToolError when it is not a usable one.
  explicit Y4mReader(InputStream& in, const Y4mLimits& limits = Y4mLimits());

  const std::string& header() const { return header_; }
  const Y4mLayout& layout() const { return layout_; }
  // The frame count when the input's size is known and every frame header
  // is a bare FRAME; an estimate otherwise. After endAfter(), the frames
  // still to come.
  int64_t expectedFrames() const { return expectedFrames_; }

  // The next frame; false at the end of the stream. Throws ToolError for a
  // malformed frame header or a frame cut short.
  bool readFrame(Y4mFrame& frame);
  // Passes by the next frame without holding it, seeking past its data in a
  // file; false at the end of the stream. Faults as readFrame. header, when
  // given, takes the frame's header line.
  bool skipFrame(std::string* header = nullptr);
  // Ends the stream once `frames` frames in all have been read or skipped.
  void endAfter(int64_t frames);
  int64_t framesRead() const { return framesRead_; }
  // The stream's chroma rows were one byte short, as ffmpeg 5.1 writes 9- to
  // 16-bit 4:2:0 and 4:2:2 at odd widths: each row's last sample lacks its
  // high byte. Such frames are read whole, that byte taken as the one that
  // brings the sample nearest its left neighbour.
  bool completesShortChromaRows() const { return shortChromaRows_; }
  // In an Im stream, the frames whose I said neither p nor i (or that had
  // none), sharpened as two fields each.
  int64_t framesOfUnsaidFields() const { return framesOfUnsaidFields_; }

 private:
  InputStream& in_;
  Y4mLimits limits_;
  std::string header_;
  Y4mLayout layout_;
  int64_t expectedFrames_ = -1;
  int64_t framesRead_ = 0;
  // The frames there are to read in all, from endAfter().
  int64_t lastFrame_ = INT64_MAX;
  uint64_t offset_ = 0;  // where the next frame header should start
  // The end of the last frame's data, kept to find a frame header that
  // came too early (a writer that wrote the frame short).
  std::vector<uint8_t> lastTail_;
  bool shortChromaRows_ = false;
  int64_t framesOfUnsaidFields_ = 0;

  [[noreturn]] void reportMisplacedHeader(const std::string& what);
  size_t shortChromaBytes() const;
  bool shortRowsFollow(size_t missing);
  bool nextFrame(Y4mFrame& frame, bool keepData);
};

void writeY4mHeader(OutputStream& out, const std::string& header);
void writeY4mFrame(OutputStream& out, const Y4mFrame& frame);

}  // namespace korvex::tool
