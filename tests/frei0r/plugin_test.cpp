// The plug-in through its frei0r entry points, as a host calls them: what it
// says about itself, its parameters, and the frames it gives back.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "tests/frei0r/plugin_api.h"
#include "tests/frei0r/rgba_pictures.h"

namespace korvex::frei0r_testing {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

reference::Settings moduleDefaults() {
  const auto& sliders = moduleSliders();
  return {sliders[0].defaultValue, sliders[1].defaultValue, sliders[2].defaultValue};
}

void setAll(Effect& effect, const reference::Settings& settings) {
  effect.set(0, positionFor(0, settings.amount));
  effect.set(1, positionFor(1, settings.range));
  effect.set(2, positionFor(2, settings.threshold));
}

std::string describe(const reference::Settings& s) {
  return "amount " + std::to_string(s.amount) + ", range " + std::to_string(s.range) + ", threshold " +
         std::to_string(s.threshold);
}

TEST(PluginTest, DescribesItselfAsAnRgbaFilterWithTheModulesStrings) {
  const PluginApi* api = pluginApi();
  ASSERT_NE(api, nullptr);
  f0r_plugin_info_t info{};
  api->getPluginInfo(&info);
  EXPECT_STREQ(info.name, "korvex");
  EXPECT_EQ(info.plugin_type, F0R_PLUGIN_TYPE_FILTER);
  EXPECT_EQ(info.color_model, F0R_COLOR_MODEL_RGBA8888);
  EXPECT_EQ(info.frei0r_version, FREI0R_MAJOR_VERSION);
  EXPECT_EQ(info.num_params, kSliderCount);
  ASSERT_NE(info.explanation, nullptr);
  std::string error;
  auto host = runner::FilterHost::open(KORVEX_MODULE, runner::HostOptions{}, error);
  ASSERT_TRUE(host) << error;
  const std::string explanation = info.explanation;
  EXPECT_NE(explanation.find(host->name()), std::string::npos) << explanation;
  EXPECT_NE(explanation.find(host->information()), std::string::npos) << explanation;
  EXPECT_NE(explanation.find("MIT licence"), std::string::npos) << explanation;
}

TEST(PluginTest, ParametersAreDoublesThatNameTheirSlidersBounds) {
  const PluginApi* api = pluginApi();
  ASSERT_NE(api, nullptr);
  const char* names[] = {"amount", "range", "threshold"};
  for (int i = 0; i < kSliderCount; ++i) {
    SCOPED_TRACE("parameter " + std::to_string(i));
    f0r_param_info_t info{};
    api->getParamInfo(&info, i);
    EXPECT_EQ(info.type, F0R_PARAM_DOUBLE);
    EXPECT_STREQ(info.name, names[i]);
    ASSERT_NE(info.explanation, nullptr);
    const runner::Slider& slider = moduleSliders()[i];
    const std::string bounds = std::to_string(slider.minimum) + " to " + std::to_string(slider.maximum);
    EXPECT_NE(std::string(info.explanation).find(bounds), std::string::npos) << info.explanation;
    EXPECT_NE(std::string(info.explanation).find("default " + std::to_string(slider.defaultValue)),
              std::string::npos)
        << info.explanation;
  }
}

// Each case sets one parameter (the others keep their defaults) and names
// the setting the frames must be sharpened with.
struct MappingCase {
  const char* what;
  int index;
  double value;
  double heldPosition;  // what f0r_get_param_value then gives
  int32_t setting;
};

std::vector<MappingCase> mappingCases() {
  const auto& s = moduleSliders();
  std::vector<MappingCase> cases;
  for (int i = 0; i < kSliderCount; ++i) {
    const double defaultPosition = positionFor(i, s[i].defaultValue);
    cases.push_back({"0 gives the minimum", i, 0.0, 0.0, s[i].minimum});
    cases.push_back({"1 gives the maximum", i, 1.0, 1.0, s[i].maximum});
    cases.push_back(
        {"the default's position gives the default", i, defaultPosition, defaultPosition, s[i].defaultValue});
    cases.push_back({"below 0 is clamped", i, -0.25, 0.0, s[i].minimum});
    cases.push_back({"above 1 is clamped", i, 7.5, 1.0, s[i].maximum});
    cases.push_back({"minus infinity is clamped", i, -kInfinity, 0.0, s[i].minimum});
    cases.push_back({"infinity is clamped", i, kInfinity, 1.0, s[i].maximum});
    cases.push_back({"NaN keeps the default", i, kNaN, defaultPosition, s[i].defaultValue});
  }
  // The tool's --amount 60 --range 4 --threshold 20.
  cases.push_back({"a value over the maximum", 0, 0.12, 0.12, 60});
  cases.push_back({"a value over the maximum", 1, 0.2, 0.2, 4});
  cases.push_back({"a value over the maximum", 2, 0.04, 0.04, 20});
  // 0.45 and 0.4 round to 0, below the minimum.
  cases.push_back({"below the minimum is raised to it", 0, 0.0009, 0.0009, 1});
  cases.push_back({"below the minimum is raised to it", 1, 0.02, 0.02, 1});
  // 0.525 × 20 = 10.5, on either side.
  cases.push_back({"just below a half rounds down", 1, 0.525 - 1e-9, 0.525 - 1e-9, 10});
  cases.push_back({"just above a half rounds up", 1, 0.525 + 1e-9, 0.525 + 1e-9, 11});
  return cases;
}

TEST(PluginTest, ParametersAreTheirSlidersMaximumTimesThePositionAndFramesUseTheResult) {
  const PluginApi* api = pluginApi();
  ASSERT_NE(api, nullptr);
  testing::SeededRandom random;
  const RgbaPicture input = randomPicture(45, 38, random);
  for (const MappingCase& c : mappingCases()) {
    SCOPED_TRACE(std::string("parameter ") + std::to_string(c.index) + " set to " + std::to_string(c.value) +
                 ": " + c.what);
    Effect effect(*api, input.width, input.height);
    effect.set(c.index, c.value);
    EXPECT_DOUBLE_EQ(effect.get(c.index), c.heldPosition);
    reference::Settings settings = moduleDefaults();
    (c.index == 0 ? settings.amount : c.index == 1 ? settings.range : settings.threshold) = c.setting;
    SCOPED_TRACE(describe(settings));
    EXPECT_TRUE(samePicture(expectedPicture(input, settings), effect.apply(input)));
  }
}

// A value that is not a number carries no setting: the default takes its
// place, as in every host of korvex (with a word on stderr).
TEST(PluginTest, NanTakesTheDefaultPosition) {
  const PluginApi* api = pluginApi();
  ASSERT_NE(api, nullptr);
  testing::SeededRandom random;
  const RgbaPicture input = randomPicture(40, 33, random);
  Effect effect(*api, input.width, input.height);
  const auto& s = moduleSliders();
  const double positions[] = {0.3, 0.15, 0.02};
  for (int i = 0; i < kSliderCount; ++i) {
    effect.set(i, positions[i]);
    effect.set(i, kNaN);
    EXPECT_DOUBLE_EQ(effect.get(i), static_cast<double>(s[i].defaultValue) / s[i].maximum) << "parameter " << i;
  }
  const reference::Settings settings{s[0].defaultValue, s[1].defaultValue, s[2].defaultValue};
  SCOPED_TRACE(describe(settings));
  EXPECT_TRUE(samePicture(expectedPicture(input, settings), effect.apply(input)));
}

TEST(PluginTest, AnInstanceStartsAtTheModulesDefaults) {
  const PluginApi* api = pluginApi();
  ASSERT_NE(api, nullptr);
  testing::SeededRandom random;
  const RgbaPicture input = randomPicture(64, 48, random);
  Effect effect(*api, input.width, input.height);
  for (int i = 0; i < kSliderCount; ++i)
    EXPECT_DOUBLE_EQ(effect.get(i), positionFor(i, moduleSliders()[i].defaultValue)) << "parameter " << i;
  EXPECT_TRUE(samePicture(expectedPicture(input, moduleDefaults()), effect.apply(input)));
}

struct FrameCase {
  int32_t width;
  int32_t height;
  reference::Settings settings;
};

TEST(PluginTest, FramesOfAnySizeEqualTheReferenceInPlaceOrNot) {
  const PluginApi* api = pluginApi();
  ASSERT_NE(api, nullptr);
  const FrameCase cases[] = {
      {1, 1, {25, 10, 50}},     {1, 1, {500, 1, 0}},        {7, 5, {25, 10, 50}},
      {7, 5, {500, 2, 0}},      {2, 9, {300, 20, 0}},       {33, 1, {500, 3, 0}},
      {64, 48, {60, 4, 20}},    {64, 48, {1, 1, 0}},        {97, 61, {500, 20, 0}},
      {160, 90, {120, 7, 500}}, {1919, 1079, {25, 10, 50}}, {1919, 1079, {500, 20, 0}},
  };
  testing::SeededRandom random;
  for (const FrameCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + ", " + describe(c.settings));
    const RgbaPicture input = randomPicture(c.width, c.height, random);
    const RgbaPicture expected = expectedPicture(input, c.settings);
    Effect effect(*api, c.width, c.height);
    setAll(effect, c.settings);
    const RgbaPicture apart = effect.apply(input);
    EXPECT_TRUE(samePicture(expected, apart)) << "into another frame";
    EXPECT_TRUE(untouchedWhereUnchanged(input, expected, apart));
    RgbaPicture inPlace = input;
    api->update(effect.handle(), 0.0, inPlace.pixels.data(), inPlace.pixels.data());
    EXPECT_TRUE(samePicture(expected, inPlace)) << "in place";
  }
}

