// The frame driver seen from inside: derived constants, the plane pitch, the
// luma plane's place, the plane cache and the guards of the hooks. A small
// recording host stands in for RunParallel.
#include "engine/driver.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "engine/aligned_heap.h"
#include "runner/frame_buffer.h"
#include "tests/test_support.h"

namespace korvex {
namespace {

using testing::bitsOf;

// What RunParallel received, and a copy of the context the workers got.
struct Dispatch {
  ParallelWorker worker;
  // Copied when RunParallel is called, so later changes to the driver's context do not alter what
  // is recorded.
  PassContext context;
};
// Global because RunParallel takes a plain function pointer, which cannot capture the fixture.
std::vector<Dispatch> dispatches;

// Records the dispatch, then runs the worker once on this thread with 0, 1 and the same param1.
// Each pass therefore finishes before ProcessFrame goes on. Returns 1.
int32_t recordingRunParallel(ParallelWorker worker, void* param1, void*) {
  dispatches.push_back(Dispatch{worker, *static_cast<PassContext*>(param1)});
  worker(0, 1, param1, nullptr);
  return 1;
}

struct Heap {
  int allocations = 0;
  int releases = 0;
  size_t lastSize = 0;
  size_t lastAlignment = 0;
  bool failing = false;
  // The heap installed before this one. allocate and release forward to it, and TearDown puts it
  // back.
  AlignedHeap system{};
};
Heap heap;

void* recordingAllocate(size_t size, size_t alignment) {
  ++heap.allocations;
  heap.lastSize = size;
  heap.lastAlignment = alignment;
  // A failing heap still counts the attempt, so tests can tell a refused allocation from no
  // allocation.
  return heap.failing ? nullptr : heap.system.allocate(size, alignment);
}

void recordingRelease(void* block) {
  ++heap.releases;
  heap.system.release(block);
}

class DriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The module's state as it is when the module has just been loaded.
    ExitFilter();
    sharpenConstants = SharpenConstants{};
    planePitch = 0;
    settingsUpdated = false;
    // The counters are cleared before the replacement because the heap it returns is stored in
    // heap.system, and assigning Heap{} afterwards would wipe it.
    heap = Heap{};
    heap.system = replaceAlignedHeap(AlignedHeap{recordingAllocate, recordingRelease});
    dispatches.clear();
    services.runParallel = recordingRunParallel;
    // The module reads settings through this pointer. A test that changes settings[] after
    // UpdateSettings therefore changes what the next frame sees.
    filter.settings = settings;
    filter.services = &services;
  }
  void TearDown() override {
    ExitFilter();
    replaceAlignedHeap(heap.system);
  }

  int32_t process(runner::FrameBuffer& frame) { return ProcessFrame(&filter, &frame.record()); }
  int32_t process(int32_t width, int32_t height, int32_t pitch = 0) {
    runner::FrameBuffer frame(runner::FrameLayout{width, height, pitch, 0, false});
    return process(frame);
  }

  // Amount 25, range 10, threshold 50. Range 10 gives a 21 x 21 box of 441 pixels, and threshold
  // 50 gives a doubled threshold of 100.
  int32_t settings[kSliderCount] = {25, 10, 50};
  HostServices services{};
  FilterRecord filter{};
};

TEST_F(DriverTest, PlanePitchIsTheWidthRoundedUpToEight) {
  const struct {
    int32_t width, pitch;
  } cases[] = {{1, 8}, {7, 8}, {8, 8}, {9, 16}, {17, 24}, {100, 104}, {639, 640}, {640, 640}};
  for (const auto& c : cases) {
    process(c.width, 2);
    EXPECT_EQ(planePitch, c.pitch) << "width " << c.width;
  }
}

TEST_F(DriverTest, DerivedConstantsHaveTheirExactBits) {
  // Amount is taken as hundredths: 10 gives 0.1, 25 gives 0.25 and 500 gives 5. The box area is (2
  // x range + 1) squared: 10 gives 441, 20 gives 1681 and 1 gives 9, with inverseArea its
  // reciprocal. The threshold is doubled. Exact bits pin down the rounding.
  const struct {
    int32_t amount, range, threshold;
    uint32_t amountScale, inverseArea;
    float boxArea, doubledThreshold;
  } cases[] = {
      {10, 10, 50, 0x3DCCCCCC, 0x3B149B93, 441.0f, 100.0f},  // a division by 100 would give ...CD
      {25, 20, 0, 0x3E800000, bitsOf(1.0f / 1681.0f), 1681.0f, 0.0f},
      {500, 1, 500, bitsOf(5.0f), bitsOf(1.0f / 9.0f), 9.0f, 1000.0f},
  };
  for (const auto& c : cases) {
    settings[kAmount] = c.amount;
    settings[kRange] = c.range;
    settings[kThreshold] = c.threshold;
    EXPECT_EQ(UpdateSettings(&filter), 1);
    // The scalars are set by UpdateSettings alone. The four-lane copies are checked only after a
    // frame has written them.
    EXPECT_EQ(sharpenConstants.boxArea, c.boxArea);
    EXPECT_EQ(sharpenConstants.doubledThreshold, c.doubledThreshold);
    EXPECT_EQ(process(16, 16), 1);
    for (int lane = 0; lane < 4; ++lane) {
      EXPECT_EQ(bitsOf(sharpenConstants.amountScale4[lane]), c.amountScale) << "amount " << c.amount;
      EXPECT_EQ(bitsOf(sharpenConstants.inverseArea4[lane]), c.inverseArea) << "range " << c.range;
      EXPECT_EQ(sharpenConstants.range4[lane], static_cast<float>(c.range));
      EXPECT_EQ(sharpenConstants.doubledThreshold4[lane], c.doubledThreshold);
    }
  }
}

