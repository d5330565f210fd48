// What a context holds between frames, counted through the allocator the
// caller hands in: frame-sized scratch while a frame runs, nothing after.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <vector>

#include "korvex/korvex.h"

namespace korvex {
namespace {

struct CountingAllocator {
  std::atomic<int64_t> live{0};
  std::atomic<int64_t> peak{0};
  std::atomic<int> calls{0};

  static void* allocate(void* user, size_t size, size_t alignment) {
    auto& self = *static_cast<CountingAllocator*>(user);
    void* block = nullptr;
    if (posix_memalign(&block, alignment, size + alignment) != 0) return nullptr;
    // The size before the block, so that release can count it back.
    *static_cast<size_t*>(block) = size;
    const int64_t now = self.live += static_cast<int64_t>(size);
    for (int64_t seen = self.peak; now > seen && !self.peak.compare_exchange_weak(seen, now);) {
    }
    ++self.calls;
    return static_cast<char*>(block) + alignment;
  }
  static void release(void* user, void* block) {
    auto& self = *static_cast<CountingAllocator*>(user);
    // Every block of ours is aligned to what the library asks, 64 bytes.
    void* start = static_cast<char*>(block) - 64;
    self.live -= static_cast<int64_t>(*static_cast<size_t*>(start));
    free(start);
  }
};

TEST(LibraryMemory, AContextHoldsNoFrameSizedMemoryBetweenFrames) {
  constexpr int32_t kWidth = 3840;
  constexpr int32_t kHeight = 2160;
  constexpr int64_t kPlaneBytes = int64_t{kWidth} * kHeight * sizeof(float);
  std::vector<uint8_t> luma(static_cast<size_t>(kWidth) * kHeight);
  for (size_t i = 0; i < luma.size(); ++i) luma[i] = static_cast<uint8_t>(i * 2654435761u >> 24);

  CountingAllocator counter;
  const korvex_allocator allocator{&counter, CountingAllocator::allocate, CountingAllocator::release};
  korvex_config config;
  korvex_config_default(&config);
  config.allocator = &allocator;
  korvex_context* context = nullptr;
  ASSERT_EQ(korvex_open(&context, &config), KORVEX_OK);
  EXPECT_EQ(counter.calls.load(), 0) << "a context takes no scratch before its first frame";
  for (int frame = 0; frame < 10; ++frame) {
    const korvex_luma picture{luma.data(), luma.data(), kWidth, kHeight, kWidth, kWidth, 1, 8, 0};
    const korvex_options options{frame % 2 == 0 ? 0u : KORVEX_FIELDS, nullptr};
    ASSERT_EQ(korvex_sharpen_luma(context, &picture, &options), KORVEX_OK);
    EXPECT_EQ(counter.live.load(), 0) << "after frame " << frame;
  }
  // The frames did take their scratch from the allocator: one luma plane
  // at a time, never more.
  EXPECT_GE(counter.peak.load(), kPlaneBytes / 2);
  EXPECT_LE(counter.peak.load(), kPlaneBytes + 4096);
  korvex_close(context);
}

TEST(LibraryMemory, AFailedAllocationFailsTheFrameAndLeavesIt) {
  const korvex_allocator failing{nullptr, [](void*, size_t, size_t) -> void* { return nullptr; },
                                 [](void*, void*) {}};
  korvex_config config;
  korvex_config_default(&config);
  config.allocator = &failing;
  korvex_context* context = nullptr;
  ASSERT_EQ(korvex_open(&context, &config), KORVEX_OK);
  std::vector<uint8_t> luma(64 * 48);
  for (size_t i = 0; i < luma.size(); ++i) luma[i] = static_cast<uint8_t>(i * 37);
  const std::vector<uint8_t> before = luma;
  const korvex_luma picture{luma.data(), luma.data(), 64, 48, 64, 64, 1, 8, 0};
  EXPECT_EQ(korvex_sharpen_luma(context, &picture, nullptr), KORVEX_ERROR_NO_MEMORY);
  EXPECT_NE(std::string(korvex_error_detail(context)), "");
  EXPECT_EQ(luma, before);
  korvex_close(context);
}

}  // namespace
}  // namespace korvex
