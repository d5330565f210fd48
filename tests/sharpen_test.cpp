// The whole filter through a host: every frame comes back sharpened exactly
// as the reference says, whatever the size, settings, stack alignment and
// number of worker calls, and nothing outside the luma words is touched.
#include <gtest/gtest.h>

#include <climits>

#include "tests/test_support.h"

namespace korvex::testing {
namespace {

using reference::LumaImage;
using reference::Settings;
using runner::FrameBuffer;
using runner::FrameLayout;
using runner::HostOptions;

class SharpenTest : public ::testing::TestWithParam<ModuleTarget> {
 protected:
  std::unique_ptr<runner::FilterHost> open(HostOptions options = {}) { return openHost(GetParam(), options); }

  // Runs image through the module in a frame of the given layout and checks
  // the result against expected, and every other byte against what was there.
  void expectSharpened(runner::FilterHost& host, const LumaImage& image, const Settings& settings,
                       FrameLayout layout, SeededRandom& random, const LumaImage& expected) {
    layout.width = image.width;
    layout.height = image.height;
    FrameBuffer frame(layout);
    fillFrame(frame, image, random);
    const std::vector<uint8_t> before = editBytes(frame);
    ASSERT_EQ(runFrame(host, frame, settings), 1);
    EXPECT_TRUE(onlyLumaChanged(before, frame, expected))
        << image.width << "x" << image.height << " amount " << settings.amount << " range " << settings.range
        << " threshold " << settings.threshold;
  }
};

// Widths around multiples of 4, 8 and 16 and below the window; heights
// around 2r + 1 for the ranges the test picks.
const Size kSizes[] = {
    {1, 1},   {3, 3},   {2, 5},    {5, 2},    {4, 7},    {7, 4},    {8, 9},     {9, 8},    {12, 21},
    {13, 20}, {15, 22}, {16, 41},  {17, 40},  {31, 42},  {32, 3},   {33, 43},   {47, 11},  {63, 64},
    {64, 23}, {65, 19}, {100, 37}, {127, 21}, {129, 41}, {255, 17}, {1100, 64}, {641, 37}, {1040, 9},
};

TEST_P(SharpenTest, RandomFramesMatchReference) {
  SeededRandom random;
  for (uint32_t misalignment : stackMisalignments()) {
    HostOptions options;
    options.threads = 3;
    options.stackMisalignment = misalignment;
    auto host = open(options);
    ASSERT_TRUE(host);
    for (const Size& size : kSizes)
      for (bool fullRange : {false, true}) {
        const Settings settings{random.uniform(1, 500), random.uniform(1, 20), random.uniform(0, 500)};
        const LumaImage image = fullRange ? randomImage(size.width, size.height, INT16_MIN, INT16_MAX, random)
                                          : randomImage(size.width, size.height, 0, 4096, random);
        FrameLayout layout;
        layout.pitch = size.width + random.uniform(0, 3) * random.uniform(0, 9);
        layout.tempOffset = static_cast<uint32_t>(random.uniform(0, 15));
        host->setWorkerCalls(random.uniform(1, 9));
        expectSharpened(*host, image, settings, layout, random, reference::sharpen(image, settings));
        if (HasFailure()) return;
      }
    EXPECT_EQ(host->exitFilter(), 1);
  }
}

// Every width a vector set's tail can leave, up to past four of the widest
// vectors, on one thread and on eight.
TEST_P(SharpenTest, EveryWidthUpTo70OnOneAndEightThreads) {
  constexpr int32_t kWidestWidth = 70;
  SeededRandom random;
  for (int32_t threads : {1, 8}) {
    auto host = open(HostOptions{threads});
    ASSERT_TRUE(host);
    for (int32_t width = 1; width <= kWidestWidth; ++width) {
      SCOPED_TRACE(std::to_string(threads) + " thread(s), width " + std::to_string(width));
      const Settings settings{random.uniform(1, 500), random.uniform(1, 20), random.uniform(0, 500)};
      const LumaImage image = randomImage(width, random.uniform(1, 24), INT16_MIN, INT16_MAX, random);
      FrameLayout layout;
      layout.pitch = width + random.uniform(0, 5);
      expectSharpened(*host, image, settings, layout, random, reference::sharpen(image, settings));
      if (HasFailure()) return;
    }
    EXPECT_EQ(host->exitFilter(), 1);
  }
}

TEST_P(SharpenTest, SettingsAtTheSliderBounds) {
  SeededRandom random;
  auto host = open();
  ASSERT_TRUE(host);
  for (int32_t amount : {1, 500})
    for (int32_t range : {1, 20})
      for (int32_t threshold : {0, 500}) {
        const Settings settings{amount, range, threshold};
        const LumaImage image = randomImage(97, 45, INT16_MIN, INT16_MAX, random);
        expectSharpened(*host, image, settings, {}, random, reference::sharpen(image, settings));
      }
  host->exitFilter();
}

TEST_P(SharpenTest, SameResultForAnyNumberOfWorkerCalls) {
  SeededRandom random;
  // Frames narrower than a vertical pass tile and frames of several tiles,
  // whose bands run at once.
  for (const Size& size : {Size{13, 50}, Size{100, 37}, Size{37, 5}, Size{3, 3}, Size{1100, 30},
                           Size{1030, 4}, Size{2600, 9}, Size{4100, 5}}) {
    const LumaImage image = randomImage(size.width, size.height, INT16_MIN, INT16_MAX, random);
    const Settings settings{random.uniform(1, 500), random.uniform(1, 20), random.uniform(0, 100)};
    const LumaImage expected = reference::sharpen(image, settings);
    // One call, a few, and more calls than the frame has columns or rows.
    for (int calls : {1, 2, 3, 8, 64, 150}) {
      HostOptions options;
      options.threads = calls == 1 ? 1 : 4;
      options.workerCalls = calls;
      auto host = open(options);
      ASSERT_TRUE(host);
      FrameLayout layout;
      layout.pitch = size.width + 5;
      SCOPED_TRACE("worker calls " + std::to_string(calls));
      expectSharpened(*host, image, settings, layout, random, expected);
      host->exitFilter();
    }
  }
}

TEST_P(SharpenTest, BuffersEndingAtAGuardPage) {
  SeededRandom random;
  auto host = open(HostOptions{4, 0, 0, false});
  ASSERT_TRUE(host);
  for (const Size& size :
       {Size{1, 1}, Size{17, 3}, Size{64, 64}, Size{101, 43}, Size{8, 50}, Size{1030, 21}}) {
    for (uint32_t offset : {0u, 4u, 15u}) {
      FrameLayout layout;
      layout.guarded = true;
      layout.tempOffset = offset;
      const LumaImage image = randomImage(size.width, size.height, INT16_MIN, INT16_MAX, random);
      const Settings settings{random.uniform(1, 500), random.uniform(1, 20), random.uniform(0, 500)};
      expectSharpened(*host, image, settings, layout, random, reference::sharpen(image, settings));
    }
  }
  host->exitFilter();
}

// A 3x3 frame at range 1: the centre's box is the whole frame, so its sum is
// exactly what the frame adds up to.
struct CentreCase {
  const char* what;
  Settings settings;
  int16_t centre;
  int16_t ring[8];
  int16_t expected;
};

const CentreCase kCentreCases[] = {
    {"sum 8910: 1002.5 rounds to even", {25, 1, 2}, 1000, {989, 989, 989, 989, 989, 989, 989, 987}, 1002},
    {"sum 8901: 1002.75", {25, 1, 2}, 1000, {988, 988, 988, 988, 988, 988, 988, 985}, 1003},
    {"difference exactly at the threshold", {25, 1, 2}, 1000, {996, 996, 996, 996, 996, 996, 996, 992}, 1000},
    {"2.5 rounds to 2", {50, 1, 0}, 2, {1, 1, 1, 1, 1, 1, 1, 0}, 2},
    {"3.5 rounds to 4", {50, 1, 0}, 3, {2, 2, 2, 2, 2, 2, 2, 1}, 4},
    {"-2.5 rounds to -2", {50, 1, 0}, -2, {-1, -1, -1, -1, -1, -1, -1, 0}, -2},
    {"threshold 0 keeps a difference of 1", {100, 1, 0}, 10, {9, 9, 9, 9, 9, 9, 9, 9}, 11},
    {"overshoot saturates high",
     {500, 1, 0},
     32767,
     {-32768, -32768, -32768, -32768, -32768, -32768, -32768, -32768},
     32767},
    {"undershoot saturates low",
     {500, 1, 0},
     -32768,
     {32767, 32767, 32767, 32767, 32767, 32767, 32767, 32767},
     -32768},
};

TEST_P(SharpenTest, CentreOfASmallFrame) {
  SeededRandom random;
  auto host = open();
  ASSERT_TRUE(host);
  for (const CentreCase& c : kCentreCases) {
    SCOPED_TRACE(c.what);
    const LumaImage image{
        3,
        3,
        {c.ring[0], c.ring[1], c.ring[2], c.ring[3], c.centre, c.ring[4], c.ring[5], c.ring[6], c.ring[7]}};
    FrameBuffer frame(FrameLayout{3, 3, 3, 0, false});
    fillFrame(frame, image, random);
    ASSERT_EQ(runFrame(*host, frame, c.settings), 1);
    EXPECT_EQ(frame.row(1)[1].luma, c.expected);
    EXPECT_TRUE(sameLuma(reference::sharpen(image, c.settings), lumaOf(frame)));
  }
  host->exitFilter();
}

TEST_P(SharpenTest, FlatFrameIsUnchanged) {
  SeededRandom random;
  auto host = open();
  ASSERT_TRUE(host);
  for (int16_t level : {int16_t{0}, int16_t{4096}, int16_t{INT16_MIN}, int16_t{INT16_MAX}}) {
    const LumaImage image{70, 30, std::vector<int16_t>(70 * 30, level)};
    expectSharpened(*host, image, Settings{500, 20, 0}, {}, random, image);
  }
  host->exitFilter();
}

// A range outside its slider comes only from a faulty host: the frame must
// still stay inside its buffers and come out as at the nearest bound.
TEST_P(SharpenTest, RangeOutsideTheSliderActsAsTheNearestBound) {
  SeededRandom random;
  auto host = open(HostOptions{3, 0, 0, false});
  ASSERT_TRUE(host);
  for (int32_t range : {INT32_MIN, -5, 0, 21, 1000, INT32_MAX}) {
    SCOPED_TRACE("range " + std::to_string(range));
    const LumaImage image = randomImage(45, 23, INT16_MIN, INT16_MAX, random);
    const Settings bound{300, range < 1 ? 1 : 20, 7};
    FrameLayout layout;
    layout.guarded = true;
    expectSharpened(*host, image, Settings{300, range, 7}, layout, random, reference::sharpen(image, bound));
  }
  host->exitFilter();
}

// Amounts and thresholds far outside their sliders still give a frame
// within 16 bits.
TEST_P(SharpenTest, ExtremeAmountAndThreshold) {
  SeededRandom random;
  auto host = open();
  ASSERT_TRUE(host);
  for (const Settings& settings : {Settings{INT32_MAX, 3, 0}, Settings{INT32_MIN, 3, 0},
                                   Settings{-100, 2, -7}, Settings{50, 2, INT32_MAX}}) {
    const LumaImage image = randomImage(33, 17, INT16_MIN, INT16_MAX, random);
    expectSharpened(*host, image, settings, {}, random, reference::sharpen(image, settings));
  }
  host->exitFilter();
}

TEST_P(SharpenTest, FullHdFrame) {
  SeededRandom random;
  auto host = open(HostOptions{4, 0, 0, false});
  ASSERT_TRUE(host);
  const LumaImage image = randomImage(1920, 1080, 0, 4096, random);
  const Settings settings;
  expectSharpened(*host, image, settings, {}, random, reference::sharpen(image, settings));
  host->exitFilter();
}

INSTANTIATE_TEST_SUITE_P(Modules, SharpenTest, ::testing::ValuesIn(moduleTargets()), targetName);

}  // namespace
}  // namespace korvex::testing