// The threshold and the box area follow the last UpdateSettings, not the
// settings of the frame.
TEST_F(DriverTest, ThresholdAndAreaFollowTheLastUpdate) {
  UpdateSettings(&filter);
  // After the update, only the range takes the frame's value. The lanes keep 1/441 and 100 from
  // the update but take range 1.
  settings[kRange] = 1;
  settings[kThreshold] = 0;
  process(8, 8);
  EXPECT_EQ(sharpenConstants.inverseArea4[0], 1.0f / 441.0f);
  EXPECT_EQ(sharpenConstants.doubledThreshold4[0], 100.0f);
  EXPECT_EQ(sharpenConstants.range4[0], 1.0f);
}

TEST_F(DriverTest, LumaPlaneStartsAtTheFirstSixteenByteBoundary) {
  UpdateSettings(&filter);
  // Tries every misalignment from 0 to 15. The luma plane begins where tempBuffer rounds up to 16,
  // so offset 3 puts it 13 bytes in and offset 0 puts it at tempBuffer itself.
  for (uint32_t offset = 0; offset < 16; ++offset) {
    runner::FrameBuffer frame(runner::FrameLayout{20, 4, 0, offset, false});
    dispatches.clear();
    ASSERT_EQ(process(frame), 1);
    ASSERT_EQ(dispatches.size(), 2u);
    const uintptr_t temp = reinterpret_cast<uintptr_t>(frame.record().tempBuffer);
    const uintptr_t luma = reinterpret_cast<uintptr_t>(dispatches[0].context.lumaPlane);
    EXPECT_EQ(temp % 16, offset);
    EXPECT_EQ(luma % 16, 0u);
    EXPECT_EQ(luma - temp, (16 - offset) % 16) << "offset " << offset;
  }
}

TEST_F(DriverTest, BothPassesRunInOrderWithOneContext) {
  UpdateSettings(&filter);
  runner::FrameBuffer frame(runner::FrameLayout{24, 6, 30, 0, false});
  ASSERT_EQ(process(frame), 1);
  ASSERT_EQ(dispatches.size(), 2u);
  EXPECT_EQ(dispatches[0].worker, HorizontalPass);
  EXPECT_EQ(dispatches[1].worker, VerticalPass);
  for (const Dispatch& d : dispatches) {
    EXPECT_EQ(d.context.filter, &filter);
    EXPECT_EQ(d.context.frame, &frame.record());
    EXPECT_EQ(d.context.rowSumPlane, rowSumPlaneCache.plane);
  }
}

TEST_F(DriverTest, PlaneIsKeptWhileTheSizeStays) {
  UpdateSettings(&filter);
  EXPECT_EQ(process(640, 480), 1);
  EXPECT_EQ(heap.allocations, 1);
  // 640 x 480 floats of 4 bytes, or 1228800 bytes, since 640 is already its own plane pitch.
  EXPECT_EQ(heap.lastSize, 640u * 480u * 4u);
  EXPECT_EQ(heap.lastAlignment, 16u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(rowSumPlaneCache.plane) % 16, 0u);

  EXPECT_EQ(process(640, 480), 1);
  EXPECT_EQ(process(640, 480, 700), 1);  // the pitch is not part of the key
  EXPECT_EQ(heap.allocations, 1);
  EXPECT_EQ(heap.releases, 0);

  // 639 rounds to the same 640 pitch and the same byte count. The key is width and height, though,
  // so the plane is released and made again.
  EXPECT_EQ(process(639, 480), 1);  // same plane pitch, still a new plane
  EXPECT_EQ(heap.releases, 1);
  EXPECT_EQ(heap.allocations, 2);
  EXPECT_EQ(heap.lastSize, 640u * 480u * 4u);
  EXPECT_EQ(rowSumPlaneCache.keyWidth, 639);
  EXPECT_EQ(rowSumPlaneCache.keyHeight, 480);

  EXPECT_EQ(ExitFilter(), 1);
  EXPECT_EQ(heap.releases, 2);
}

