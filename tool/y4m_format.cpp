#include "tool/y4m_format.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <sstream>

#include "tool/tool_error.h"

namespace korvex::tool {
namespace {

constexpr char kFrameMagic[] = "FRAME";
// How far either side of where a frame header should be it is looked for
// when it is not there.
constexpr size_t kHeaderSearchBytes = size_t{1} << 16;

struct Subsampling {
  int horizontal;  // log2 of the chroma step; -1 for no chroma
  int vertical;
};

struct Colourspace {
  const char* tag;
  int depth;
  Subsampling chroma;
  bool alpha;
};

// The colourspace tags ffmpeg reads and writes. The 4:2:0 sitings differ
// only in where chroma sits, which chroma passing through untouched keeps.
constexpr Colourspace kColourspaces[] = {
    {"420jpeg", 8, {1, 1}, false},   {"420paldv", 8, {1, 1}, false},  {"420mpeg2", 8, {1, 1}, false},
    {"420", 8, {1, 1}, false},       {"411", 8, {2, 0}, false},       {"422", 8, {1, 0}, false},
    {"444", 8, {0, 0}, false},       {"444alpha", 8, {0, 0}, true},   {"mono", 8, {-1, -1}, false},
    {"420p9", 9, {1, 1}, false},     {"422p9", 9, {1, 0}, false},     {"444p9", 9, {0, 0}, false},
    {"420p10", 10, {1, 1}, false},   {"422p10", 10, {1, 0}, false},   {"444p10", 10, {0, 0}, false},
    {"420p12", 12, {1, 1}, false},   {"422p12", 12, {1, 0}, false},   {"444p12", 12, {0, 0}, false},
    {"420p14", 14, {1, 1}, false},   {"422p14", 14, {1, 0}, false},   {"444p14", 14, {0, 0}, false},
    {"420p16", 16, {1, 1}, false},   {"422p16", 16, {1, 0}, false},   {"444p16", 16, {0, 0}, false},
    {"mono9", 9, {-1, -1}, false},   {"mono10", 10, {-1, -1}, false}, {"mono12", 12, {-1, -1}, false},
    {"mono16", 16, {-1, -1}, false},
};

std::string knownTags() {
  std::string tags;
  for (const Colourspace& c : kColourspaces) tags += (tags.empty() ? "" : " ") + std::string(c.tag);
  return tags;
}

// A decimal, the whole token. Values beyond any frame size stop growing at
// kBeyondAnyFrame, so that a long run of digits is still a size, too large.
constexpr int64_t kBeyondAnyFrame = int64_t{1} << 40;
bool parseDimension(const std::string& token, int64_t& value) {
  if (token.empty()) return false;
  int64_t v = 0;
  for (char c : token) {
    if (c < '0' || c > '9') return false;
    v = std::min(v * 10 + (c - '0'), kBeyondAnyFrame);
  }
  value = v;
  return true;
}

// A header is "FRAME" alone or followed by a space and its parameters.
bool isFrameHeaderAt(const uint8_t* bytes, size_t size, size_t at) {
  const size_t magic = std::strlen(kFrameMagic);
  return at + magic < size && std::memcmp(bytes + at, kFrameMagic, magic) == 0 &&
         (bytes[at + magic] == ' ' || bytes[at + magic] == '\n');
}

int32_t subsampled(int32_t size, int shift) {
  return static_cast<int32_t>((int64_t{size} + (1 << shift) - 1) >> shift);
}

}  // namespace

size_t Y4mLayout::lumaBytes() const { return static_cast<size_t>(width) * height * bytesPerSample(); }

size_t Y4mLayout::frameBytes() const {
  const size_t chroma = static_cast<size_t>(chromaWidth) * chromaHeight * bytesPerSample();
  return lumaBytes() * (alpha ? 2 : 1) + 2 * chroma;
}

Y4mLayout parseY4mHeader(const std::string& line, const std::string& name, const Y4mLimits& limits) {
  auto fail = [&](const std::string& problem) { return ToolError(kExitInput, name + ": " + problem); };
  const size_t magic = std::strlen(kY4mMagic);
  if (line.compare(0, magic, kY4mMagic) != 0 || (line.size() > magic && line[magic] != ' '))
    throw fail("not a YUV4MPEG2 stream");

  Y4mLayout layout;
  int64_t width = 0, height = 0;
  std::string widthText, heightText;  // as written, for a size too large to hold
  bool haveWidth = false, haveHeight = false;
  std::string colourspace = "420jpeg";
  std::istringstream tokens(line.substr(magic));
  std::string token;
  while (tokens >> token) {
    const char key = token[0];
    const std::string value = token.substr(1);
    if (key == 'W' || key == 'H') {
      int64_t size = 0;
      if (!parseDimension(value, size) || size <= 0)
        throw fail("the stream header's " + std::string(key == 'W' ? "width" : "height") + " '" + token +
                   "' is not a positive whole number");
      (key == 'W' ? width : height) = size;
      (key == 'W' ? widthText : heightText) = value;
      (key == 'W' ? haveWidth : haveHeight) = true;
    } else if (key == 'C') {
      colourspace = value;
    } else if (key == 'I') {
      layout.interlacing = value == "t" || value == "b" ? Y4mInterlacing::kFields
                           : value == "m"               ? Y4mInterlacing::kMixed
                                                        : Y4mInterlacing::kProgressive;
    }
    // F, I, A, X and any other parameter pass through in the header as is.
  }
  if (!haveWidth || !haveHeight) throw fail("the stream header lacks its frame width (W) or height (H)");
  if (width > limits.maxDimension || height > limits.maxDimension || width * height > limits.maxPixels)
    throw fail("frames of " + widthText + "x" + heightText + " are too large: at most " +
               std::to_string(limits.maxDimension) + " pixels a side and " +
               std::to_string(limits.maxPixels) + " pixels a frame");
  layout.width = static_cast<int32_t>(width);
  layout.height = static_cast<int32_t>(height);

  const Colourspace* known = nullptr;
  for (const Colourspace& c : kColourspaces)
    if (colourspace == c.tag) known = &c;
  if (known == nullptr) throw fail("unknown colourspace C" + colourspace + " (known: " + knownTags() + ")");
  layout.colourspace = colourspace;
  layout.depth = known->depth;
  layout.alpha = known->alpha;
  if (known->chroma.horizontal >= 0) {
    layout.chromaWidth = subsampled(layout.width, known->chroma.horizontal);
    layout.chromaHeight = subsampled(layout.height, known->chroma.vertical);
  }
  return layout;
}

bool holdsFields(const Y4mLayout& layout, const std::string& frameHeader) {
  if (layout.interlacing != Y4mInterlacing::kMixed) return layout.interlacing == Y4mInterlacing::kFields;
  std::istringstream tokens(frameHeader.substr(std::strlen(kFrameMagic)));
  std::string token;
  while (tokens >> token)
    if (token[0] == 'I' && token.size() >= 3) return token[2] != 'p';
  return true;
}

Y4mReader::Y4mReader(InputStream& in, const Y4mLimits& limits) : in_(in), limits_(limits) {
  if (!in_.readLine(header_, limits_.maxLineLength, "the stream header"))
    throw ToolError(kExitInput, in_.name() + ": is empty");
  layout_ = parseY4mHeader(header_, in_.name(), limits_);
  offset_ = header_.size() + 1;
  if (in_.knownSize()) {
    const uint64_t frameBytes = layout_.frameBytes() + std::strlen(kFrameMagic) + 1;
    const uint64_t size = *in_.knownSize();
    expectedFrames_ = size > offset_ ? static_cast<int64_t>((size - offset_) / frameBytes) : 0;
  }
}

void Y4mReader::reportMisplacedHeader(const std::string& what) {
  std::string problem = in_.name() + ": " + what + " does not start with FRAME: expected at byte " +
                        std::to_string(offset_) +
                        (framesRead_ == 0 ? ", after the stream header"
                                          : ", where frame " + std::to_string(framesRead_) + "'s " +
                                                std::to_string(layout_.frameBytes()) + " bytes end");
  // The nearest header before (inside the last frame) or after.
  std::optional<uint64_t> found;
  for (size_t at = lastTail_.size(); at-- > 0 && !found;)
    if (isFrameHeaderAt(lastTail_.data(), lastTail_.size(), at)) found = offset_ - (lastTail_.size() - at);
  std::vector<uint8_t> ahead(kHeaderSearchBytes);
  ahead.resize(in_.peek(ahead.data(), ahead.size()));
  for (size_t at = 0; at < ahead.size(); ++at)
    if (isFrameHeaderAt(ahead.data(), ahead.size(), at)) {
      if (!found || at < offset_ - *found) found = offset_ + at;
      break;
    }
  if (!found)
    throw ToolError(kExitInput, problem + "; none found within " + std::to_string(kHeaderSearchBytes) +
                                    " bytes either side");
  const bool early = *found < offset_;
  const uint64_t distance = early ? offset_ - *found : *found - offset_;
  throw ToolError(kExitInput, problem + "; found at byte " + std::to_string(*found) + ", " +
                                  std::to_string(distance) + " bytes " + (early ? "earlier" : "later"));
}

bool Y4mReader::readFrame(Y4mFrame& frame) {
  const std::string what = "the header of frame " + std::to_string(framesRead_ + 1);
  const size_t magic = std::strlen(kFrameMagic);
  uint8_t start[sizeof kFrameMagic] = {};
  const size_t seen = in_.peek(start, sizeof start);
  if (seen == 0) return false;
  // A header cut short is left to readLine to report.
  const size_t compared = std::min(seen, magic);
  if (std::memcmp(start, kFrameMagic, compared) != 0 ||
      (seen > magic && start[magic] != ' ' && start[magic] != '\n'))
    reportMisplacedHeader(what);
  // From here the line starts with FRAME and a space or its end.
  if (!in_.readLine(frame.header, limits_.maxLineLength, what)) return false;
  const size_t frameBytes = layout_.frameBytes();
  auto cutShort = [&](uint64_t have) {
    return ToolError(kExitInput, in_.name() + ": frame " + std::to_string(framesRead_ + 1) +
                                     " is cut short: " + std::to_string(have) + " of its " +
                                     std::to_string(frameBytes) + " bytes");
  };
  // A file too short for the frame is refused before the frame's memory is
  // taken; a file claiming enormous frames may be only a few bytes long.
  const std::optional<uint64_t> left = in_.bytesLeft();
  if (left && *left < frameBytes) throw cutShort(*left);
  frame.data.resize(frameBytes);
  const size_t got = in_.read(frame.data.data(), frameBytes);
  if (got < frameBytes) throw cutShort(got);
  const size_t tail = std::min(frame.data.size(), kHeaderSearchBytes);
  lastTail_.assign(frame.data.end() - static_cast<std::ptrdiff_t>(tail), frame.data.end());
  offset_ += frame.header.size() + 1 + frame.data.size();
  ++framesRead_;
  return true;
}

void writeY4mHeader(OutputStream& out, const std::string& header) {
  out.write(header);
  out.write("\n", 1);
}

void writeY4mFrame(OutputStream& out, const Y4mFrame& frame) {
  out.write(frame.header);
  out.write("\n", 1);
  out.write(frame.data.data(), frame.data.size());
}

}  // namespace korvex::tool
