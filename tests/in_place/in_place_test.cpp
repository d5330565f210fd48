// The core's sharpener on a host's own samples: Y in place in planar,
// semi-planar and packed layouts at every depth, shifted words included,
// equal to the reference carried back at the sample's depth, with every
// other byte (chroma between the Y samples, padding, the bytes around the
// picture) as it was; and R'G'B'(A) as the frei0r plug-in gives it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "in_place/settings.h"
#include "in_place/sharpener.h"
#include "picture/luma_scale.h"
#include "reference/reference_filter.h"
#include "tests/test_support.h"

namespace korvex::in_place {
namespace {

using testing::SeededRandom;
using testing::Size;

// Bytes before and after the picture that nothing may write.
constexpr size_t kMargin = 64;

struct Layout {
  const char* name;
  int step;
  int depth;
  int shift;
  int firstY;  // samples from a row's start to its first Y (UYVY: 1)
};

const Layout kLayouts[] = {
    {"8-bit planar (I420, NV12)", 1, 8, 0, 0},
    {"YUY2", 2, 8, 0, 0},
    {"UYVY", 2, 8, 0, 1},
    {"10-bit planar", 1, 10, 0, 0},
    {"12-bit planar", 1, 12, 0, 0},
    {"16-bit planar (P016)", 1, 16, 0, 0},
    {"P010: 10 bits shifted up by 6", 1, 10, 6, 0},
    {"10-bit packed 4:2:2, shifted up by 6", 2, 10, 6, 0},
};

const Size kSizes[] = {{1, 1}, {2, 3}, {37, 23}, {64, 1}, {1, 50}, {129, 67}};

reference::Settings settingsOf(const Settings& settings) {
  reference::Settings s;
  s.amount = settings[kAmount];
  s.range = settings[kRange];
  s.threshold = settings[kThreshold];
  return s;
}

Settings randomSettings(SeededRandom& random) {
  Settings settings{};
  for (int i = 0; i < kSliderCount; ++i)
    settings[i] = random.uniform(kSliders[i].minimum, kSliders[i].maximum);
  return settings;
}

// A picture of one layout in a block with margins, every byte random.
class Samples {
 public:
  Samples(const Layout& layout, Size size, SeededRandom& random)
      : layout_(layout),
        size_(size),
        wordBytes_(layout.depth + layout.shift > 8 ? 2 : 1),
        rowBytes_((static_cast<size_t>(size.width) * layout.step + layout.firstY + 3) * wordBytes_) {
    bytes_.resize(2 * kMargin + rowBytes_ * size.height);
    for (uint8_t& byte : bytes_) byte = static_cast<uint8_t>(random.uniform(0, 255));
  }

  LumaView view() {
    return LumaView{bytes_.data() + kMargin + layout_.firstY * wordBytes_,
                    size_.width,
                    size_.height,
                    rowBytes_,
                    layout_.step,
                    layout_.depth,
                    layout_.shift};
  }
  size_t offsetOf(int32_t x, int32_t y) const {
    return kMargin + y * rowBytes_ + (static_cast<size_t>(x) * layout_.step + layout_.firstY) * wordBytes_;
  }
  uint32_t word(const std::vector<uint8_t>& bytes, int32_t x, int32_t y) const {
    const uint8_t* p = bytes.data() + offsetOf(x, y);
    return wordBytes_ == 2 ? p[0] | p[1] << 8 : p[0];
  }
  void setWord(std::vector<uint8_t>& bytes, int32_t x, int32_t y, uint32_t value) const {
    uint8_t* p = bytes.data() + offsetOf(x, y);
    p[0] = static_cast<uint8_t>(value);
    if (wordBytes_ == 2) p[1] = static_cast<uint8_t>(value >> 8);
  }
  // Samples within their depth, as hosts carry them.
  void limitToDepth() {
    for (int32_t y = 0; y < size_.height; ++y)
      for (int32_t x = 0; x < size_.width; ++x) {
        const uint32_t low = word(bytes_, x, y) & ((1u << layout_.shift) - 1);
        const uint32_t sample = (word(bytes_, x, y) >> layout_.shift) & ((1u << layout_.depth) - 1);
        setWord(bytes_, x, y, sample << layout_.shift | low);
      }
  }

