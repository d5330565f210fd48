// A module file as a host sees it: the table it hands over, its strings and
// sliders, its hooks, and what the host can observe of a frame's life.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/test_support.h"

namespace korvex::testing {
namespace {

using runner::FrameBuffer;
using runner::FrameLayout;
using runner::HostOptions;

// Parameterised over every ModuleTarget that moduleTargets() returns, so each test runs once per
// loadable module file; open passes the options together with the current target to openHost.
class ModuleTest : public ::testing::TestWithParam<ModuleTarget> {
 protected:
  std::unique_ptr<runner::FilterHost> open(HostOptions options = {}) {
    return openHost(GetParam(), options);
  }
};

// Keeps the terminating zero, so a comparison also fails when a string ends early or runs on; "ab"
// becomes {'a', 'b', 0}.
std::vector<uint8_t> bytesOf(const char* text) {
  return std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(text),
                              reinterpret_cast<const uint8_t*>(text) + std::strlen(text) + 1);
}

TEST_P(ModuleTest, TableHoldsNameSlidersAndHooks) {
  // Each check repeats for every stack misalignment the support code lists, passed as the third
  // HostOptions value.
  for (uint32_t misalignment : stackMisalignments()) {
    auto host = open(HostOptions{1, 0, misalignment, false});
    ASSERT_TRUE(host);
    const FilterTable& table = host->table();
    EXPECT_EQ(table.flags, 0x00040000u);
    EXPECT_EQ(table.sliderCount, 3);
    EXPECT_EQ(bytesOf(table.name), bytesOf("Vandrel"));
    EXPECT_EQ(bytesOf(table.information), bytesOf("Vandrel(SSE2) ver0.03 by Kelvo"));
    // Shift-JIS: amount applied, range, threshold.
    EXPECT_EQ(bytesOf(table.sliderLabels[0]), (std::vector<uint8_t>{0x93, 0x4B, 0x89, 0x9E, 0x97, 0xCA, 0}));
    EXPECT_EQ(bytesOf(table.sliderLabels[1]), (std::vector<uint8_t>{0x94, 0xCD, 0x88, 0xCD, 0}));
    EXPECT_EQ(bytesOf(table.sliderLabels[2]), (std::vector<uint8_t>{0xE8, 0x87, 0x92, 0x6C, 0}));
    // Indexed by slider: slider 0 defaults to 25 within 1..500, slider 1 to 10 within 1..20,
    // slider 2 to 50 within 0..500.
    const int32_t defaults[] = {25, 10, 50}, minimums[] = {1, 1, 0}, maximums[] = {500, 20, 500};
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(table.sliderDefaults[i], defaults[i]);
      EXPECT_EQ(table.sliderMinimums[i], minimums[i]);
      EXPECT_EQ(table.sliderMaximums[i], maximums[i]);
    }
    EXPECT_NE(table.processFrame, nullptr);
    EXPECT_NE(table.exitFilter, nullptr);
    EXPECT_NE(table.updateSettings, nullptr);

#if defined(__i386__)
    // Word by word: every word not named above is zero.
    uint32_t words[35];
    // On 32-bit x86 pointers and ints are 4 bytes, so this copies the table's first 140 bytes; the
    // list below gives 22 values and aggregate initialisation makes the other 13 zero.
    std::memcpy(words, &table, sizeof words);
    auto address = [](const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); };
    const uint32_t expected[35] = {0x00040000,
                                   0,
                                   0,
                                   address(table.name),
                                   3,
                                   address(table.sliderLabels),
                                   address(table.sliderDefaults),
                                   address(table.sliderMinimums),
                                   address(table.sliderMaximums),
                                   0,
                                   0,
                                   0,
                                   address(reinterpret_cast<const void*>(table.processFrame)),
                                   0,
                                   address(reinterpret_cast<const void*>(table.exitFilter)),
                                   address(reinterpret_cast<const void*>(table.updateSettings)),
                                   0,
                                   0,
                                   0,
                                   0,
                                   0,
                                   address(table.information)};
    // The streamed offset 4*i points at the mismatched word; word 21, the information pointer,
    // sits at byte 84.
    for (int i = 0; i < 35; ++i) EXPECT_EQ(words[i], expected[i]) << "byte " << 4 * i;
#endif
  }
}

TEST_P(ModuleTest, TableStaysTheSameThroughFrames) {
  SeededRandom random;
  for (uint32_t misalignment : stackMisalignments()) {
    auto host = open(HostOptions{2, 0, misalignment, false});
    ASSERT_TRUE(host);
    const FilterTable* first = host->callGetFilterTable();
    // Snapshot of every byte of the table, compared at the end to show that a settings update, two
    // frames and exitFilter write nothing into it.
    std::vector<uint8_t> before(sizeof(FilterTable));
    std::memcpy(before.data(), first, sizeof(FilterTable));
    EXPECT_EQ(host->callGetFilterTable(), first);

    FrameBuffer frame(FrameLayout{40, 30, 0, 4, false});
    fillFrame(frame, randomImage(40, 30, 0, 4096, random), random);
    EXPECT_EQ(host->updateSettings(), 1);
    EXPECT_EQ(host->processFrame(frame), 1);
    EXPECT_EQ(host->processFrame(frame), 1);
    EXPECT_EQ(host->exitFilter(), 1);

    EXPECT_EQ(host->callGetFilterTable(), first);
    EXPECT_EQ(std::memcmp(before.data(), first, sizeof(FilterTable)), 0);
  }
}

