#include "tool/output_record.h"

#include <cstring>
#include <sstream>

#include "tool/content_digest.h"

namespace korvex::tool {
namespace {

constexpr char kY4mRecordParameter[] = "Xkorvex=";
// ffmpeg reads a frame header of at most 80 bytes, its '\n' included.
constexpr size_t kFfmpegFrameHeaderBytes = 79;

bool isRecordToken(const std::string& token) {
  return token.compare(0, std::strlen(kY4mRecordParameter), kY4mRecordParameter) == 0;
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

std::string y4mInputDigest(const std::string& streamHeader, const Y4mFrame& firstFrame) {
  ContentDigest digest;
  digest.add(y4mHeaderWithoutRecord(streamHeader) + "\n" + y4mHeaderWithoutRecord(firstFrame.header) + "\n");
  digest.add(firstFrame.data.data(), firstFrame.data.size());
  return digest.hex();
}

}  // namespace korvex::tool