  // What the reference makes of the block: each Y moved by the module's
  // change at its own depth, the bits below it kept, nothing else.
  std::vector<uint8_t> expected(const Settings& settings) const {
    const picture::ModuleScale scale(layout_.depth);
    reference::LumaImage luma{size_.width, size_.height, {}};
    for (int32_t y = 0; y < size_.height; ++y)
      for (int32_t x = 0; x < size_.width; ++x)
        luma.luma.push_back(scale.toModule(word(bytes_, x, y) >> layout_.shift));
    const reference::LumaImage sharpened = reference::sharpen(luma, settingsOf(settings));
    std::vector<uint8_t> result = bytes_;
    for (int32_t y = 0; y < size_.height; ++y)
      for (int32_t x = 0; x < size_.width; ++x) {
        const uint32_t before = word(bytes_, x, y);
        const uint32_t sample = scale.applyDelta(before >> layout_.shift, sharpened.at(x, y) - luma.at(x, y));
        setWord(result, x, y, sample << layout_.shift | (before & ((1u << layout_.shift) - 1)));
      }
    return result;
  }

  const std::vector<uint8_t>& bytes() const { return bytes_; }

  // The first byte that differs, named by the pixel it lies in.
  std::string firstDifference(const std::vector<uint8_t>& expected) const {
    for (size_t i = 0; i < bytes_.size(); ++i) {
      if (bytes_[i] == expected[i]) continue;
      if (i < kMargin || i >= kMargin + rowBytes_ * size_.height)
        return "byte " + std::to_string(i) + " outside the picture changed";
      const size_t row = (i - kMargin) / rowBytes_;
      const size_t column = (i - kMargin) % rowBytes_ / wordBytes_;
      const int32_t x = static_cast<int32_t>((column - layout_.firstY) / layout_.step);
      if (column < static_cast<size_t>(layout_.firstY) || (column - layout_.firstY) % layout_.step != 0 ||
          x >= size_.width)
        return "a sample beside Y in row " + std::to_string(row) + " changed";
      return "Y at (" + std::to_string(x) + ", " + std::to_string(row) + "): expected " +
             std::to_string(word(expected, x, static_cast<int32_t>(row))) + ", actual " +
             std::to_string(word(bytes_, x, static_cast<int32_t>(row)));
    }
    return "";
  }

