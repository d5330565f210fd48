#include "tests/test_support.h"

#include <cstdlib>
#include <cstring>
#include <sstream>

namespace korvex::testing {
namespace {

uint64_t chooseSeed() {
  if (const char* fixed = std::getenv("KORVEX_SEED")) return std::strtoull(fixed, nullptr, 10);
  return std::random_device{}();
}

}  // namespace

SeededRandom::SeededRandom()
    : seed_(chooseSeed()),
      engine_(seed_),
      trace_(__FILE__, __LINE__, "random seed " + std::to_string(seed_) + " (replay with KORVEX_SEED)") {}

reference::LumaImage randomImage(int32_t width, int32_t height, int32_t low, int32_t high,
                                 SeededRandom& random) {
  reference::LumaImage image{width, height, std::vector<int16_t>(static_cast<size_t>(width) * height)};
  for (int16_t& v : image.luma) v = static_cast<int16_t>(random.uniform(low, high));
  return image;
}

void fillFrame(runner::FrameBuffer& frame, const reference::LumaImage& image, SeededRandom& random) {
  uint8_t* bytes = reinterpret_cast<uint8_t*>(frame.pixels());
  for (size_t i = 0; i < frame.pixelCount() * sizeof(PixelRecord); ++i)
    bytes[i] = static_cast<uint8_t>(random.uniform(0, 255));
  for (int32_t y = 0; y < image.height; ++y)
    for (int32_t x = 0; x < image.width; ++x) frame.row(y)[x].luma = image.at(x, y);
}

reference::LumaImage lumaOf(const runner::FrameBuffer& frame) {
  reference::LumaImage image{frame.width(), frame.height(),
                             std::vector<int16_t>(static_cast<size_t>(frame.width()) * frame.height())};
  for (int32_t y = 0; y < frame.height(); ++y)
    for (int32_t x = 0; x < frame.width(); ++x)
      image.luma[static_cast<size_t>(y) * frame.width() + x] = frame.row(y)[x].luma;
  return image;
}

uint32_t bitsOf(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

float floatOf(uint32_t bits) {
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

std::vector<uint8_t> editBytes(const runner::FrameBuffer& frame) {
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(frame.pixels());
  return std::vector<uint8_t>(bytes, bytes + frame.pixelCount() * sizeof(PixelRecord));
}

::testing::AssertionResult sameLuma(const reference::LumaImage& expected,
                                    const reference::LumaImage& actual) {
  if (expected.width != actual.width || expected.height != actual.height)
    return ::testing::AssertionFailure() << "size " << actual.width << "x" << actual.height << ", expected "
                                         << expected.width << "x" << expected.height;
  size_t differing = 0;
  std::ostringstream first;
  for (int32_t y = 0; y < expected.height; ++y)
    for (int32_t x = 0; x < expected.width; ++x)
      if (expected.at(x, y) != actual.at(x, y) && differing++ == 0)
        first << "first at (" << x << ", " << y << "): expected " << expected.at(x, y) << ", actual "
              << actual.at(x, y);
  if (differing == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << differing << " pixels differ in " << expected.width << "x"
                                       << expected.height << "; " << first.str();
}

::testing::AssertionResult onlyLumaChanged(const std::vector<uint8_t>& before,
                                           const runner::FrameBuffer& frame,
                                           const reference::LumaImage& expected) {
  std::vector<uint8_t> wanted = before;
  for (int32_t y = 0; y < frame.height(); ++y)
    for (int32_t x = 0; x < frame.width(); ++x) {
      const int16_t v = expected.at(x, y);
      std::memcpy(&wanted[(static_cast<size_t>(y) * frame.pitch() + x) * sizeof(PixelRecord)], &v, sizeof v);
    }
  const std::vector<uint8_t> actual = editBytes(frame);
  for (size_t i = 0; i < wanted.size(); ++i)
    if (wanted[i] != actual[i]) {
      const size_t pixel = i / sizeof(PixelRecord);
      return ::testing::AssertionFailure()
             << "edit buffer byte " << i << " (row " << pixel / frame.pitch() << ", pixel "
             << pixel % frame.pitch() << ", byte " << i % sizeof(PixelRecord) << ") is " << int(actual[i])
             << ", expected " << int(wanted[i]);
    }
  return ::testing::AssertionSuccess();
}

std::string targetName(const ::testing::TestParamInfo<ModuleTarget>& info) { return info.param.name; }

std::unique_ptr<runner::FilterHost> openHost(const ModuleTarget& target, const runner::HostOptions& options) {
  std::string error;
  std::unique_ptr<runner::FilterHost> host = target.open(options, error);
  EXPECT_TRUE(host) << target.name << ": " << error;
  return host;
}

std::vector<uint32_t> stackMisalignments() {
#if defined(__i386__)
  return {0, 4};
#else
  return {0};
#endif
}

int32_t runFrame(runner::FilterHost& host, runner::FrameBuffer& frame, const reference::Settings& settings) {
  host.settings()[kAmount] = settings.amount;
  host.settings()[kRange] = settings.range;
  host.settings()[kThreshold] = settings.threshold;
  EXPECT_EQ(host.updateSettings(), 1);
  return host.processFrame(frame);
}

void setEnvironment(const char* name, const char* value) {
#ifdef _WIN32
  _putenv_s(name, value != nullptr ? value : "");
#else
  if (value != nullptr)
    setenv(name, value, 1);
  else
    unsetenv(name);
#endif
}

}  // namespace korvex::testing
