// The reference itself: its sharpening rule on hand-worked values, and its
// running sums against exact integer box sums where floats are exact.
#include <gtest/gtest.h>

#include "reference/reference_filter.h"
#include "tests/test_support.h"

namespace korvex::testing {
namespace {

TEST(ReferenceTest, SharpeningRule) {
  const struct {
    reference::Settings settings;
    float luma, boxSum;
    int16_t expected;
  } cases[] = {
      {{25, 1, 2}, 1000.0f, 8910.0f, 1002},      // 1002.5, ties to even
      {{25, 1, 2}, 1000.0f, 8901.0f, 1003},      // 1002.75
      {{25, 1, 2}, 1000.0f, 8964.0f, 1000},      // |d| = 4 is within the threshold
      {{25, 1, 0}, 1000.0f, 9000.0f, 1000},      // d = 0 at threshold 0
      {{100, 1, 0}, 20000.0f, 0.0f, 32767},      // 40000 saturates
      {{100, 1, 0}, -20000.0f, 0.0f, -32768},    // -40000 saturates
      {{500, 20, 0}, 32767.0f, -1.0e7f, 32767},  // far beyond 16 bits
  };
  for (const auto& c : cases)
    EXPECT_EQ(reference::sharpenPixel(c.luma, c.boxSum, c.settings), c.expected)
        << c.luma << " with box sum " << c.boxSum;
}

TEST(ReferenceTest, RunningSumsEqualExactSumsForSmallLuma) {
  SeededRandom random;
  for (int round = 0; round < 40; ++round) {
    const reference::Settings settings{random.uniform(1, 500), random.uniform(1, 20), random.uniform(0, 60)};
    const reference::LumaImage image =
        randomImage(random.uniform(1, 50), random.uniform(1, 50), 0, 4096, random);
    EXPECT_TRUE(
        sameLuma(reference::sharpenWithExactSums(image, settings), reference::sharpen(image, settings)));
  }
}

}  // namespace
}  // namespace korvex::testing
