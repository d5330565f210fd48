// The korvex module inside the real libobs: loaded as OBS loads a plug-in,
// its filter on sources of asynchronous frames, a probe after it.
#include <gtest/gtest.h>
#include <obs.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "host/sliders.h"
#include "tests/obs/libobs_session.h"
#include "tests/obs/obs_frames.h"

namespace korvex::obs_testing {
namespace {

using reference::Settings;

// Linear search by name; an unknown name throws, so a misspelt format fails the test instead of
// testing nothing.
const FormatCase& formatNamed(const std::string& name) {
  for (const FormatCase& format : allFormats())
    if (name == format.name) return format;
  throw std::logic_error("no format " + name);
}

// libobs for the whole run. Shutting it down unloads the module, with a
// filtered source that has run frames still alive: after that this process
// has no more threads than it had before libobs started.
class LibobsEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // Baseline taken before libobs starts; TearDown compares against it.
    threadsBefore_ = threadCount();
    const std::string error = startLibobs(KORVEX_OBS_MODULE, KORVEX_OBS_DATA);
    // Recorded before the assertion so TearDown can tell whether libobs ever started.
    started_ = error.empty();
    ASSERT_EQ(error, "") << "libobs could not be started";
  }
  void TearDown() override {
    // With libobs never started there is nothing to shut down or count.
    if (!started_) return;
    testing::SeededRandom random;
    const FormatCase& nv12 = formatNamed("NV12");
    // Left to libobs, which destroys what is still alive when it shuts down.
    auto* alive = new FilteredSource("alive at shutdown");
    const Frame frame = randomFrame(nv12, 320, 180, random);
    EXPECT_TRUE(sameFrame(nv12, expectedFrame(nv12, frame, Settings{}), alive->run(frame)));
    stopLibobs();
    // Every thread started since the baseline, libobs's and the module's, must have ended.
    EXPECT_EQ(threadCount(), threadsBefore_) << "threads outlive the module's unloading";
  }

 private:
  int threadsBefore_ = 0;
  bool started_ = false;
};

::testing::Environment* const libobs = ::testing::AddGlobalTestEnvironment(new LibobsEnvironment);

std::string fileText(const std::string& path) {
  std::ifstream in(path);
  // An unreadable file gives an empty string.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The name Kdenlive shows for korvex, from its generated description.
std::string editorsName() {
  const std::string xml = fileText(std::string(KORVEX_EDITORS_DIR) + "/kdenlive/frei0r_korvex.xml");
  const size_t open = xml.find("<name>"), close = xml.find("</name>");
  if (open == std::string::npos || close == std::string::npos) return "";
  // 6 is the length of "<name>": "<name>Sharpen</name>" gives "Sharpen". A missing tag gives an
  // empty name.
  return xml.substr(open + 6, close - open - 6);
}

TEST(ObsModule, PresentsTheSlidersOfTheDescriptor) {
  EXPECT_EQ(std::string(obs_source_get_display_name(kFilterId)), editorsName());
  EXPECT_EQ(obs_get_source_output_flags(kFilterId), static_cast<uint32_t>(OBS_SOURCE_ASYNC_VIDEO));

  obs_data_t* defaults = obs_get_source_defaults(kFilterId);
  obs_properties_t* properties = obs_get_source_properties(kFilterId);
  ASSERT_NE(properties, nullptr);
  // Each slider of kSliders must appear as an integer slider property with its default, label,
  // bounds, a step of 1, its suffix and a long description naming its unit.
  for (const SliderDescriptor& slider : kSliders) {
    SCOPED_TRACE(slider.option);
    EXPECT_EQ(obs_data_get_default_int(defaults, slider.option), slider.defaultValue);
    obs_property_t* property = obs_properties_get(properties, slider.option);
    ASSERT_NE(property, nullptr);
    EXPECT_EQ(obs_property_get_type(property), OBS_PROPERTY_INT);
    EXPECT_EQ(obs_property_int_type(property), OBS_NUMBER_SLIDER);
    EXPECT_EQ(std::string(obs_property_description(property)), slider.name);
    EXPECT_EQ(obs_property_int_min(property), slider.minimum);
    EXPECT_EQ(obs_property_int_max(property), slider.maximum);
    EXPECT_EQ(obs_property_int_step(property), 1);
    // An empty suffix is expected as empty, otherwise with a leading space; a null suffix from
    // libobs counts as empty.
    const std::string suffix = slider.suffix[0] == '\0' ? "" : std::string(" ") + slider.suffix;
    const char* shown = obs_property_int_suffix(property);
    EXPECT_EQ(shown == nullptr ? "" : std::string(shown), suffix);
    const char* explanation = obs_property_long_description(property);
    ASSERT_NE(explanation, nullptr);
    EXPECT_NE(std::string(explanation).find(slider.unit), std::string::npos) << explanation;
  }
  // The caller owns both the properties and the defaults data, so both are released here.
  obs_properties_destroy(properties);
  obs_data_release(defaults);
}

// Odd sizes and 1920x1080, each at its own settings.
struct SizeCase {
  uint32_t width;
  uint32_t height;
  Settings settings;
};
const SizeCase kSizes[] = {
    {1, 1, {}},
    {37, 19, {300, 3, 0}},
    {853, 481, {}},
    {1920, 1080, {120, 20, 10}},
};

class ObsFormats : public ::testing::TestWithParam<FormatCase> {};

TEST_P(ObsFormats, SharpenLumaAsTheToolAndLeaveTheRest) {
  testing::SeededRandom random;
  const FormatCase& format = GetParam();
  for (const SizeCase& size : kSizes) {
    SCOPED_TRACE(caseName(format, size.width, size.height));
    obs_data_t* settings = settingsData(size.settings);
    // A fresh source for each size, created with that size's settings from the start.
    FilteredSource source(caseName(format, size.width, size.height), settings);
    obs_data_release(settings);
    const Frame frame = randomFrame(format, size.width, size.height, random);
    // Each format's expectedFrame model of the tool gives the output, compared plane by plane with
    // what the probe copied.
    EXPECT_TRUE(sameFrame(format, expectedFrame(format, frame, size.settings), source.run(frame)));
  }
}

INSTANTIATE_TEST_SUITE_P(EveryFormat, ObsFormats, ::testing::ValuesIn(allFormats()),
                         [](const ::testing::TestParamInfo<FormatCase>& info) { return info.param.name; });

TEST(ObsSettings, AChangeTakesEffectByTheNextFrame) {
  testing::SeededRandom random;
  const FormatCase& format = formatNamed("NV12");
  const Frame frame = randomFrame(format, 211, 97, random);
  // Default settings first, then each update must take effect on the very next frame; the last
  // case returns to the defaults.
  FilteredSource source("changing");
  EXPECT_TRUE(sameFrame(format, expectedFrame(format, frame, Settings{}), source.run(frame)));
  for (const Settings& settings : {Settings{400, 2, 0}, Settings{10, 17, 200}, Settings{}}) {
    SCOPED_TRACE(std::to_string(settings.amount) + ", " + std::to_string(settings.range) + ", " +
                 std::to_string(settings.threshold));
    obs_data_t* data = settingsData(settings);
    source.update(data);
    obs_data_release(data);
    EXPECT_TRUE(sameFrame(format, expectedFrame(format, frame, settings), source.run(frame)));
  }
}

TEST(ObsSettings, TheSlidersBoundsHold) {
  testing::SeededRandom random;
  const FormatCase& format = formatNamed("I420");
  const Frame frame = randomFrame(format, 123, 77, random);
  const Settings minimum{kSliders[kAmount].minimum, kSliders[kRange].minimum, kSliders[kThreshold].minimum};
  const Settings maximum{kSliders[kAmount].maximum, kSliders[kRange].maximum, kSliders[kThreshold].maximum};
  const struct {
    Settings asked;
    Settings taken;
  } cases[] = {
      {{minimum.amount - 1, minimum.range - 1, minimum.threshold - 1}, minimum},
      {{maximum.amount + 1, maximum.range + 1, maximum.threshold + 1}, maximum},
      {{-2000000000, 2000000000, -2000000000}, {minimum.amount, maximum.range, minimum.threshold}},
  };
  FilteredSource source("bounded");
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.asked.amount) + ", " + std::to_string(c.asked.range) + ", " +
                 std::to_string(c.asked.threshold));
    obs_data_t* data = settingsData(c.asked);
    source.update(data);
    obs_data_release(data);
    EXPECT_TRUE(sameFrame(format, expectedFrame(format, frame, c.taken), source.run(frame)));
  }
}