TEST(PluginTest, TheFlatBandAndAlphaComeBackByteForByte) {
  const PluginApi* api = pluginApi();
  ASSERT_NE(api, nullptr);
  testing::SeededRandom random;
  const RgbaPicture input = randomPicture(120, 70, random);
  Effect effect(*api, input.width, input.height);
  effect.set(0, 1.0);
  effect.set(2, 0.0);
  const RgbaPicture output = effect.apply(input);
  // The band is a third of the width; the window of range 10 reaches 10
  // pixels into it from the blocks.
  const int32_t flat = input.width / 3 - moduleSliders()[1].defaultValue - 1;
  for (int32_t y = 0; y < input.height; ++y)
    for (int32_t x = 0; x < input.width; ++x) {
      ASSERT_EQ(output.sample(x, y, 3), input.sample(x, y, 3)) << "alpha at (" << x << ", " << y << ")";
      if (x < flat) {
        ASSERT_EQ(output.pixels[static_cast<size_t>(y) * input.width + x],
                  input.pixels[static_cast<size_t>(y) * input.width + x])
            << "flat pixel at (" << x << ", " << y << ")";
      }
    }
  EXPECT_NE(output.pixels, input.pixels) << "nothing sharpened at the strongest setting";
}

TEST(PluginTest, InstancesOfDifferentSizesAndSettingsTakeTurns) {
  const PluginApi* api = pluginApi();
  ASSERT_NE(api, nullptr);
  testing::SeededRandom random;
  const FrameCase cases[] = {
      {64, 48, {500, 20, 0}}, {7, 5, {25, 10, 50}}, {1, 1, {500, 1, 0}}, {131, 77, {90, 3, 8}}};
  std::vector<std::unique_ptr<Effect>> effects;
  std::vector<RgbaPicture> inputs, expected;
  for (const FrameCase& c : cases) {
    effects.push_back(std::make_unique<Effect>(*api, c.width, c.height));
    setAll(*effects.back(), c.settings);
    inputs.push_back(randomPicture(c.width, c.height, random));
    expected.push_back(expectedPicture(inputs.back(), c.settings));
  }
  for (int round = 0; round < 3; ++round)
    for (size_t i = 0; i < effects.size(); ++i) {
      SCOPED_TRACE("round " + std::to_string(round) + ", instance " + std::to_string(i));
      EXPECT_TRUE(samePicture(expected[i], effects[i]->apply(inputs[i])));
    }
  // One goes, a new one of another size comes; the rest go on as before.
  effects[0] = std::make_unique<Effect>(*api, 50, 3);
  const RgbaPicture small = randomPicture(50, 3, random);
  EXPECT_TRUE(samePicture(expectedPicture(small, moduleDefaults()), effects[0]->apply(small)));
  EXPECT_TRUE(samePicture(expected[3], effects[3]->apply(inputs[3])));
}

