// What the tests share: seeded random frames, the modules under test, and
// comparisons that report the first differing pixel.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "reference/reference_filter.h"
#include "runner/filter_host.h"
#include "runner/frame_buffer.h"

namespace korvex::testing {

// A random generator whose seed is printed with every failure of the test
// that holds it. KORVEX_SEED replays a failing run.
class SeededRandom {
 public:
  SeededRandom();
  uint64_t seed() const { return seed_; }
  int32_t uniform(int32_t low, int32_t high) {
    return std::uniform_int_distribution<int32_t>(low, high)(engine_);
  }
  std::mt19937_64& engine() { return engine_; }

 private:
  uint64_t seed_;
  std::mt19937_64 engine_;
  ::testing::ScopedTrace trace_;
};

struct Size {
  int32_t width;
  int32_t height;
};

reference::LumaImage randomImage(int32_t width, int32_t height, int32_t low, int32_t high,
                                 SeededRandom& random);

// A float's bits and back: comparisons that tell -0 from 0 and show a NaN's payload.
uint32_t bitsOf(float value);
float floatOf(uint32_t bits);

// Writes the image's luma into the frame and random values into every other
// byte of the edit buffer, so that the tests can check they stay untouched.
void fillFrame(runner::FrameBuffer& frame, const reference::LumaImage& image, SeededRandom& random);
reference::LumaImage lumaOf(const runner::FrameBuffer& frame);
std::vector<uint8_t> editBytes(const runner::FrameBuffer& frame);

// Every byte of the edit buffer equals before, except the luma words of the
// frame's pixels, which equal expected.
::testing::AssertionResult onlyLumaChanged(const std::vector<uint8_t>& before,
                                           const runner::FrameBuffer& frame,
                                           const reference::LumaImage& expected);
::testing::AssertionResult sameLuma(const reference::LumaImage& expected, const reference::LumaImage& actual);

// Watches the aligned heap a module uses, where the test can reach it.
struct HeapProbe {
  std::function<void()> reset;
  std::function<int()> allocations;
  std::function<int()> releases;
  std::function<size_t()> lastSize;
  std::function<size_t()> lastAlignment;
  std::function<void*()> lastBlock;  // the last block the heap handed out
  std::function<void(bool)> failAllocations;
};

// A module the tests can run: the engine linked into the test, or a module
// file loaded as a host would.
struct ModuleTarget {
  std::string name;
  std::function<std::unique_ptr<runner::FilterHost>(const runner::HostOptions&, std::string& error)> open;
  std::shared_ptr<HeapProbe> heap;  // null where the heap cannot be watched
};
std::vector<ModuleTarget> moduleTargets();  // defined by each test program
std::string targetName(const ::testing::TestParamInfo<ModuleTarget>& info);

// Opens the target or fails the test.
std::unique_ptr<runner::FilterHost> openHost(const ModuleTarget& target, const runner::HostOptions& options);

// The stack misalignments the host's calls into the module take on this
// target: both properly aligned and off by 4 on 32-bit x86.
std::vector<uint32_t> stackMisalignments();

// Runs one frame through the module with the given settings and returns what
// ProcessFrame returned.
int32_t runFrame(runner::FilterHost& host, runner::FrameBuffer& frame, const reference::Settings& settings);

// Sets an environment variable of this process, or removes it where value
// is null (Windows' C runtime has neither setenv nor unsetenv).
void setEnvironment(const char* name, const char* value);

}  // namespace korvex::testing
