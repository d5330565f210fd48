#include "tool/y4m_format.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <new>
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

// Frame memory is taken as the input proves it has the bytes: a header
// promising a huge frame costs nothing until the data is there. Until a
// whole frame has come (or a file shows it holds one), the buffer grows from
// this much, doubling, as they arrive; after that, frames of that size are
// taken whole.
constexpr size_t kFirstFrameBytes = size_t{1} << 20;

// Reads bytes into data from offset on, growing data as they come unless
// proven; returns how many were read, fewer only at the end of the input.
size_t readGrowing(InputStream& in, std::vector<uint8_t>& data, size_t offset, size_t bytes, bool proven,
                   const std::function<ToolError()>& outOfMemory) {
  const size_t end = offset + bytes;
  size_t have = offset;
  while (have < end) {
    const size_t step = proven ? end : std::min(end, std::max(have + kFirstFrameBytes, 2 * have));
    try {
      if (data.size() < step) data.resize(step);
    } catch (const std::bad_alloc&) {
      throw outOfMemory();
    }
    const size_t got = in.read(data.data() + have, step - have);
    have += got;
    if (have < step) break;
  }
  return have - offset;
}

// A stream passed through a text tool that wrote Windows line ends: its
// frames have grown by the same bytes wherever their data held a line end.
ToolError windowsLineEnd(const std::string& name, const std::string& what) {
  return ToolError(kExitInput, name + ": " + what +
                                   " ends in CR LF, a Windows line end; YUV4MPEG2 lines end in LF alone, and "
                                   "a stream converted as text has its frames damaged too: write it again "
                                   "from its source, e.g. with ffmpeg -f yuv4mpegpipe");
}

