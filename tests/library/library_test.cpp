// libkorvex through its public functions: every layout and depth of Y, R'G'B'
// in both orders, fields, in place and out of place, against the reference
// carried back at the samples' depth and against the module itself; the
// settings' bounds; the errors; and the same bits on any threads.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "korvex/korvex.h"
#include "picture/luma_scale.h"
#include "picture/luma_transfer.h"
#include "reference/reference_filter.h"
#include "runner/filter_host.h"
#include "tests/test_support.h"

namespace korvex {
namespace {

using testing::SeededRandom;
using testing::Size;

constexpr size_t kMargin = 64;  // bytes around a picture that nothing may write

struct Settings {
  int32_t amount, range, threshold;
};

Settings randomSettings(SeededRandom& random) {
  return Settings{random.uniform(kSliders[kAmount].minimum, kSliders[kAmount].maximum),
                  random.uniform(kSliders[kRange].minimum, kSliders[kRange].maximum),
                  random.uniform(kSliders[kThreshold].minimum, kSliders[kThreshold].maximum)};
}

reference::Settings referenceOf(const Settings& s) {
  reference::Settings r;
  r.amount = s.amount;
  r.range = s.range;
  r.threshold = s.threshold;
  return r;
}

struct ContextDeleter {
  void operator()(korvex_context* context) const { korvex_close(context); }
};
using Context = std::unique_ptr<korvex_context, ContextDeleter>;

Context openContext(const Settings& settings, const korvex_config* base = nullptr) {
  korvex_config config;
  korvex_config_default(&config);
  if (base != nullptr) config = *base;
  config.amount = settings.amount;
  config.range = settings.range;
  config.threshold = settings.threshold;
  korvex_context* context = nullptr;
  EXPECT_EQ(korvex_open(&context, &config), KORVEX_OK);
  return Context(context);
}

// A layout of samples: Y alone (channel 0 of `channels`) or R'G'B'.
struct Layout {
  const char* name;
  int channels;  // samples a pixel: the luma's step, or 3 and 4 for R'G'B'(A)
  int depth;
  int shift;
  int firstY;  // samples before a row's first Y (UYVY: 1)
  picture::LumaSource source;
};

const Layout kLayouts[] = {
    {"8-bit planar", 1, 8, 0, 0, picture::LumaSource::kChannel0},
    {"YUY2", 2, 8, 0, 0, picture::LumaSource::kChannel0},
    {"UYVY", 2, 8, 0, 1, picture::LumaSource::kChannel0},
    {"packed 4:4:4 with alpha", 4, 8, 0, 1, picture::LumaSource::kChannel0},
    {"10-bit planar", 1, 10, 0, 0, picture::LumaSource::kChannel0},
    {"12-bit planar", 1, 12, 0, 0, picture::LumaSource::kChannel0},
    {"16-bit planar", 1, 16, 0, 0, picture::LumaSource::kChannel0},
    {"P010", 1, 10, 6, 0, picture::LumaSource::kChannel0},
    {"10-bit packed 4:2:2 shifted", 2, 10, 6, 0, picture::LumaSource::kChannel0},
    {"RGB", 3, 8, 0, 0, picture::LumaSource::kRgb},
    {"RGBA", 4, 8, 0, 0, picture::LumaSource::kRgb},
    {"BGR", 3, 8, 0, 0, picture::LumaSource::kBgr},
    {"BGRx", 4, 8, 0, 0, picture::LumaSource::kBgr},
    {"RGBA 16-bit", 4, 16, 0, 0, picture::LumaSource::kRgb},
    {"BGR 10-bit", 3, 10, 0, 0, picture::LumaSource::kBgr},
};

const Size kSizes[] = {{1, 1}, {2, 3}, {1, 50}, {64, 1}, {37, 23}, {129, 67}, {300, 41}};

bool isRgb(const Layout& layout) { return layout.source != picture::LumaSource::kChannel0; }

// A picture of one layout inside a block with margins, every byte random.
class Picture {
 public:
  Picture(const Layout& layout, Size size, SeededRandom& random)
      : layout_(layout),
        size_(size),
        wordBytes_(layout.depth + layout.shift > 8 ? 2 : 1),
        rowBytes_((static_cast<size_t>(size.width) * layout.channels + layout.firstY + 3) * wordBytes_) {
    bytes_.resize(2 * kMargin + rowBytes_ * size.height);
    for (uint8_t& byte : bytes_) byte = static_cast<uint8_t>(random.uniform(0, 255));
    // Samples within their depth, as hosts carry them.
    for (int32_t y = 0; y < size.height; ++y)
      for (int32_t x = 0; x < size.width; ++x)
        for (int c = 0; c < samplesTouched(); ++c) {
          const uint32_t word = wordAt(bytes_, x, y, c);
          const uint32_t low = word & ((1u << layout.shift) - 1);
          setWord(bytes_, x, y, c, ((word >> layout.shift) & ((1u << layout.depth) - 1)) << layout.shift | low);
        }
  }

