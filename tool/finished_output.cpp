#include "tool/finished_output.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "tool/input_stream.h"
#include "tool/path_kind.h"
#include "tool/png_image.h"
#include "tool/tool_error.h"
#include "tool/y4m_format.h"

namespace korvex::tool {
namespace {

// The stream header with its '\n', as long as a header may be.
constexpr size_t kY4mHead = Y4mLimits().maxLineLength + 1;
// The PNG signature, then IHDR's length and type, width, height, depth and
// colour type.
constexpr size_t kPngTypeAt = 12;
constexpr size_t kPngHeadEnd = kPngTypeAt + 4 + 4 + 4 + 1 + 1;

std::vector<uint8_t> head(InputStream& in, size_t size) {
  std::vector<uint8_t> bytes(size);
  bytes.resize(in.peek(bytes.data(), size));
  return bytes;
}

bool sameBytes(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, size_t from, size_t to) {
  return a.size() >= to && b.size() >= to && std::memcmp(a.data() + from, b.data() + from, to - from) == 0;
}

}  // namespace

OutputState outputState(const std::string& input, const std::string& output) {
  if (pathKind(output) == PathKind::kMissing) return OutputState::kMissing;
  std::unique_ptr<InputStream> in;
  try {
    in = InputStream::open(input);
  } catch (const ToolError&) {
    return OutputState::kMissing;  // the run names what is wrong with the input
  }
  const std::vector<uint8_t> inHead = head(*in, kY4mHead);
  std::unique_ptr<InputStream> out;
  try {
    out = InputStream::open(output);
  } catch (const ToolError&) {
    return OutputState::kOther;
  }
  // The input itself at the output's name is the run's to refuse.
  if (in->identity() && out->identity() && sameFile(*in->identity(), *out->identity()))
    return OutputState::kMissing;
  const std::vector<uint8_t> outHead = head(*out, kY4mHead);

  const size_t magic = std::strlen(kY4mMagic);
  if (sameBytes(inHead, std::vector<uint8_t>(kY4mMagic, kY4mMagic + magic), 0, magic)) {
    const auto end = std::find(inHead.begin(), inHead.end(), '\n');
    if (end == inHead.end()) return OutputState::kMissing;
    const size_t line = static_cast<size_t>(end - inHead.begin()) + 1;
    return sameBytes(inHead, outHead, 0, line) ? OutputState::kFinished : OutputState::kOther;
  }
  if (sameBytes(inHead, std::vector<uint8_t>(kPngSignature, kPngSignature + sizeof kPngSignature), 0,
                sizeof kPngSignature))
    return sameBytes(inHead, outHead, 0, sizeof kPngSignature) &&
                   sameBytes(inHead, outHead, kPngTypeAt, kPngHeadEnd)
               ? OutputState::kFinished
               : OutputState::kOther;
  return OutputState::kMissing;
}

}  // namespace korvex::tool