TEST(PluginTest, MissingFramesAreRefusedWithoutHarm) {
  const PluginApi* api = pluginApi();
  ASSERT_NE(api, nullptr);
  testing::SeededRandom random;
  const RgbaPicture input = randomPicture(16, 8, random);
  Effect effect(*api, input.width, input.height);
  // No picture in: the output stays as the host left it.
  RgbaPicture output = randomPicture(16, 8, random);
  const RgbaPicture before = output;
  api->update(effect.handle(), 0.0, nullptr, output.pixels.data());
  EXPECT_TRUE(samePicture(before, output));
  api->update(effect.handle(), 0.0, input.pixels.data(), nullptr);
  api->update(nullptr, 0.0, input.pixels.data(), output.pixels.data());
  EXPECT_TRUE(samePicture(before, output));
  // f0r_update2 takes its first input, as a host of filters may call it.
  api->update2(effect.handle(), 0.0, input.pixels.data(), nullptr, nullptr, output.pixels.data());
  EXPECT_TRUE(samePicture(expectedPicture(input, moduleDefaults()), output));
  EXPECT_EQ(api->construct(0, 8), nullptr);
  EXPECT_EQ(api->construct(8, 0), nullptr);
  api->destruct(nullptr);
  double value = 0.5;
  api->setParamValue(effect.handle(), &value, 3);
  api->setParamValue(effect.handle(), &value, -1);
  api->setParamValue(effect.handle(), nullptr, 0);
  api->getParamValue(effect.handle(), &value, 7);
  EXPECT_EQ(value, 0.5);
}

TEST(PluginTest, DeinitWhileInstancesLiveLeavesThemWorking) {
  const PluginApi* api = pluginApi();
  ASSERT_NE(api, nullptr);
  testing::SeededRandom random;
  const RgbaPicture input = randomPicture(30, 20, random);
  const RgbaPicture expected = expectedPicture(input, moduleDefaults());
  {
    Effect effect(*api, input.width, input.height);
    api->deinit();
    EXPECT_TRUE(samePicture(expected, effect.apply(input)));
  }
  // With none left the module goes; a new instance brings it back.
  api->deinit();
  ASSERT_EQ(api->init(), 1);
  Effect again(*api, input.width, input.height);
  EXPECT_TRUE(samePicture(expected, again.apply(input)));
}

}  // namespace
}  // namespace korvex::frei0r_testing