  uint8_t* first() { return bytes_.data() + kMargin + layout_.firstY * wordBytes_; }
  ptrdiff_t stride() const { return static_cast<ptrdiff_t>(rowBytes_); }
  std::vector<uint8_t>& bytes() { return bytes_; }

  korvex_luma luma(const void* in, void* out) const {
    return korvex_luma{in, out, size_.width, size_.height, stride(), stride(), layout_.channels, layout_.depth,
                       layout_.shift};
  }
  korvex_rgb rgb(const void* in, void* out) const {
    return korvex_rgb{in,
                      out,
                      size_.width,
                      size_.height,
                      stride(),
                      stride(),
                      layout_.channels,
                      layout_.source == picture::LumaSource::kBgr ? KORVEX_BGR : KORVEX_RGB,
                      layout_.depth};
  }
  int sharpen(korvex_context* context, void* out, unsigned flags = 0, const int32_t* settings = nullptr) {
    const void* in = first();
    const korvex_options options{flags, settings};
    if (isRgb(layout_)) {
      const korvex_rgb picture = rgb(in, out);
      return korvex_sharpen_rgb(context, &picture, &options);
    }
    const korvex_luma picture = luma(in, out);
    return korvex_sharpen_luma(context, &picture, &options);
  }

  // What the reference makes of the picture's rows from row `first` on,
  // every `every` rows: each pixel's luma on the module's scale, sharpened,
  // the change carried back onto its samples.
  std::vector<uint8_t> expected(const Settings& settings, int32_t firstRow = 0, int32_t every = 1,
                                std::vector<uint8_t> result = {}) const {
    if (result.empty()) result = bytes_;
    const picture::ModuleScale scale(layout_.depth);
    const int32_t rows = (size_.height - firstRow + every - 1) / every;
    reference::LumaImage luma{size_.width, rows, {}};
    for (int32_t r = 0; r < rows; ++r)
      for (int32_t x = 0; x < size_.width; ++x) luma.luma.push_back(moduleLuma(scale, x, firstRow + r * every));
    const reference::LumaImage sharpened = reference::sharpen(luma, referenceOf(settings));
    for (int32_t r = 0; r < rows; ++r)
      for (int32_t x = 0; x < size_.width; ++x) {
        const int32_t delta = sharpened.at(x, r) - luma.at(x, r);
        for (int c = 0; c < samplesTouched(); ++c) {
          const uint32_t before = wordAt(bytes_, x, firstRow + r * every, c);
          const uint32_t sample = scale.applyDelta(before >> layout_.shift, delta);
          setWord(result, x, firstRow + r * every, c, sample << layout_.shift | (before & ((1u << layout_.shift) - 1)));
        }
      }
    return result;
  }