 private:
  Layout layout_;
  Size size_;
  size_t wordBytes_;
  size_t rowBytes_;
  std::vector<uint8_t> bytes_;
};

TEST(InPlace, SharpensYAloneInEveryLayoutAndDepth) {
  SeededRandom random;
  Sharpener sharpener;
  for (const Layout& layout : kLayouts)
    for (const Size& size : kSizes) {
      SCOPED_TRACE(std::string(layout.name) + ", " + std::to_string(size.width) + "x" +
                   std::to_string(size.height));
      Samples samples(layout, size, random);
      samples.limitToDepth();
      const Settings settings = randomSettings(random);
      const std::vector<uint8_t> expected = samples.expected(settings);
      const Outcome outcome = sharpener.sharpenLuma(samples.view(), settings);
      ASSERT_TRUE(outcome.sharpened) << outcome.error;
      ASSERT_EQ(samples.firstDifference(expected), "");
    }
}

// Words with bits beyond their depth, as a careless decoder leaves them:
// the same rule as the tool's, never a write outside Y.
TEST(InPlace, TakesSamplesBeyondTheirDepthAsTheToolDoes) {
  SeededRandom random;
  Sharpener sharpener;
  for (const Layout& layout : kLayouts) {
    SCOPED_TRACE(layout.name);
    Samples samples(layout, {41, 19}, random);
    const std::vector<uint8_t> expected = samples.expected(defaultSettings());
    ASSERT_TRUE(sharpener.sharpenLuma(samples.view()).sharpened);
    ASSERT_EQ(samples.firstDifference(expected), "");
  }
}

// A host's value as the filter takes it, and what its log says of it.
TEST(InPlace, HeldSettingsAreBoundedAndSaySo) {
  Sharpener sharpener;
  EXPECT_EQ(sharpener.settings(), defaultSettings());
  struct Case {
    int slider;
    double value;
    int32_t expected;
    const char* notice;  // the start of the host's notice; "" for none
  };
  const Case cases[] = {
      {kAmount, 1e300, kSliders[kAmount].maximum, "amount=x is above its maximum: 500 is taken"},
      {kAmount, 0.12, kSliders[kAmount].minimum, "amount=x is below its minimum: 1 is taken"},
      {kRange, 2.5, 3, ""},
      {kRange, 2.49, 2, ""},
      {kThreshold, -0.4, kSliders[kThreshold].minimum, "threshold=x is below its minimum: 0 is taken"},
      {kThreshold, 77, 77, ""},
      {kThreshold, std::nan(""), kSliders[kThreshold].defaultValue,
       "threshold=x is not a number: the default 50"},
      {kAmount, -HUGE_VAL, kSliders[kAmount].minimum, "amount=x is below its minimum"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(kSliders[c.slider].option) + " " + std::to_string(c.value));
    const Bounded bounded = sharpener.set(c.slider, c.value);
    EXPECT_EQ(sharpener.settings()[c.slider], c.expected);
    EXPECT_EQ(bounded.value, c.expected);
    EXPECT_EQ(boundedNotice(c.slider, "x", bounded).rfind(c.notice, 0), 0u)
        << boundedNotice(c.slider, "x", bounded);
  }
}

TEST(InPlace, RefusesAViewItCannotSharpenAndWritesNothing) {
  SeededRandom random;
  Samples samples(kLayouts[0], {8, 8}, random);
  const std::vector<uint8_t> before = samples.bytes();
  const LumaView good = samples.view();
  LumaView views[] = {good, good, good, good, good};
  views[0].data = nullptr;
  views[1].width = 0;
  views[2].depth = 17;
  views[3].shift = 9;
  views[4].rowBytes = 7;
  Sharpener sharpener;
  for (const LumaView& view : views) {
    const Outcome outcome = sharpener.sharpenLuma(view);
    EXPECT_FALSE(outcome.sharpened);
    EXPECT_NE(outcome.error, "");
  }
  EXPECT_EQ(samples.firstDifference(before), "");
}

// R'G'B'(A) of 8-bit samples and of 16-bit words (MLT's rgba64): the BT.601
// luma's change on R, G and B alike, alpha untouched, into another picture
// or in place.
TEST(InPlace, SharpensRgbAsTheFrei0rPlugInDoes) {
  SeededRandom random;
  Sharpener sharpener;
  for (int depth : {8, 16})
    for (int channels : {3, 4})
      for (bool inPlace : {false, true})
        for (const Size& size : kSizes) {
          SCOPED_TRACE(std::to_string(depth) + "-bit, " + std::to_string(channels) + " channels, " +
                       (inPlace ? "in place, " : "") + std::to_string(size.width) + "x" +
                       std::to_string(size.height));
          const size_t sampleBytes = depth > 8 ? 2 : 1;
          const size_t rowBytes = (static_cast<size_t>(size.width) * channels + 5) * sampleBytes;
          // Sample i of a picture's bytes, little-endian words beyond 8 bits.
          const auto get = [&](const std::vector<uint8_t>& bytes, size_t i) -> uint32_t {
            return sampleBytes == 1 ? bytes[i] : bytes[2 * i] | bytes[2 * i + 1] << 8;
          };
          const auto put = [&](std::vector<uint8_t>& bytes, size_t i, uint32_t value) {
            if (sampleBytes == 1) {
              bytes[i] = static_cast<uint8_t>(value);
            } else {
              bytes[2 * i] = static_cast<uint8_t>(value);
              bytes[2 * i + 1] = static_cast<uint8_t>(value >> 8);
            }
          };
          const size_t rowSamples = rowBytes / sampleBytes;
          std::vector<uint8_t> in(rowBytes * size.height);
          for (uint8_t& byte : in) byte = static_cast<uint8_t>(random.uniform(0, 255));
          std::vector<uint8_t> out = inPlace ? in : std::vector<uint8_t>(in.size(), 0);
          std::vector<uint8_t> expected = inPlace ? in : out;
          const Settings settings = randomSettings(random);
          const picture::ModuleScale scale(depth);
          reference::LumaImage luma{size.width, size.height, {}};
          for (int32_t y = 0; y < size.height; ++y)
            for (int32_t x = 0; x < size.width; ++x) {
              const size_t p = y * rowSamples + x * channels;
              luma.luma.push_back(scale.rgbToModule(get(in, p), get(in, p + 1), get(in, p + 2)));
            }
          const reference::LumaImage sharpened = reference::sharpen(luma, settingsOf(settings));
          for (int32_t y = 0; y < size.height; ++y) {
            const size_t row = y * rowBytes;
            std::copy(in.begin() + row, in.begin() + row + size.width * channels * sampleBytes,
                      expected.begin() + row);
            for (int32_t x = 0; x < size.width; ++x)
              for (int c = 0; c < 3; ++c) {
                const size_t i = y * rowSamples + x * channels + c;
                put(expected, i, scale.applyDelta(get(expected, i), sharpened.at(x, y) - luma.at(x, y)));
              }
          }
          const RgbPicture picture{
              in.data(), inPlace ? in.data() : out.data(), size.width, size.height, rowBytes, channels, false,
              depth};
          ASSERT_TRUE(sharpener.sharpenRgb(picture, settings).sharpened);
          const std::vector<uint8_t>& actual = inPlace ? in : out;
          for (size_t i = 0; i < actual.size() / sampleBytes; ++i) {
            const size_t row = i / rowSamples;
            if (i % rowSamples >= static_cast<size_t>(size.width) * channels && !inPlace) continue;
            ASSERT_EQ(get(actual, i), get(expected, i)) << "pixel (" << i % rowSamples / channels << ", "
                                                        << row << "), channel " << i % rowSamples % channels;
          }
        }
}

}  // namespace
}  // namespace korvex::in_place
