#include "plugins/gstreamer/element.h"

#include <gst/base/gstbasetransform.h>

#include <string>

#include "host/sliders.h"
#include "in_place/sharpener.h"
#include "plugins/gstreamer/reordered_rgb.h"
#include "plugins/gstreamer/video_formats.h"

GST_DEBUG_CATEGORY_STATIC(gst_korvex_debug);
#define GST_CAT_DEFAULT gst_korvex_debug

namespace {

// The element's own members beside its GObject.
struct ElementState {
  korvex::in_place::Sharpener sharpener;
  bool rgb = false;
  korvex::gstreamer::RgbLayout rgbLayout;
  korvex::gstreamer::ReorderedRgb reordered;
  korvex::in_place::NoticeOnce notices;
};

// Property ids: the slider's index plus one, 0 being reserved by GObject.
int sliderOf(guint propertyId) { return static_cast<int>(propertyId) - 1; }

std::string blurbOf(int slider) {
  return std::string(korvex::kSliders[slider].meaning) + ", " + korvex::kSliders[slider].unit;
}

}  // namespace

struct _GstKorvex {
  GstVideoFilter parent;
  ElementState* state;
};

G_DEFINE_TYPE(GstKorvex, gst_korvex, GST_TYPE_VIDEO_FILTER)

static void gst_korvex_init(GstKorvex* self) { self->state = new ElementState(); }

static void gst_korvex_finalize(GObject* object) {
  delete GST_KORVEX(object)->state;
  G_OBJECT_CLASS(gst_korvex_parent_class)->finalize(object);
}

static void gst_korvex_set_property(GObject* object, guint id, const GValue* value, GParamSpec* property) {
  const int slider = sliderOf(id);
  if (slider < 0 || slider >= kSliderCount) {
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, property);
    return;
  }
  GST_KORVEX(object)->state->sharpener.set(slider, g_value_get_int(value));
}

static void gst_korvex_get_property(GObject* object, guint id, GValue* value, GParamSpec* property) {
  const int slider = sliderOf(id);
  if (slider < 0 || slider >= kSliderCount) {
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, property);
    return;
  }
  g_value_set_int(value, GST_KORVEX(object)->state->sharpener.settings()[slider]);
}

// Controlled properties take their values at the buffer's stream time,
// before the buffer is sharpened.
static void gst_korvex_before_transform(GstBaseTransform* base, GstBuffer* buffer) {
  const GstClockTime time =
      gst_segment_to_stream_time(&base->segment, GST_FORMAT_TIME, GST_BUFFER_TIMESTAMP(buffer));
  if (GST_CLOCK_TIME_IS_VALID(time)) gst_object_sync_values(GST_OBJECT(base), time);
}

// Called again whenever the caps change mid-stream.
static gboolean gst_korvex_set_info(GstVideoFilter* filter, GstCaps*, GstVideoInfo* info, GstCaps*,
                                    GstVideoInfo*) {
  ElementState& state = *GST_KORVEX(filter)->state;
  state.rgb = korvex::gstreamer::isRgbFormat(GST_VIDEO_INFO_FORMAT(info));
  if (state.rgb) state.rgbLayout = korvex::gstreamer::rgbLayout(*info);
  GST_DEBUG_OBJECT(filter, "%s %dx%d", GST_VIDEO_INFO_NAME(info), GST_VIDEO_INFO_WIDTH(info),
                   GST_VIDEO_INFO_HEIGHT(info));
  return TRUE;
}

static korvex::in_place::Outcome sharpenRgb(ElementState& state, GstVideoFrame* frame,
                                            const korvex::in_place::Settings& settings) {
  auto* pixels = static_cast<uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(frame, 0));
  const int32_t width = GST_VIDEO_FRAME_WIDTH(frame);
  const int32_t height = GST_VIDEO_FRAME_HEIGHT(frame);
  const auto rowBytes = static_cast<size_t>(GST_VIDEO_FRAME_PLANE_STRIDE(frame, 0));
  if (state.rgbLayout.inOrder() || state.rgbLayout.blueFirst()) {
    korvex::in_place::RgbPicture picture;
    picture.in = pixels;
    picture.out = pixels;
    picture.width = width;
    picture.height = height;
    picture.rowBytes = rowBytes;
    picture.channels = state.rgbLayout.pixelBytes;
    picture.blueFirst = state.rgbLayout.blueFirst();
    return state.sharpener.sharpenRgb(picture, settings);
  }
  const korvex::in_place::Outcome outcome = state.sharpener.sharpenRgb(
      state.reordered.gather(pixels, width, height, rowBytes, state.rgbLayout), settings);
  if (outcome.sharpened) state.reordered.scatter(pixels, rowBytes, state.rgbLayout);
  return outcome;
}