  // The bytes a call owns: every byte of each Y sample, or of each
  // R'G'B'(A) pixel.
  std::vector<size_t> ownedOffsets() const {
    std::vector<size_t> offsets;
    const int owned = isRgb(layout_) ? layout_.channels : 1;
    for (int32_t y = 0; y < size_.height; ++y)
      for (int32_t x = 0; x < size_.width; ++x)
        for (int c = 0; c < owned; ++c)
          for (size_t b = 0; b < wordBytes_; ++b) offsets.push_back(offsetOf(x, y, c) + b);
    return offsets;
  }

  // The first byte of block that differs from expected, named by where it lies.
  std::string firstDifference(const std::vector<uint8_t>& block, const std::vector<uint8_t>& expected) const {
    for (size_t i = 0; i < block.size(); ++i) {
      if (block[i] == expected[i]) continue;
      if (i < kMargin || i >= kMargin + rowBytes_ * size_.height)
        return "byte " + std::to_string(i) + " outside the picture changed";
      const size_t row = (i - kMargin) / rowBytes_;
      const size_t column = (i - kMargin) % rowBytes_ / wordBytes_;
      return "row " + std::to_string(row) + ", sample " + std::to_string(column) + ": expected " +
             std::to_string(expected[i]) + ", actual " + std::to_string(block[i]);
    }
    return "";
  }

 private:
  int samplesTouched() const { return isRgb(layout_) ? 3 : 1; }
  size_t offsetOf(int32_t x, int32_t y, int c) const {
    return kMargin + y * rowBytes_ + (static_cast<size_t>(x) * layout_.channels + layout_.firstY + c) * wordBytes_;
  }
  uint32_t wordAt(const std::vector<uint8_t>& bytes, int32_t x, int32_t y, int c) const {
    const uint8_t* p = bytes.data() + offsetOf(x, y, c);
    return wordBytes_ == 2 ? p[0] | p[1] << 8 : p[0];
  }
  void setWord(std::vector<uint8_t>& bytes, int32_t x, int32_t y, int c, uint32_t value) const {
    uint8_t* p = bytes.data() + offsetOf(x, y, c);
    p[0] = static_cast<uint8_t>(value);
    if (wordBytes_ == 2) p[1] = static_cast<uint8_t>(value >> 8);
  }
  int16_t moduleLuma(const picture::ModuleScale& scale, int32_t x, int32_t y) const {
    const int s = layout_.shift;
    if (layout_.source == picture::LumaSource::kChannel0) return scale.toModule(wordAt(bytes_, x, y, 0) >> s);
    const bool bgr = layout_.source == picture::LumaSource::kBgr;
    return scale.rgbToModule(wordAt(bytes_, x, y, bgr ? 2 : 0), wordAt(bytes_, x, y, 1), wordAt(bytes_, x, y, bgr ? 0 : 2));
  }

