#include "tests/frei0r/rgba_pictures.h"

#include <sstream>
#include <string>

#include "tests/tool/media_fixtures.h"

namespace korvex::frei0r_testing {
namespace {

std::string describePixel(const RgbaPicture& picture, int32_t x, int32_t y) {
  std::ostringstream text;
  text << "(" << int{picture.sample(x, y, 0)} << ", " << int{picture.sample(x, y, 1)} << ", "
       << int{picture.sample(x, y, 2)} << ", " << int{picture.sample(x, y, 3)} << ")";
  return text.str();
}

bool samePixel(const RgbaPicture& a, const RgbaPicture& b, int32_t x, int32_t y, int channels) {
  for (int c = 0; c < channels; ++c)
    if (a.sample(x, y, c) != b.sample(x, y, c)) return false;
  return true;
}

::testing::AssertionResult sameSize(const RgbaPicture& expected, const RgbaPicture& actual) {
  if (expected.width == actual.width && expected.height == actual.height &&
      expected.pixels.size() == actual.pixels.size())
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "size " << actual.width << "x" << actual.height << ", expected "
                                       << expected.width << "x" << expected.height;
}

}  // namespace

RgbaPicture randomPicture(int32_t width, int32_t height, testing::SeededRandom& random) {
  RgbaPicture picture{width, height, std::vector<uint32_t>(static_cast<size_t>(width) * height)};
  std::vector<tool_testing::Plane> channels;
  for (int c = 0; c < 3; ++c) channels.push_back(tool_testing::randomPlane(width, height, 8, random));
  channels.push_back(tool_testing::noisePlane(width, height, 8, random));
  uint8_t* bytes = picture.bytes();
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x)
      for (int c = 0; c < 4; ++c)
        bytes[(static_cast<size_t>(y) * width + x) * 4 + c] = static_cast<uint8_t>(channels[c].at(x, y));
  return picture;
}

RgbaPicture expectedPicture(const RgbaPicture& input, const reference::Settings& settings) {
  std::vector<tool_testing::Plane> rgb(3, tool_testing::Plane{input.width, input.height, {}});
  for (int32_t y = 0; y < input.height; ++y)
    for (int32_t x = 0; x < input.width; ++x)
      for (int c = 0; c < 3; ++c) rgb[c].samples.push_back(input.sample(x, y, c));
  const std::vector<tool_testing::Plane> sharpened = tool_testing::expectedRgb(rgb, 8, settings);
  RgbaPicture expected = input;
  uint8_t* bytes = expected.bytes();
  for (int32_t y = 0; y < input.height; ++y)
    for (int32_t x = 0; x < input.width; ++x)
      for (int c = 0; c < 3; ++c)
        bytes[(static_cast<size_t>(y) * input.width + x) * 4 + c] =
            static_cast<uint8_t>(sharpened[c].at(x, y));
  return expected;
}

::testing::AssertionResult samePicture(const RgbaPicture& expected, const RgbaPicture& actual) {
  if (auto size = sameSize(expected, actual); !size) return size;
  for (int32_t y = 0; y < expected.height; ++y)
    for (int32_t x = 0; x < expected.width; ++x)
      if (!samePixel(expected, actual, x, y, 4))
        return ::testing::AssertionFailure()
               << "first difference at (" << x << ", " << y << ") of " << expected.width << "x"
               << expected.height << ": expected RGBA " << describePixel(expected, x, y) << ", actual "
               << describePixel(actual, x, y);
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult untouchedWhereUnchanged(const RgbaPicture& input, const RgbaPicture& expected,
                                                   const RgbaPicture& actual) {
  if (auto size = sameSize(input, actual); !size) return size;
  for (int32_t y = 0; y < input.height; ++y)
    for (int32_t x = 0; x < input.width; ++x) {
      const bool keep = samePixel(input, expected, x, y, 3);
      if (actual.sample(x, y, 3) != input.sample(x, y, 3) || (keep && !samePixel(input, actual, x, y, 4)))
        return ::testing::AssertionFailure()
               << "pixel (" << x << ", " << y << ") came in as " << describePixel(input, x, y)
               << " and left as " << describePixel(actual, x, y)
               << (keep ? ", though its luma stays" : ", its alpha changed");
    }
  return ::testing::AssertionSuccess();
}

}  // namespace korvex::frei0r_testing