// What a host sees of the plane cache: allocations and releases of its
// heap, which workers run, and the hooks' results.
class ModuleHeapTest : public ModuleTest {
 protected:
  // Targets built without a HeapProbe are skipped; reset gives each test a fresh probe state
  // before it counts anything.
  void SetUp() override {
    if (!GetParam().heap) GTEST_SKIP() << "this module's heap cannot be watched";
    heap().reset();
  }
  void TearDown() override {
    // Checks for a probe again because gtest still runs TearDown after SetUp has skipped the test.
    if (GetParam().heap) heap().reset();
  }
  HeapProbe& heap() { return *GetParam().heap; }
};

// One 100x20 frame allocates 104*20*4 = 8320 bytes at 16-byte alignment; a second frame of that
// size reuses the block, and each frame runs two dispatches, so two frames give four.
TEST_P(ModuleHeapTest, PlaneIsAllocatedOncePerFrameSize) {
  for (uint32_t misalignment : stackMisalignments()) {
    heap().reset();
    auto host = open(HostOptions{2, 0, misalignment, true});
    ASSERT_TRUE(host);
    EXPECT_EQ(host->updateSettings(), 1);
    FrameBuffer frame(FrameLayout{100, 20, 0, 0, false});
    EXPECT_EQ(host->processFrame(frame), 1);
    EXPECT_EQ(heap().allocations(), 1);
    EXPECT_EQ(heap().lastSize(), 104u * 20u * 4u);
    EXPECT_EQ(heap().lastAlignment(), 16u);
    EXPECT_EQ(host->processFrame(frame), 1);
    EXPECT_EQ(heap().allocations(), 1);
    EXPECT_EQ(host->dispatches().size(), 4u);

    FrameBuffer other(FrameLayout{99, 20, 0, 0, false});
    // Width 100 to 99 is a new frame size: the old block is released and a second one allocated.
    EXPECT_EQ(host->processFrame(other), 1);
    EXPECT_EQ(heap().allocations(), 2);
    EXPECT_EQ(heap().releases(), 1);
    EXPECT_EQ(host->exitFilter(), 1);
    // A second exitFilter leaves releases at 2, so once the block is freed there is nothing more
    // to release.
    EXPECT_EQ(host->exitFilter(), 1);
    EXPECT_EQ(heap().releases(), 2);
  }
}

// A failed allocation makes processFrame return 0 with the frame's edit bytes untouched and no
// dispatch. The failed attempt is counted, which is why a successful retry brings allocations to
// 2, and the result then matches the reference sharpen at default settings in luma only.
TEST_P(ModuleHeapTest, FailedAllocationLeavesTheFrameAndIsRetried) {
  SeededRandom random;
  auto host = open(HostOptions{2, 0, stackMisalignments().back(), true});
  ASSERT_TRUE(host);
  host->updateSettings();
  FrameBuffer frame(FrameLayout{50, 30, 0, 0, false});
  const reference::LumaImage image = randomImage(50, 30, 0, 4096, random);
  fillFrame(frame, image, random);
  const std::vector<uint8_t> before = editBytes(frame);
  heap().failAllocations(true);
  EXPECT_EQ(host->processFrame(frame), 0);
  EXPECT_EQ(editBytes(frame), before);
  EXPECT_TRUE(host->dispatches().empty());

  heap().failAllocations(false);
  EXPECT_EQ(host->processFrame(frame), 1);
  EXPECT_EQ(heap().allocations(), 2);
  EXPECT_EQ(host->dispatches().size(), 2u);
  EXPECT_TRUE(onlyLumaChanged(before, frame, reference::sharpen(image, reference::Settings{})));
  host->exitFilter();
}

TEST_P(ModuleHeapTest, ZeroAreaFrameRunsNothing) {
  auto host = open(HostOptions{2, 0, 0, true});
  ASSERT_TRUE(host);
  host->updateSettings();
  // Zero and negative widths or heights are accepted with result 1, but nothing is allocated or
  // dispatched, so exitFilter has nothing to release.
  for (auto [width, height] : {std::pair{0, 10}, std::pair{10, 0}, std::pair{-3, 10}, std::pair{10, -3}}) {
    FrameRecord record{};
    record.width = width;
    record.height = height;
    EXPECT_EQ(host->processFrame(record), 1);
  }
  EXPECT_EQ(heap().allocations(), 0);
  EXPECT_TRUE(host->dispatches().empty());
  host->exitFilter();
  EXPECT_EQ(heap().releases(), 0);
}

// Both suites cover every target; targetName gives each instance its name.
INSTANTIATE_TEST_SUITE_P(Modules, ModuleTest, ::testing::ValuesIn(moduleTargets()), targetName);
INSTANTIATE_TEST_SUITE_P(Modules, ModuleHeapTest, ::testing::ValuesIn(moduleTargets()), targetName);

}  // namespace
}  // namespace korvex::testing