  Layout layout_;
  Size size_;
  size_t wordBytes_;
  size_t rowBytes_;
  std::vector<uint8_t> bytes_;
};

TEST(Library, EveryLayoutAndDepthInPlaceEqualsTheReference) {
  SeededRandom random;
  for (const Layout& layout : kLayouts)
    for (const Size& size : kSizes) {
      SCOPED_TRACE(std::string(layout.name) + ", " + std::to_string(size.width) + "x" + std::to_string(size.height));
      Picture picture(layout, size, random);
      const Settings settings = randomSettings(random);
      const std::vector<uint8_t> expected = picture.expected(settings);
      Context context = openContext(settings);
      ASSERT_EQ(picture.sharpen(context.get(), picture.first()), KORVEX_OK) << korvex_error_detail(context.get());
      ASSERT_EQ(picture.firstDifference(picture.bytes(), expected), "");
    }
}

TEST(Library, OutOfPlaceLeavesTheInputAndWritesOnlyItsOwnSamples) {
  SeededRandom random;
  for (const Layout& layout : kLayouts) {
    SCOPED_TRACE(layout.name);
    const Size size{53, 29};
    Picture picture(layout, size, random);
    const std::vector<uint8_t> input = picture.bytes();
    const Settings settings = randomSettings(random);
    // The output starts as other bytes: those the call does not own (chroma
    // between the Y samples, the margins) keep them; those it owns get the
    // input sharpened, alpha copied.
    Picture output(layout, size, random);
    std::vector<uint8_t> expected = output.bytes();
    const std::vector<uint8_t> sharpened = picture.expected(settings);
    for (size_t offset : picture.ownedOffsets()) expected[offset] = sharpened[offset];
    Context context = openContext(settings);
    ASSERT_EQ(picture.sharpen(context.get(), output.first()), KORVEX_OK);
    ASSERT_EQ(picture.bytes(), input) << "the input was written";
    ASSERT_EQ(picture.firstDifference(output.bytes(), expected), "");
  }
}

TEST(Library, FieldsAreSharpenedApart) {
  SeededRandom random;
  for (const Layout& layout : {kLayouts[0], kLayouts[1], kLayouts[7], kLayouts[12]})
    for (const Size& size : {Size{45, 2}, Size{45, 3}, Size{70, 57}}) {
      SCOPED_TRACE(std::string(layout.name) + ", " + std::to_string(size.width) + "x" + std::to_string(size.height));
      Picture picture(layout, size, random);
      const Settings settings = randomSettings(random);
      const std::vector<uint8_t> expected = picture.expected(settings, 1, 2, picture.expected(settings, 0, 2));
      Context context = openContext(settings);
      ASSERT_EQ(picture.sharpen(context.get(), picture.first(), KORVEX_FIELDS), KORVEX_OK);
      ASSERT_EQ(picture.firstDifference(picture.bytes(), expected), "");
    }
}

// The library against the module as a host runs it, on the same samples.
TEST(Library, EqualsTheModuleOnTheSameSamples) {
  SeededRandom random;
  std::string error;
  runner::HostOptions options;
  options.threads = 3;
  const auto host = runner::FilterHost::open(KORVEX_MODULE, options, error);
  ASSERT_TRUE(host) << error;
  for (const Layout& layout : {kLayouts[0], kLayouts[2], kLayouts[7], kLayouts[10], kLayouts[12]})
    for (const Size& size : {Size{1920, 36}, Size{333, 101}}) {
      SCOPED_TRACE(std::string(layout.name) + ", " + std::to_string(size.width) + "x" + std::to_string(size.height));
      Picture picture(layout, size, random);
      Picture module = picture;
      const Settings settings = randomSettings(random);
      host->settings()[kAmount] = settings.amount;
      host->settings()[kRange] = settings.range;
      host->settings()[kThreshold] = settings.threshold;
      host->updateSettings();
      runner::FrameBuffer frame(runner::FrameLayout{size.width, size.height});
      const picture::SampleGrid grid{module.first(),  size.width,    size.height,  static_cast<size_t>(module.stride()),
                                     layout.channels, layout.depth,  layout.source, layout.shift};
      picture::lumaToModule(grid, frame);
      ASSERT_EQ(host->processFrame(frame), 1);
      picture::lumaFromModule(grid, frame);
      Context context = openContext(settings);
      ASSERT_EQ(picture.sharpen(context.get(), picture.first()), KORVEX_OK);
      ASSERT_EQ(picture.firstDifference(picture.bytes(), module.bytes()), "");
    }
}

// A pool of the caller's that runs the calls of a request in reverse order
// on one thread, with any number of calls: the same bits.
struct ReversedPool {
  static void run(void*, int32_t count, korvex_task task, void* job) {
    for (int32_t index = count - 1; index >= 0; --index) task(job, index, count);
  }
};

TEST(Library, TheSameBitsOnAnyThreads) {
  SeededRandom random;
  Picture original(kLayouts[1], {523, 77}, random);
  const Settings settings = randomSettings(random);
  const std::vector<uint8_t> expected = original.expected(settings);
  for (int32_t calls : {1, 2, 3, 8, 61}) {
    SCOPED_TRACE(std::to_string(calls) + " calls");
    Picture picture = original;
    korvex_threads threads{nullptr, calls, ReversedPool::run};
    korvex_config config;
    korvex_config_default(&config);
    config.threads = &threads;
    Context context = openContext(settings, &config);
    ASSERT_EQ(picture.sharpen(context.get(), picture.first()), KORVEX_OK);
    ASSERT_EQ(picture.firstDifference(picture.bytes(), expected), "");
  }
  for (int32_t threadCount : {0, 1}) {
    Picture picture = original;
    korvex_config config;
    korvex_config_default(&config);
    config.thread_count = threadCount;
    Context context = openContext(settings, &config);
    ASSERT_EQ(picture.sharpen(context.get(), picture.first()), KORVEX_OK);
    ASSERT_EQ(picture.firstDifference(picture.bytes(), expected), "");
  }
}

// A keyframed setting comes with each call; the context's own stay as they are.
TEST(Library, SettingsGivenForOneCall) {
  SeededRandom random;
  const Settings held{kSliders[kAmount].defaultValue, kSliders[kRange].defaultValue, kSliders[kThreshold].defaultValue};
  Context context = openContext(held);
  for (const Layout& layout : {kLayouts[0], kLayouts[11]}) {
    SCOPED_TRACE(layout.name);
    Picture picture(layout, {77, 31}, random);
    const Settings settings{333, 2, 4};
    const std::vector<uint8_t> expected = picture.expected(settings);
    const int32_t given[KORVEX_SETTING_COUNT] = {settings.amount, settings.range, settings.threshold};
    ASSERT_EQ(picture.sharpen(context.get(), picture.first(), 0, given), KORVEX_OK);
    ASSERT_EQ(picture.firstDifference(picture.bytes(), expected), "");
    EXPECT_EQ(korvex_get(context.get(), KORVEX_AMOUNT), held.amount);
  }
  // Out of bounds, they are bounded as korvex_set bounds them.
  Picture picture(kLayouts[0], {40, 40}, random);
  const std::vector<uint8_t> expected = picture.expected({500, 20, 0});
  const int32_t beyond[KORVEX_SETTING_COUNT] = {9000, 99, -5};
  ASSERT_EQ(picture.sharpen(context.get(), picture.first(), 0, beyond), KORVEX_OK);
  ASSERT_EQ(picture.firstDifference(picture.bytes(), expected), "");
}

TEST(Library, SettingsAreBoundedAndSayHow) {
  struct Case {
    int setting;
    double value;
    int32_t expected;
    unsigned how;
  };
  const Case cases[] = {
      {KORVEX_AMOUNT, 60, 60, KORVEX_TAKEN},
      {KORVEX_AMOUNT, 1e300, kSliders[kAmount].maximum, KORVEX_LOWERED},
      {KORVEX_AMOUNT, 0.12, kSliders[kAmount].minimum, KORVEX_RAISED},
      {KORVEX_AMOUNT, -INFINITY, kSliders[kAmount].minimum, KORVEX_RAISED},
      {KORVEX_RANGE, 2.5, 3, KORVEX_ROUNDED},
      {KORVEX_RANGE, 2.49, 2, KORVEX_ROUNDED},
      {KORVEX_THRESHOLD, std::nan(""), kSliders[kThreshold].defaultValue, KORVEX_NOT_A_NUMBER},
      {KORVEX_THRESHOLD, 0, 0, KORVEX_TAKEN},
  };
  Context context = openContext({kSliders[kAmount].defaultValue, kSliders[kRange].defaultValue, 77});
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.setting) + " = " + std::to_string(c.value));
    unsigned how = 99;
    ASSERT_EQ(korvex_set(context.get(), c.setting, c.value, &how), KORVEX_OK);
    EXPECT_EQ(korvex_get(context.get(), c.setting), c.expected);
    EXPECT_EQ(how, c.how);
  }
  EXPECT_EQ(korvex_set(context.get(), KORVEX_SETTING_COUNT, 1, nullptr), KORVEX_ERROR_INVALID);
  EXPECT_NE(std::string(korvex_error_detail(context.get())), "");
  for (int i = 0; i < KORVEX_SETTING_COUNT; ++i) {
    const korvex_setting_info* info = korvex_setting_describe(i);
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->name, kSliders[i].option);
    EXPECT_EQ(info->default_value, kSliders[i].defaultValue);
  }
  EXPECT_EQ(korvex_setting_describe(3), nullptr);
}

