// Every kernel set against plain scalar code, bit for bit, on random input,
// and nothing written beyond the columns it was given.
#include "engine/kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/filter_table.h"
#include "reference/reference_filter.h"
#include "runner/kernel_switch.h"
#include "tests/test_support.h"

namespace korvex::testing {
namespace {

constexpr int32_t kSentinelColumns = 16;

// Every set this processor runs, up to the one KORVEX_KERNELS names.
std::vector<const KernelSet*> kernelSets() {
  const KernelSet* sets[kMaxKernelSets];
  const int count = supportedKernelSets(sets);
  std::vector<const KernelSet*> allowed;
  for (int i = 0; i < count; ++i)
    if (runner::kernelSetAllowed(sets[i]->name)) allowed.push_back(sets[i]);
  return allowed;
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

// Whole frames through the driver, held to each set in turn: every set gives
// the plain set's bytes, at widths whose rows end in every kind of tail.
TEST(KernelSets, EverySetSharpensAFrameToThePlainSetsBytes) {
  SeededRandom random;
  struct Case {
    Size size;
    reference::Settings settings;
    int threads;
  };
  const Case cases[] = {{{41, 41}, {100, 20, 0}, 1},   {{67, 29}, {250, 3, 4}, 3},
                        {{333, 97}, {500, 10, 12}, 4}, {{130, 65}, {1, 1, 0}, 2},
                        {{1283, 9}, {377, 4, 1}, 8},   {{23, 200}, {499, 11, 500}, 5},
                        {{1031, 45}, {160, 20, 30}, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.size.width) + "x" + std::to_string(c.size.height));
    const bool fullRange = random.uniform(0, 1) == 1;
    const reference::LumaImage image = randomImage(c.size.width, c.size.height, fullRange ? INT16_MIN : 0,
                                                   fullRange ? INT16_MAX : 4096, random);
    runner::FrameLayout layout;
    layout.width = c.size.width;
    layout.height = c.size.height;
    runner::FrameBuffer plain(layout);
    fillFrame(plain, image, random);
    const std::vector<uint8_t> before = editBytes(plain);
    for (const KernelSet* set : kernelSets()) {
      SCOPED_TRACE(set->name);
      chooseKernels(set);
      std::string error;
      auto host = runner::FilterHost::attach(GetFilterTable, runner::HostOptions{c.threads}, error);
      ASSERT_TRUE(host) << error;
      runner::FrameBuffer frame(layout);
      std::memcpy(static_cast<void*>(frame.pixels()), before.data(), before.size());
      ASSERT_EQ(runFrame(*host, frame, c.settings), 1);
      if (set == &scalarKernels) {
        std::memcpy(static_cast<void*>(plain.pixels()), frame.pixels(), before.size());
        continue;
      }
      EXPECT_TRUE(onlyLumaChanged(before, frame, lumaOf(plain)));
    }
  }
  chooseKernels(nullptr);
}

// KORVEX_KERNELS names the widest set a program may run; NEON is as wide as
// SSE2. An unknown name, or a set of another family, holds nothing back.
TEST(KernelSwitch, AllowsTheNamedSetAndTheNarrowerOnes) {
  struct Case {
    const char* forced;  // null: unset
    const char* set;
    bool allowed;
  };
  const Case cases[] = {
      {nullptr, "avx512", true}, {"scalar", "scalar", true}, {"scalar", "sse2", false},
      {"sse2", "scalar", true},  {"sse2", "sse2", true},     {"sse2", "avx2", false},
      {"avx2", "avx512", false}, {"avx2", "avx2", true},     {"avx512", "avx512", true},
      {"sse2", "wasm128", true}, {"neon", "scalar", true},   {"neon", "neon", true},
      {"neon", "avx2", false},   {"avx2", "neon", true},     {"", "sse2", true},
  };
  const char* outside = std::getenv("KORVEX_KERNELS");
  const std::string saved = outside != nullptr ? outside : "";
  for (const Case& c : cases) {
    testing::setEnvironment("KORVEX_KERNELS", c.forced);
    EXPECT_EQ(runner::kernelSetAllowed(c.set), c.allowed)
        << "KORVEX_KERNELS=" << (c.forced != nullptr ? c.forced : "(unset)") << ", set " << c.set;
  }
  // Every set this processor runs is the one chosen when it is named.
  const KernelSet* sets[kMaxKernelSets];
  const int count = supportedKernelSets(sets);
  for (int i = 0; i < count; ++i) {
    testing::setEnvironment("KORVEX_KERNELS", sets[i]->name);
    EXPECT_EQ(runner::widestAllowed(sets, count), sets[i]) << sets[i]->name;
  }
  testing::setEnvironment("KORVEX_KERNELS", outside != nullptr ? saved.c_str() : nullptr);
}

INSTANTIATE_TEST_SUITE_P(Sets, KernelsTest, ::testing::ValuesIn(kernelSets()),
                         [](const ::testing::TestParamInfo<const KernelSet*>& info) {
                           return info.param->name;
                         });

}  // namespace
}  // namespace korvex::testing
