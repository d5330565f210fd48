// Every kernel set against plain scalar code, bit for bit, on random input,
// and nothing written beyond the columns it was given.
#include "engine/kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "reference/reference_filter.h"
#include "tests/test_support.h"

namespace korvex::testing {
namespace {

constexpr int32_t kSentinelColumns = 16;

std::vector<const KernelSet*> kernelSets() {
  const KernelSet* sets[kMaxKernelSets];
  return std::vector<const KernelSet*>(sets, sets + supportedKernelSets(sets));
}

class KernelsTest : public ::testing::TestWithParam<const KernelSet*> {
 protected:
  const KernelSet& kernels() const { return *GetParam(); }
};

TEST_P(KernelsTest, GatherLumaCopiesEveryLumaWord) {
  SeededRandom random;
  for (int32_t count : {0, 1, 7, 8, 9, 16, 23, 100}) {
    std::vector<PixelRecord> pixels(count);
    for (PixelRecord& p : pixels)
      p = PixelRecord{int16_t(random.uniform(INT16_MIN, INT16_MAX)),
                      {int16_t(random.uniform(INT16_MIN, INT16_MAX)), 1}};
    std::vector<int16_t> luma(count + kSentinelColumns, 0x5A5A);
    kernels().gatherLuma(pixels.data(), luma.data(), count);
    for (int32_t x = 0; x < count; ++x)
      ASSERT_EQ(luma[x], pixels[x].luma) << "pixel " << x << " of " << count;
    for (int32_t x = count; x < count + kSentinelColumns; ++x)
      ASSERT_EQ(luma[x], 0x5A5A) << "written past the end";
  }
}

TEST_P(KernelsTest, WidenLumaGivesExactFloats) {
  SeededRandom random;
  for (int32_t count : {0, 1, 3, 4, 7, 8, 15, 16, 17, 31, 100}) {
    std::vector<int16_t> luma(count);
    for (int16_t& v : luma) v = int16_t(random.uniform(INT16_MIN, INT16_MAX));
    std::vector<float> plane(count + kSentinelColumns, -1.0f);
    kernels().widenLuma(luma.data(), plane.data(), count);
    for (int32_t x = 0; x < count; ++x)
      ASSERT_EQ(plane[x], float(luma[x])) << "column " << x << " of " << count;
    for (int32_t x = count; x < count + kSentinelColumns; ++x)
      ASSERT_EQ(plane[x], -1.0f) << "written past the end";
  }
}

// The three kinds of row sums against the plain window sum: from packed
// words with ordinary stores starting at every float of a line, streamed
// past the caches starting at every 16-byte boundary of a line, and from
// plane floats.
TEST_P(KernelsTest, RowSumsAreTheWindowSums) {
  SeededRandom random;
  for (int round = 0; round < 300; ++round) {
    const int32_t count = random.uniform(1, 150);
    const int32_t range = random.uniform(1, 20);
    std::vector<int16_t> padded(count + 2 * range + 1);
    for (int16_t& v : padded) v = int16_t(random.uniform(INT16_MIN, INT16_MAX));
    const int16_t* luma = padded.data() + range + 1;
    std::vector<float> paddedFloats(padded.begin(), padded.end());
    const float* lumaFloats = paddedFloats.data() + range + 1;

    alignas(64) float storedLine[kSentinelColumns + 150 + kSentinelColumns];
    alignas(64) float streamedLine[kSentinelColumns + 150 + kSentinelColumns];
    std::vector<float> fromPlane(count + kSentinelColumns, -1.0f);
    std::fill(std::begin(storedLine), std::end(storedLine), -1.0f);
    std::fill(std::begin(streamedLine), std::end(streamedLine), -1.0f);
    const int32_t storedStart = kSentinelColumns - random.uniform(0, 15);
    const int32_t streamedStart = kSentinelColumns - 4 * random.uniform(0, 3);
    float* stored = storedLine + storedStart;
    float* streamed = streamedLine + streamedStart;
    kernels().rowSums(luma, count, range, stored);
    kernels().streamRowSums(luma, count, range, streamed);
    kernels().finishStreams();
    kernels().rowSumsOfPlane(lumaFloats, count, range, fromPlane.data());
    for (int32_t x = 0; x < count; ++x) {
      int32_t expected = 0;
      for (int32_t k = -range; k <= range; ++k) expected += luma[x + k];
      const float sum = static_cast<float>(expected);
      ASSERT_EQ(stored[x], sum) << "stored column " << x << " of " << count << ", range " << range;
      ASSERT_EQ(streamed[x], sum) << "streamed column " << x << " of " << count << ", range " << range;
      ASSERT_EQ(fromPlane[x], sum) << "plane column " << x << " of " << count << ", range " << range;
    }
    for (int32_t x = 0; x < storedStart; ++x) ASSERT_EQ(storedLine[x], -1.0f) << "stored before the start";
    for (int32_t x = 0; x < streamedStart; ++x)
      ASSERT_EQ(streamedLine[x], -1.0f) << "streamed before the start";
    for (int32_t x = count; x < count + kSentinelColumns; ++x) {
      ASSERT_EQ(stored[x], -1.0f) << "stored past the end";
      ASSERT_EQ(streamed[x], -1.0f) << "streamed past the end";
      ASSERT_EQ(fromPlane[x], -1.0f) << "written past the end";
    }
  }
}

TEST_P(KernelsTest, ColumnSumsAndSharpeningFollowTheScalarOrder) {
  SeededRandom random;
  for (int round = 0; round < 200; ++round) {
    const int32_t count = random.uniform(1, 70);
    const float weight = static_cast<float>(random.uniform(1, 20));
    const bool large = random.uniform(0, 1) == 1;
    auto someSum = [&] {
      return static_cast<float>(random.uniform(large ? -1343488 : 0, large ? 1343488 : 172032));
    };
    std::vector<float> first(count), added(count), leaving(count), entering(count);
    for (int32_t i = 0; i < count; ++i)
      first[i] = someSum(), added[i] = someSum(), leaving[i] = someSum(), entering[i] = someSum();
    std::vector<float> sums(count + kSentinelColumns, -1.0f);
    kernels().startColumnSums(sums.data(), first.data(), weight, count);
    kernels().addToColumnSums(sums.data(), added.data(), count);
    std::vector<float> expectedSums(count);
    for (int32_t i = 0; i < count; ++i) {
      const float product = weight * first[i];
      expectedSums[i] = product + added[i];
      ASSERT_EQ(sums[i], expectedSums[i]) << "column " << i;
    }

    SharpenConstants constants{};
    const float amountScale = static_cast<float>(random.uniform(1, 500)) * 0.01f;
    const float doubledThreshold = static_cast<float>(random.uniform(0, 200)) * 2.0f;
    const float side = static_cast<float>(2 * random.uniform(1, 20) + 1);
    const float inverseArea = 1.0f / (side * side);
    for (int lane = 0; lane < 4; ++lane) {
      constants.amountScale4[lane] = amountScale;
      constants.doubledThreshold4[lane] = doubledThreshold;
      constants.inverseArea4[lane] = inverseArea;
      constants.range4[lane] = weight;
    }
    std::vector<float> luma(count);
    std::vector<PixelRecord> pixels(count + kSentinelColumns);
    for (PixelRecord& p : pixels) p = PixelRecord{int16_t(random.uniform(INT16_MIN, INT16_MAX)), {7, -7}};
    for (int32_t i = 0; i < count; ++i) luma[i] = pixels[i].luma;
    const std::vector<PixelRecord> before = pixels;

    const bool advance = random.uniform(0, 1) == 1;
    if (advance)
      kernels().advanceAndSharpenRow(sums.data(), leaving.data(), entering.data(), luma.data(), pixels.data(),
                                     count, constants);
    else
      kernels().sharpenRow(sums.data(), luma.data(), pixels.data(), count, constants);
    for (int32_t i = 0; i < count; ++i) {
      const float sum = advance ? (expectedSums[i] - leaving[i]) + entering[i] : expectedSums[i];
      ASSERT_EQ(sums[i], sum) << "column sum " << i;
      ASSERT_EQ(pixels[i].luma,
                reference::sharpenPixel(luma[i], sum, inverseArea, doubledThreshold, amountScale))
          << "pixel " << i << " of " << count;
      ASSERT_EQ(std::memcmp(pixels[i].other, before[i].other, sizeof pixels[i].other), 0);
    }
    for (int32_t i = count; i < count + kSentinelColumns; ++i) {
      ASSERT_EQ(sums[i], -1.0f) << "column sum written past the end";
      ASSERT_EQ(std::memcmp(&pixels[i], &before[i], sizeof(PixelRecord)), 0) << "pixel written past the end";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sets, KernelsTest, ::testing::ValuesIn(kernelSets()),
                         [](const ::testing::TestParamInfo<const KernelSet*>& info) {
                           return info.param->name;
                         });

}  // namespace
}  // namespace korvex::testing