TEST(Library, RefusesWhatItCannotTakeAndLeavesThePicture) {
  uint8_t samples[64] = {};
  struct Case {
    const char* name;
    korvex_luma picture;
    int error;
  };
  const Case cases[] = {
      {"no samples", {nullptr, samples, 4, 4, 8, 8, 1, 8, 0}, KORVEX_ERROR_INVALID},
      {"no width", {samples, samples, 0, 4, 8, 8, 1, 8, 0}, KORVEX_ERROR_INVALID},
      {"depth 7", {samples, samples, 4, 4, 8, 8, 1, 7, 0}, KORVEX_ERROR_INVALID},
      {"depth and shift past 16 bits", {samples, samples, 4, 2, 16, 16, 1, 12, 6}, KORVEX_ERROR_INVALID},
      {"step 0", {samples, samples, 4, 4, 8, 8, 0, 8, 0}, KORVEX_ERROR_INVALID},
      {"rows shorter than their samples", {samples, samples, 9, 4, 8, 8, 1, 8, 0}, KORVEX_ERROR_INVALID},
      {"a negative stride", {samples + 56, samples + 56, 8, 2, -8, -8, 1, 8, 0}, KORVEX_ERROR_INVALID},
      {"an overlapping output", {samples, samples + 4, 8, 4, 8, 8, 1, 8, 0}, KORVEX_ERROR_INVALID},
      {"too wide to address", {samples, samples, INT32_MAX, 1, 8, 8, 2, 8, 0}, KORVEX_ERROR_TOO_LARGE},
  };
  Context context = openContext({60, 2, 0});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(korvex_sharpen_luma(context.get(), &c.picture, nullptr), c.error);
    EXPECT_NE(std::string(korvex_error_detail(context.get())), "");
  }
  for (uint8_t sample : samples) ASSERT_EQ(sample, 0);
  const korvex_rgb twoChannels{samples, samples, 4, 4, 16, 16, 2, KORVEX_RGB, 8};
  EXPECT_EQ(korvex_sharpen_rgb(context.get(), &twoChannels, nullptr), KORVEX_ERROR_INVALID);
  const korvex_rgb noOrder{samples, samples, 4, 4, 16, 16, 4, 2, 8};
  EXPECT_EQ(korvex_sharpen_rgb(context.get(), &noOrder, nullptr), KORVEX_ERROR_INVALID);
  // A call that succeeds clears the context's detail.
  korvex_luma fine{samples, samples, 8, 8, 8, 8, 1, 8, 0};
  EXPECT_EQ(korvex_sharpen_luma(context.get(), &fine, nullptr), KORVEX_OK);
  EXPECT_STREQ(korvex_error_detail(context.get()), "");
  EXPECT_EQ(korvex_sharpen_luma(nullptr, &fine, nullptr), KORVEX_ERROR_INVALID);
}

TEST(Library, VersionAndErrorTexts) {
  EXPECT_EQ(korvex_version(), unsigned{KORVEX_VERSION_NUMBER(KORVEX_VERSION_MAJOR, KORVEX_VERSION_MINOR,
                                                              KORVEX_VERSION_PATCH)});
  EXPECT_EQ(std::string(korvex_version_string()), std::to_string(KORVEX_VERSION_MAJOR) + "." +
                                                      std::to_string(KORVEX_VERSION_MINOR) + "." +
                                                      std::to_string(KORVEX_VERSION_PATCH));
  for (int error : {KORVEX_OK, KORVEX_ERROR_NO_MEMORY, KORVEX_ERROR_INVALID, KORVEX_ERROR_TOO_LARGE, -1})
    EXPECT_NE(std::string(korvex_error_string(error)), "");
}

}  // namespace
}  // namespace korvex
