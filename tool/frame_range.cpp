#include "tool/frame_range.h"

#include <algorithm>
#include <climits>

namespace korvex::tool {

FrameRange parseFrameRange(const std::string& text, const UsageError& usage) {
  const size_t colon = text.find(':');
  if (colon == std::string::npos)
    throw usage("--frames " + text + ": give FIRST:COUNT, or FIRST: for every frame from FIRST on");
  if (colon == 0) throw usage("--frames " + text + ": FIRST is missing; frames count from 0");
  FrameRange range;
  range.first = parseWhole("--frames FIRST", text.substr(0, colon), 0, INT32_MAX, usage);
  const std::string count = text.substr(colon + 1);
  if (!count.empty()) range.count = parseWhole("--frames COUNT", count, 1, INT32_MAX, usage);
  return range;
}

std::string frameRangeOption(const FrameRange& range) {
  return "--frames " + std::to_string(range.first) + ":" + (range.count ? std::to_string(*range.count) : "");
}

int64_t enterFrameRange(Y4mReader& reader, const FrameRange& range) {
  int64_t passed = 0;
  while (passed < range.first && reader.skipFrame()) ++passed;
  reader.endAfter(range.count ? range.first + *range.count : INT64_MAX);
  return passed;
}

int64_t framesInRange(int64_t frames, const FrameRange& range) {
  const int64_t after = std::max<int64_t>(0, frames - range.first);
  return range.count ? std::min(after, *range.count) : after;
}

}  // namespace korvex::tool
