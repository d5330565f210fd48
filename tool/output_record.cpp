#include "tool/output_record.h"

#include <algorithm>
#include <cstring>
#include <sstream>
#include <vector>

#include "tool/content_digest.h"

namespace korvex::tool {
namespace {

constexpr char kY4mRecordParameter[] = "Xkorvex=";
// ffmpeg reads a frame header of at most 80 bytes, its '\n' included.
constexpr size_t kFfmpegFrameHeaderBytes = 79;

bool isRecordToken(const std::string& token) {
  return token.compare(0, std::strlen(kY4mRecordParameter), kY4mRecordParameter) == 0;
}

constexpr size_t kFirstPeekBytes = size_t{1} << 20;
constexpr size_t kFirstLineBytes = 64;

// Up to `wanted` bytes ahead, fewer only at the end of the input, taken in
// steps that double so that a header promising a huge frame costs memory
// only as the input proves it has the bytes.
std::vector<uint8_t> peekAhead(InputStream& in, size_t wanted, size_t firstStep) {
  std::vector<uint8_t> ahead;
  for (size_t step = std::min(firstStep, wanted);; step = std::min(2 * step, wanted)) {
    ahead.resize(step);
    ahead.resize(in.peek(ahead.data(), step));
    if (ahead.size() < step || step == wanted) return ahead;
  }
}

}  // namespace

std::string outputRecord(const SliderValues& settings, const std::string& inputDigest) {
  std::string record;
  for (int s = 0; s < kSliderCount; ++s)
    record += std::string(kSliders[s].option) + ":" + std::to_string(settings[s]) + ",";
  return record + "input:" + inputDigest;
}

std::string y4mFrameHeaderWithRecord(const std::string& header, const std::string& record) {
  const std::string recorded = y4mHeaderWithoutRecord(header) + " " + kY4mRecordParameter + record;
  return recorded.size() <= kFfmpegFrameHeaderBytes ? recorded : y4mHeaderWithoutRecord(header);
}

std::optional<std::string> y4mRecordOf(const std::string& header) {
  std::istringstream tokens(header);
  std::string token;
  while (tokens >> token)
    if (isRecordToken(token)) return token.substr(std::strlen(kY4mRecordParameter));
  return std::nullopt;
}

std::string y4mHeaderWithoutRecord(const std::string& header) {
  // Parameters are single spaces apart; any other spacing is kept as it was.
  std::string kept;
  size_t at = 0;
  while (at <= header.size()) {
    size_t end = header.find(' ', at);
    if (end == std::string::npos) end = header.size();
    const std::string token = header.substr(at, end - at);
    if (!isRecordToken(token)) kept += (at == 0 ? "" : " ") + token;
    at = end + 1;
  }
  return kept;
}

std::string y4mInputDigest(InputStream& in, const Y4mReader& reader) {
  ContentDigest digest;
  digest.add(y4mHeaderWithoutRecord(reader.header()) + "\n");
  // The frame header line, looked for as it comes, so that a pipe that has
  // sent the first frame alone is not waited on for more.
  const size_t lineBytes = Y4mLimits().maxLineLength + 1;
  size_t lineEnd = 0;
  for (size_t step = kFirstLineBytes;; step = std::min(2 * step, lineBytes)) {
    const std::vector<uint8_t> line = peekAhead(in, step, step);
    const auto end = std::find(line.begin(), line.end(), '\n');
    lineEnd = static_cast<size_t>(end - line.begin());
    if (end != line.end() || line.size() < step || step == lineBytes) break;
  }
  const std::vector<uint8_t> frame = peekAhead(in, lineEnd + 1 + reader.layout().frameBytes(), kFirstPeekBytes);
  digest.add(frame.data(), frame.size());
  return digest.hex();
}

}  // namespace korvex::tool