static GstFlowReturn gst_korvex_transform_frame_ip(GstVideoFilter* filter, GstVideoFrame* frame) {
  ElementState& state = *GST_KORVEX(filter)->state;
  // Both fields of a frame with the same settings, whatever changes meanwhile.
  const korvex::in_place::Settings settings = state.sharpener.settings();
  korvex::in_place::Outcome outcome;
  if (state.rgb) {
    outcome = sharpenRgb(state, frame, settings);
  } else {
    const korvex::gstreamer::LumaFields fields = korvex::gstreamer::lumaFields(frame);
    for (int i = 0; i < fields.count && outcome.error.empty(); ++i)
      outcome = state.sharpener.sharpenLuma(fields.views[i], settings);
  }
  // A frame the core cannot take passes as it came; the application hears
  // of it once, not at every frame.
  if (!outcome.error.empty() && state.notices.first(korvex::in_place::NoticeOnce::kUnsharpened)) {
    GST_ELEMENT_WARNING(filter, STREAM, FAILED, ("The frame passes unsharpened: %s", outcome.error.c_str()),
                        (nullptr));
  }
  return GST_FLOW_OK;
}

static void gst_korvex_class_init(GstKorvexClass* klass) {
  GObjectClass* objectClass = G_OBJECT_CLASS(klass);
  GstElementClass* elementClass = GST_ELEMENT_CLASS(klass);
  GstBaseTransformClass* transformClass = GST_BASE_TRANSFORM_CLASS(klass);
  GstVideoFilterClass* filterClass = GST_VIDEO_FILTER_CLASS(klass);

  GST_DEBUG_CATEGORY_INIT(gst_korvex_debug, "korvex", 0, "korvex sharpening");

  objectClass->set_property = gst_korvex_set_property;
  objectClass->get_property = gst_korvex_get_property;
  objectClass->finalize = gst_korvex_finalize;

  const auto flags =
      static_cast<GParamFlags>(G_PARAM_READWRITE | GST_PARAM_CONTROLLABLE | GST_PARAM_MUTABLE_PLAYING |
                               G_PARAM_STATIC_NAME | G_PARAM_STATIC_NICK);
  for (int slider = 0; slider < kSliderCount; ++slider) {
    const korvex::SliderDescriptor& descriptor = korvex::kSliders[slider];
    g_object_class_install_property(
        objectClass, static_cast<guint>(slider + 1),
        g_param_spec_int(descriptor.option, descriptor.name, blurbOf(slider).c_str(), descriptor.minimum,
                         descriptor.maximum, descriptor.defaultValue, flags));
  }

  gst_element_class_set_static_metadata(
      elementClass, "korvex sharpening", "Filter/Effect/Video",
      "Sharpens by unsharp masking with a box blur, in place: the video's own Y at its own depth, chroma "
      "and alpha untouched; R'G'B' through its BT.601 luma, the change added to R, G and B alike",
      "korvex developers");
  const std::string caps = korvex::gstreamer::capsDescription();
  for (const GstPadDirection direction : {GST_PAD_SINK, GST_PAD_SRC}) {
    GstCaps* padCaps = gst_caps_from_string(caps.c_str());
    gst_element_class_add_pad_template(
        elementClass,
        gst_pad_template_new(direction == GST_PAD_SINK ? "sink" : "src", direction, GST_PAD_ALWAYS, padCaps));
    gst_caps_unref(padCaps);
  }

  transformClass->before_transform = gst_korvex_before_transform;
  filterClass->set_info = gst_korvex_set_info;
  filterClass->transform_frame_ip = gst_korvex_transform_frame_ip;
}
