// The element in a playing pipeline inside the test, fed by appsrc and read
// by appsink: settings changed between two buffers, by setting a property
// or through a controller, hold from the next buffer on.
#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/controller/gstdirectcontrolbinding.h>
#include <gst/controller/gstinterpolationcontrolsource.h>
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/gstreamer/expected_frames.h"
#include "tests/gstreamer/gst_sandbox.h"
#include "tests/gstreamer/raw_frames.h"

namespace korvex::gstreamer_testing {
namespace {

constexpr RawFormat kFormat{"I420_10LE", 10, 0};
constexpr int32_t kWidth = 45;
constexpr int32_t kHeight = 27;
constexpr GstClockTime kFrameTime = GST_SECOND / 25;
constexpr gint64 kWait = 10 * GST_SECOND;

struct PipelineDeleter {
  void operator()(GstElement* pipeline) const {
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
  }
};

class PlayingPipeline {
 public:
  PlayingPipeline() {
    const std::string description =
        "appsrc name=in format=time caps=video/x-raw,format=" + std::string(kFormat.name) +
        ",width=" + std::to_string(kWidth) + ",height=" + std::to_string(kHeight) +
        ",framerate=25/1 ! korvex name=korvex ! appsink name=out sync=false";
    GError* error = nullptr;
    pipeline_.reset(gst_parse_launch(description.c_str(), &error));
    if (error != nullptr) {
      ADD_FAILURE() << error->message;
      g_error_free(error);
      return;
    }
    in_ = gst_bin_get_by_name(GST_BIN(pipeline_.get()), "in");
    korvex_ = gst_bin_get_by_name(GST_BIN(pipeline_.get()), "korvex");
    out_ = gst_bin_get_by_name(GST_BIN(pipeline_.get()), "out");
    EXPECT_NE(gst_element_set_state(pipeline_.get(), GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
  }
  ~PlayingPipeline() {
    for (GstElement* element : {in_, korvex_, out_})
      if (element != nullptr) gst_object_unref(element);
  }

  bool ready() const { return in_ != nullptr && korvex_ != nullptr && out_ != nullptr; }
  GstElement* korvex() const { return korvex_; }

  // The frame through the pipeline at its time; empty when none came back.
  Bytes run(const Bytes& frame, int index) {
    GstBuffer* buffer = gst_buffer_new_memdup(frame.data(), frame.size());
    GST_BUFFER_PTS(buffer) = index * kFrameTime;
    GST_BUFFER_DURATION(buffer) = kFrameTime;
    if (gst_app_src_push_buffer(GST_APP_SRC(in_), buffer) != GST_FLOW_OK) return {};
    GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(out_), kWait);
    if (sample == nullptr) return {};
    GstMapInfo map;
    Bytes bytes;
    if (gst_buffer_map(gst_sample_get_buffer(sample), &map, GST_MAP_READ)) {
      bytes.assign(map.data, map.data + map.size);
      gst_buffer_unmap(gst_sample_get_buffer(sample), &map);
    }
    gst_sample_unref(sample);
    return bytes;
  }

 private:
  std::unique_ptr<GstElement, PipelineDeleter> pipeline_;
  GstElement* in_ = nullptr;
  GstElement* korvex_ = nullptr;
  GstElement* out_ = nullptr;
};

void setProperties(GstElement* element, const Settings& settings) {
  for (int i = 0; i < kSliderCount; ++i) g_object_set(element, kSliders[i].option, settings[i], nullptr);
}

TEST(Playing, SettingsChangedBetweenBuffersHoldFromTheNextBufferOn) {
  initInProcess();
  testing::SeededRandom random;
  tool_testing::ScratchDirectory scratch;
  PlayingPipeline pipeline;
  ASSERT_TRUE(pipeline.ready());
  const GstVideoInfo info = videoInfo(kFormat, kWidth, kHeight);

  // Frame 0 at the defaults; frame 1 after the properties were set; frame 2
  // with amount from a controller, which takes its value at the frame's time.
  std::vector<Settings> settings = {defaultSettings(), randomSettings(random)};
  settings.push_back(settings[1]);
  do settings[2][kAmount] = random.uniform(kSliders[kAmount].minimum, kSliders[kAmount].maximum);
  while (settings[2][kAmount] == settings[1][kAmount]);

  for (int f = 0; f < 3; ++f) {
    SCOPED_TRACE("frame " + std::to_string(f) + ", " + properties(settings[f]));
    if (f == 1) setProperties(pipeline.korvex(), settings[1]);
    if (f == 2) {
      GstControlSource* source = gst_interpolation_control_source_new();
      g_object_set(source, "mode", GST_INTERPOLATION_MODE_NONE, nullptr);
      auto* values = GST_TIMED_VALUE_CONTROL_SOURCE(source);
      gst_timed_value_control_source_set(values, 0, settings[1][kAmount]);
      gst_timed_value_control_source_set(values, 2 * kFrameTime, settings[2][kAmount]);
      gst_object_add_control_binding(GST_OBJECT(pipeline.korvex()),
                                     gst_direct_control_binding_new_absolute(
                                         GST_OBJECT(pipeline.korvex()), kSliders[kAmount].option, source));
      gst_object_unref(source);
    }
    const Bytes frame = randomFrame(info, kFormat, random);
    const Bytes out = pipeline.run(frame, f);
    ASSERT_FALSE(out.empty()) << "no buffer came out";
    const std::vector<Plane> luma =
        toolLuma(scratch, {componentOf(info, kFormat, frame, 0)}, kFormat.depth, false, settings[f]);
    ASSERT_EQ(luma.size(), size_t{1});
    Bytes expected = frame;
    setComponent(info, kFormat, expected, 0, luma[0]);
    ASSERT_TRUE(tool_testing::samePlane(luma[0], componentOf(info, kFormat, out, 0)));
    ASSERT_TRUE(sameFrame(info, expected, out));
  }
}

}  // namespace
}  // namespace korvex::gstreamer_testing