TEST_F(DriverTest, ZeroAndNegativeAreaFramesTouchNothing) {
  UpdateSettings(&filter);
  ASSERT_EQ(process(32, 8), 1);
  float* plane = rowSumPlaneCache.plane;
  dispatches.clear();
  const struct {
    int32_t width, height;
  } cases[] = {{0, 8}, {32, 0}, {0, 0}, {-8, 8}, {32, -1}, {INT32_MIN, INT32_MIN}};
  // Each empty or negative size returns 1 with no dispatch and no allocation, and the cache keeps
  // its 32 x 8 plane. The amount lane is still derived from the frame's amount of 10.
  for (const auto& c : cases) {
    settings[kAmount] = 10;
    FrameRecord record{};
    record.width = c.width;
    record.height = c.height;
    EXPECT_EQ(ProcessFrame(&filter, &record), 1) << c.width << "x" << c.height;
    EXPECT_EQ(bitsOf(sharpenConstants.amountScale4[0]), 0x3DCCCCCCu);  // still written
    settings[kAmount] = 25;
  }
  EXPECT_TRUE(dispatches.empty());
  EXPECT_EQ(heap.allocations, 1);
  EXPECT_EQ(heap.releases, 0);
  EXPECT_EQ(rowSumPlaneCache.plane, plane);
  EXPECT_EQ(rowSumPlaneCache.keyWidth, 32);
  EXPECT_EQ(rowSumPlaneCache.keyHeight, 8);
}

TEST_F(DriverTest, WithoutUpdateSettingsTheFrameDerivesItsOwnScalars) {
  ASSERT_EQ(process(16, 4), 1);
  // Without an update, the frame derives its own values: 1/441 from range 10 and 100 from
  // threshold 50.
  EXPECT_EQ(bitsOf(sharpenConstants.inverseArea4[0]), 0x3B149B93u);
  EXPECT_EQ(sharpenConstants.doubledThreshold4[0], 100.0f);
}

TEST_F(DriverTest, FailedAllocationFailsTheFrameAndIsRetried) {
  UpdateSettings(&filter);
  heap.failing = true;
  EXPECT_EQ(process(64, 16), 0);
  EXPECT_TRUE(dispatches.empty());
  // A failed allocation leaves no plane and a 0 x 0 key. The next 64 x 16 frame therefore
  // allocates again instead of matching a key that has no plane.
  EXPECT_EQ(rowSumPlaneCache.plane, nullptr);
  EXPECT_EQ(rowSumPlaneCache.keyWidth, 0);
  EXPECT_EQ(rowSumPlaneCache.keyHeight, 0);

  heap.failing = false;
  EXPECT_EQ(process(64, 16), 1);
  EXPECT_EQ(heap.allocations, 2);
  EXPECT_EQ(dispatches.size(), 2u);
}

TEST_F(DriverTest, PlaneLargerThanTheAddressSpaceIsRefusedUnallocated) {
  UpdateSettings(&filter);
  // The first two widths round up to a pitch of 2^31, past INT32_MAX. The third has a pitch that
  // fits, but pitch x height x 4 comes just under 2^64 bytes. On 32 bits, 65536 x 65536 x 4 is
  // 2^34 bytes. None of these may reach the heap.
  std::vector<std::pair<int32_t, int32_t>> sizes = {
      {INT32_MAX, 1}, {INT32_MAX - 6, 3}, {INT32_MAX - 15, INT32_MAX}, {INT32_MAX, INT32_MAX}};
  if (sizeof(void*) == 4) sizes.push_back({65536, 65536});
  for (const auto& [width, height] : sizes) {
    FrameRecord record{};
    record.width = width;
    record.height = height;
    EXPECT_EQ(ProcessFrame(&filter, &record), 0) << width << "x" << height;
  }
  EXPECT_EQ(heap.allocations, 0);
  EXPECT_TRUE(dispatches.empty());
}

TEST_F(DriverTest, ExitFilterReleasesOnceAndForgets) {
  EXPECT_EQ(ExitFilter(), 1);  // nothing to release yet
  EXPECT_EQ(heap.releases, 0);
  UpdateSettings(&filter);
  process(16, 16);
  EXPECT_EQ(ExitFilter(), 1);
  // The second ExitFilter finds the cache already cleared and releases nothing.
  EXPECT_EQ(ExitFilter(), 1);
  EXPECT_EQ(heap.releases, 1);
  EXPECT_EQ(rowSumPlaneCache.plane, nullptr);
  EXPECT_EQ(rowSumPlaneCache.keyWidth, 0);
  EXPECT_EQ(rowSumPlaneCache.keyHeight, 0);
  // A frame after the end allocates afresh instead of using a freed plane.
  EXPECT_EQ(process(16, 16), 1);
  EXPECT_EQ(heap.allocations, 2);
}

}  // namespace
}  // namespace korvex