// Three sources, as three cameras, each fed from a thread of its own; no
// thread of korvex's before the first frame, none after the last source.
TEST(ObsThreads, ThreeSourcesRunAtOnce) {
  testing::SeededRandom random;
  const struct {
    const char* format;
    uint32_t width;
    uint32_t height;
    Settings settings;
  } feeds[] = {
      {"NV12", 1280, 720, {}},
      {"P010", 641, 359, {200, 5, 20}},
      {"YUY2", 963, 541, {60, 14, 90}},
  };
  // Frames per feed; every expected frame is computed up front so the threads only output and
  // collect.
  constexpr int kFrames = 6;
  struct Feed {
    const FormatCase* format;
    std::vector<Frame> inputs, expected;
  };
  std::vector<Feed> work;
  for (const auto& feed : feeds) {
    Feed w{&formatNamed(feed.format), {}, {}};
    for (int i = 0; i < kFrames; ++i) {
      w.inputs.push_back(randomFrame(*w.format, feed.width, feed.height, random));
      w.expected.push_back(expectedFrame(*w.format, w.inputs.back(), feed.settings));
    }
    work.push_back(std::move(w));
  }

  // Baseline taken before any source exists.
  const int threadsBefore = threadCount();
  {
    std::vector<std::unique_ptr<FilteredSource>> sources;
    for (size_t i = 0; i < work.size(); ++i) {
      obs_data_t* settings = settingsData(feeds[i].settings);
      sources.push_back(std::make_unique<FilteredSource>(std::string("camera ") + feeds[i].format, settings));
      obs_data_release(settings);
    }
    // Creating sources and filters alone must start no thread.
    EXPECT_EQ(threadCount(), threadsBefore) << "threads started before the first frame";

    // Sized before the threads start, so each thread only touches received[i] and sources[i] and
    // none of them needs a lock.
    std::vector<std::vector<Frame>> received(work.size());
    std::vector<std::thread> threads;
    for (size_t i = 0; i < work.size(); ++i)
      threads.emplace_back([&, i] {
        for (const Frame& input : work[i].inputs) received[i].push_back(sources[i]->run(input));
      });
    for (std::thread& thread : threads) thread.join();
    for (size_t i = 0; i < work.size(); ++i)
      for (int f = 0; f < kFrames; ++f) {
        SCOPED_TRACE(std::string(feeds[i].format) + " frame " + std::to_string(f));
        EXPECT_TRUE(sameFrame(*work[i].format, work[i].expected[f], received[i][f]));
      }
  }
  // By now the sources are destroyed, and each destructor waits for libobs to destroy its sources,
  // so any thread of korvex's must already be gone.
  EXPECT_EQ(threadCount(), threadsBefore) << "threads outlive the last filter";
}

}  // namespace
}  // namespace korvex::obs_testing
