#include "in_place/luma_view.h"

namespace korvex::in_place {
namespace {

constexpr int kMinimumDepth = 8;
constexpr int kWordBits = 16;

}  // namespace

std::string viewProblem(const LumaView& view) {
  if (view.data == nullptr) return "no samples";
  if (view.width < 1 || view.height < 1)
    return "a picture of " + std::to_string(view.width) + "x" + std::to_string(view.height);
  if (view.step < 1) return "a step of " + std::to_string(view.step) + " samples";
  if (view.depth < kMinimumDepth || view.depth > kWordBits || view.shift < 0 ||
      view.depth + view.shift > kWordBits)
    return std::to_string(view.depth) + "-bit samples shifted up by " + std::to_string(view.shift);
  const size_t sampleBytes = view.depth + view.shift > kMinimumDepth ? 2 : 1;
  const size_t rowSpan = (static_cast<size_t>(view.width - 1) * view.step + 1) * sampleBytes;
  if (view.height > 1 && view.rowBytes < rowSpan)
    return "rows of " + std::to_string(view.rowBytes) + " bytes for " + std::to_string(rowSpan) +
           " bytes of samples";
  return {};
}

picture::SampleGrid sampleGridOf(const LumaView& view) {
  return picture::SampleGrid{view.data,
                             view.width,
                             view.height,
                             view.rowBytes,
                             view.step,
                             view.depth,
                             picture::LumaSource::kChannel0,
                             view.shift};
}

}  // namespace korvex::in_place