// In an Im stream each frame's I says whether it holds two fields: its
// second letter, p for a whole frame, i for fields.
bool saysInterlacing(const std::string& header) {
  std::istringstream tokens(header.substr(std::strlen(kFrameMagic)));
  std::string token;
  while (tokens >> token)
    if (token[0] == 'I') return token.size() >= 3 && (token[2] == 'p' || token[2] == 'i');
  return false;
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
      // It decides whether fields are sharpened apart: a value korvex does
      // not know is refused rather than guessed.
      if (value != "p" && value != "t" && value != "b" && value != "m" && value != "?")
        throw fail("the stream header's interlacing '" + token +
                   "' is none of Ip, It, Ib, Im and I?, so whether its frames are two fields is unknown");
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
  if (!header_.empty() && header_.back() == '\r') throw windowsLineEnd(in_.name(), "the stream header");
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
                                          : ", where frame " + std::to_string(framesRead_ - 1) + "'s " +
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

// ffmpeg 5.1 halves the byte width of a 9- to 16-bit row, rounding up, for
// its chroma: one byte short of the whole samples at odd widths.
size_t Y4mReader::shortChromaBytes() const {
  const bool halvedWidth = layout_.chromaWidth > 0 && layout_.chromaWidth < layout_.width;
  if (layout_.depth <= 8 || !halvedWidth || layout_.width % 2 == 0) return 0;
  return 2 * static_cast<size_t>(layout_.chromaHeight);
}

// After the first frame's data as short rows: the stream has them when the
// next frame header (or the end) comes there and not where whole rows end.
bool Y4mReader::shortRowsFollow(size_t missing) {
  std::vector<uint8_t> ahead(missing + std::strlen(kFrameMagic) + 1);
  ahead.resize(in_.peek(ahead.data(), ahead.size()));
  const bool shortFits = ahead.empty() || isFrameHeaderAt(ahead.data(), ahead.size(), 0);
  const bool wholeFits = ahead.size() == missing || isFrameHeaderAt(ahead.data(), ahead.size(), missing);
  return shortFits && !wholeFits;
}

namespace {

// Spreads short chroma rows out to whole ones, from the last row back so
// that none is overwritten before it has moved, and gives each row's last
// sample the high byte that brings it nearest its left neighbour.
void completeShortRows(std::vector<uint8_t>& data, const Y4mLayout& layout) {
  const size_t whole = 2 * static_cast<size_t>(layout.chromaWidth);
  const size_t rows = 2 * static_cast<size_t>(layout.chromaHeight);
  uint8_t* chroma = data.data() + layout.lumaBytes();
  const uint32_t highest = ((1u << layout.depth) - 1) >> 8;
  for (size_t row = rows; row-- > 0;) {
    uint8_t* to = chroma + row * whole;
    std::memmove(to, chroma + row * (whole - 1), whole - 1);
    const uint32_t low = to[whole - 2];
    uint32_t high = 0;
    if (layout.chromaWidth >= 2) {
      const uint32_t left = to[whole - 4] | uint32_t{to[whole - 3]} << 8;
      high = left > low ? std::min((left - low + 128) >> 8, highest) : 0;
    }
    to[whole - 1] = static_cast<uint8_t>(high);
  }
}

}  // namespace

bool Y4mReader::readFrame(Y4mFrame& frame) { return nextFrame(frame, true); }

bool Y4mReader::skipFrame(std::string* header) {
  Y4mFrame frame;
  if (!nextFrame(frame, false)) return false;
  if (header != nullptr) *header = std::move(frame.header);
  return true;
}

void Y4mReader::endAfter(int64_t frames) {
  lastFrame_ = frames;
  if (expectedFrames_ >= 0)
    expectedFrames_ = std::max<int64_t>(0, std::min(expectedFrames_, frames) - framesRead_);
}

bool Y4mReader::nextFrame(Y4mFrame& frame, bool keepData) {
  if (framesRead_ >= lastFrame_) return false;
  // Messages count frames from 0, as ffmpeg's n and tune --frame do.
  const std::string what = "the header of frame " + std::to_string(framesRead_);
  const size_t magic = std::strlen(kFrameMagic);
  uint8_t start[sizeof kFrameMagic] = {};
  const size_t seen = in_.peek(start, sizeof start);
  if (seen == 0) return false;
  if (seen > magic && std::memcmp(start, kFrameMagic, magic) == 0 && start[magic] == '\r')
    throw windowsLineEnd(in_.name(), what);
  // A header cut short is left to readLine to report.
  const size_t compared = std::min(seen, magic);
  if (std::memcmp(start, kFrameMagic, compared) != 0 ||
      (seen > magic && start[magic] != ' ' && start[magic] != '\n'))
    reportMisplacedHeader(what);
  // From here the line starts with FRAME and a space or its end.
  if (!in_.readLine(frame.header, limits_.maxLineLength, what)) return false;
  if (frame.header.back() == '\r') throw windowsLineEnd(in_.name(), what);
  if (keepData && layout_.interlacing == Y4mInterlacing::kMixed && !saysInterlacing(frame.header))
    ++framesOfUnsaidFields_;
  const size_t wholeBytes = layout_.frameBytes();
  const size_t missing = shortChromaBytes();
  // The first frame tells whether the rows are short; the rest follow it.
  const bool mayBeShort = missing > 0 && (framesRead_ == 0 || shortChromaRows_);
  const size_t leastBytes = mayBeShort ? wholeBytes - missing : wholeBytes;
  auto cutShort = [&](uint64_t have) {
    return ToolError(kExitInput, in_.name() + ": frame " + std::to_string(framesRead_) +
                                     " is cut short: " + std::to_string(have) + " of its " +
                                     std::to_string(shortChromaRows_ ? leastBytes : wholeBytes) + " bytes");
  };
  // A file too short for the frame is refused before the frame's memory is
  // taken; a file claiming enormous frames may be only a few bytes long.
  const std::optional<uint64_t> left = in_.bytesLeft();
  if (left && *left < leastBytes) throw cutShort(*left);
  if (!keepData) {
    const size_t passed = in_.skip(leastBytes);
    if (passed < leastBytes) throw cutShort(passed);
    if (framesRead_ == 0 && missing > 0) shortChromaRows_ = shortRowsFollow(missing);
    if (leastBytes < wholeBytes && !shortChromaRows_) {
      const size_t more = in_.skip(missing);
      if (more < missing) throw cutShort(leastBytes + more);
    }
    lastTail_.clear();
    offset_ += frame.header.size() + 1 + (shortChromaRows_ ? leastBytes : wholeBytes);
    ++framesRead_;
    return true;
  }
  auto outOfMemory = [&] {
    return ToolError(kExitInput, in_.name() + ": out of memory for frame " + std::to_string(framesRead_) +
                                     " (" + std::to_string(wholeBytes) + " bytes, " +
                                     std::to_string(layout_.width) + "x" + std::to_string(layout_.height) +
                                     ")");
  };
  const bool proven = framesRead_ > 0 || (left && *left >= wholeBytes);
  const size_t got = readGrowing(in_, frame.data, 0, leastBytes, proven, outOfMemory);
  if (got < leastBytes) throw cutShort(got);
  if (framesRead_ == 0 && missing > 0) shortChromaRows_ = shortRowsFollow(missing);
  if (leastBytes < wholeBytes && !shortChromaRows_) {
    const size_t more =
        readGrowing(in_, frame.data, leastBytes, wholeBytes - leastBytes, proven, outOfMemory);
    if (more < wholeBytes - leastBytes) throw cutShort(leastBytes + more);
  }
  const size_t inputBytes = shortChromaRows_ ? leastBytes : wholeBytes;
  const size_t tail = std::min(inputBytes, kHeaderSearchBytes);
  lastTail_.assign(frame.data.begin() + static_cast<std::ptrdiff_t>(inputBytes - tail),
                   frame.data.begin() + static_cast<std::ptrdiff_t>(inputBytes));
  frame.data.resize(wholeBytes);
  if (shortChromaRows_) completeShortRows(frame.data, layout_);
  offset_ += frame.header.size() + 1 + inputBytes;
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
