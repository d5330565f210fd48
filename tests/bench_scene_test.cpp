// The bench's two scenes: the share of luma the default setting changes,
// which moves the module's time since unchanged words are left unwritten.
// The photographic scene stands for photographs only while its share stays
// in theirs (41 to 87 % of 8-bit luma in Debian's scikit-image pictures,
// through the tool); the shapes scene is the sparse case below it.
#include <gtest/gtest.h>

#include "bench/scene.h"
#include "reference/reference_filter.h"

namespace korvex::testing {
namespace {

constexpr uint64_t kSeed = 20240611;  // the bench's

double changedShare(const bench::Scene& scene, const reference::Settings& settings) {
  const reference::LumaImage input = scene.luma();
  const reference::LumaImage output = reference::sharpen(input, settings);
  int64_t changed = 0;
  for (size_t i = 0; i < input.luma.size(); ++i) changed += input.luma[i] != output.luma[i];
  return static_cast<double>(changed) / static_cast<double>(input.luma.size());
}

TEST(BenchSceneTest, DefaultSettingChangesTheShareOfItsKind) {
  const reference::Settings defaults{25, 10, 50};
  const struct {
    bench::SceneKind kind;
    int32_t width, height;
    double atLeast, atMost;
  } cases[] = {
      {bench::SceneKind::kShapes, 1920, 1080, 0.10, 0.30},
      {bench::SceneKind::kShapes, 3840, 2160, 0.10, 0.30},
      {bench::SceneKind::kPhotographic, 1920, 1080, 0.41, 0.87},
      {bench::SceneKind::kPhotographic, 3840, 2160, 0.41, 0.87},
  };
  for (const auto& c : cases) {
    const double share = changedShare(bench::Scene(c.kind, c.width, c.height, kSeed), defaults);
    EXPECT_GE(share, c.atLeast) << static_cast<int>(c.kind) << " at " << c.width << "x" << c.height;
    EXPECT_LE(share, c.atMost) << static_cast<int>(c.kind) << " at " << c.width << "x" << c.height;
  }
}

}  // namespace
}  // namespace korvex::testing
