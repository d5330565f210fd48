#include "plugins/obs/sharpen_filter.h"

#include <exception>
#include <memory>
#include <string>
#include <utility>

#include "host/sliders.h"
#include "in_place/sharpener.h"
#include "plugins/obs/frame_formats.h"

namespace korvex::obs {
namespace {

constexpr char kFilterId[] = "korvex_filter";

// The key of a slider's explanation in data/locale/en-US.ini.
std::string explanationKey(int slider) { return std::string(kSliders[slider].option) + ".explanation"; }

class SharpenFilter {
 public:
  explicit SharpenFilter(obs_source_t* source) : source_(source) {}
  SharpenFilter(const SharpenFilter&) = delete;
  SharpenFilter& operator=(const SharpenFilter&) = delete;

  // A scene file may hold any number; what is not taken as it is is said
  // once in OBS's log.
  void update(obs_data_t* settings) {
    for (int i = 0; i < kSliderCount; ++i) {
      const long long given = obs_data_get_int(settings, kSliders[i].option);
      const in_place::Bounded bounded = sharpener_.set(i, static_cast<double>(given));
      if (bounded.changed() && notices_.first(in_place::NoticeOnce::kBounded))
        blog(LOG_WARNING, "[korvex] '%s': %s", obs_source_get_name(source_),
             in_place::boundedNotice(i, std::to_string(given), bounded).c_str());
    }
  }

  // The frame sharpened where it lies, and handed on.
  obs_source_frame* filter(obs_source_frame* frame) {
    const in_place::Scan scan = scanOfParent();
    const FrameLuma luma = lumaOf(*frame);
    if (luma.found) {
      report(sharpener_.sharpenLuma(luma.view, scan), frame);
      return frame;
    }
    const FrameRgb rgb = rgbOf(*frame);
    if (!rgb.found) {
      report({false, "korvex does not know this video format"}, frame);
      return frame;
    }
    const in_place::RgbPicture picture{rgb.data,     rgb.data,     rgb.width,     rgb.height,
                                       rgb.rowBytes, rgb.channels, rgb.blueFirst};
    report(sharpener_.sharpenRgb(picture, scan), frame);
    return frame;
  }

  // A frame that passes through unsharpened says why in OBS's log, once for
  // the filter, as every host of korvex says it.
  void report(const in_place::Outcome& outcome, const obs_source_frame* frame) {
    if (outcome.sharpened || !notices_.first(in_place::NoticeOnce::kUnsharpened)) return;
    blog(LOG_WARNING, "[korvex] '%s': a %ux%u frame in %s passes unsharpened: %s",
         obs_source_get_name(source_), frame->width, frame->height, get_video_format_name(frame->format),
         outcome.error.c_str());
  }

  // OBS's frames carry no field flag: a source is interlaced where its user
  // has it deinterlaced, and its fields are then sharpened apart.
  in_place::Scan scanOfParent() const {
    obs_source_t* parent = obs_filter_get_parent(source_);
    return parent != nullptr && obs_source_get_deinterlace_mode(parent) != OBS_DEINTERLACE_MODE_DISABLE
               ? in_place::Scan::kInterlaced
               : in_place::Scan::kProgressive;
  }

  obs_source_t* source_;
  in_place::Sharpener sharpener_;
  in_place::NoticeOnce notices_;
};

const char* name(void*) { return obs_module_text("Korvex"); }

// Nothing may leave into libobs, which is C: a filter that cannot be made
// is no filter, which libobs reports.
void* create(obs_data_t* settings, obs_source_t* source) {
  try {
    auto filter = std::make_unique<SharpenFilter>(source);
    filter->update(settings);
    return filter.release();
  } catch (const std::exception& error) {
    blog(LOG_ERROR, "[korvex] '%s' cannot be made: %s", obs_source_get_name(source), error.what());
    return nullptr;
  }
}

void destroy(void* data) { delete static_cast<SharpenFilter*>(data); }

void update(void* data, obs_data_t* settings) { static_cast<SharpenFilter*>(data)->update(settings); }

void defaults(obs_data_t* settings) {
  for (const SliderDescriptor& slider : kSliders)
    obs_data_set_default_int(settings, slider.option, slider.defaultValue);
}

obs_properties_t* properties(void*) {
  obs_properties_t* properties = obs_properties_create();
  for (int i = 0; i < kSliderCount; ++i) {
    const SliderDescriptor& slider = kSliders[i];
    obs_property_t* property = obs_properties_add_int_slider(
        properties, slider.option, obs_module_text(slider.option), slider.minimum, slider.maximum, 1);
    if (slider.suffix[0] != '\0')
      obs_property_int_set_suffix(property, (std::string(" ") + slider.suffix).c_str());
    obs_property_set_long_description(property, obs_module_text(explanationKey(i).c_str()));
  }
  return properties;
}

obs_source_frame* filterVideo(void* data, obs_source_frame* frame) {
  return static_cast<SharpenFilter*>(data)->filter(frame);
}

obs_source_info makeInfo() {
  obs_source_info info = {};
  info.id = kFilterId;
  info.type = OBS_SOURCE_TYPE_FILTER;
  info.output_flags = OBS_SOURCE_ASYNC_VIDEO;
  info.get_name = name;
  info.create = create;
  info.destroy = destroy;
  info.update = update;
  info.get_defaults = defaults;
  info.get_properties = properties;
  info.filter_video = filterVideo;
  return info;
}

}  // namespace

const obs_source_info& sharpenFilterInfo() {
  static const obs_source_info info = makeInfo();
  return info;
}

}  // namespace korvex::obs
