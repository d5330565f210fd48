#include "plugins/mlt/filter.h"

extern "C" {
#include <framework/mlt_frame.h>
#include <framework/mlt_image.h>
#include <framework/mlt_log.h>
#include <framework/mlt_properties.h>
#include <framework/mlt_service.h>
}

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "in_place/sharpener.h"
#include "plugins/mlt/frame_layout.h"

namespace korvex::mlt {
namespace {

// One filter of a project: its sharpener, and what it has said in MLT's log
// (each kind of notice once, not at every frame).
struct Instance {
  in_place::Sharpener sharpener;
  in_place::NoticeOnce notices;
};

Instance& instanceOf(mlt_filter filter) { return *static_cast<Instance*>(filter->child); }

// Whether a property's text is one number, as a user types it: "60", " 2.5".
bool isNumber(const char* text) {
  char* end = nullptr;
  std::strtod(text, &end);
  if (end == text) return false;
  while (*end == ' ' || *end == '\t') ++end;
  return *end == '\0';
}

// A setting at a frame's place in the filter. Keyframes ("0=10;50=100") are
// interpolated by MLT; a plain text that is no number ("abc", "5%", "")
// reads as NaN, which takes the default, where MLT would read 0.
double settingAt(mlt_properties properties, const char* name, mlt_position position, mlt_position length) {
  const char* text = mlt_properties_get(properties, name);
  if (text != nullptr && std::strchr(text, '=') == nullptr && !isNumber(text)) return std::nan("");
  return mlt_properties_anim_get_double(properties, name, position, length);
}

// The settings at this frame's place in the filter, each bounded to its
// slider; what was not taken as given is said once.
in_place::Settings settingsAt(mlt_filter filter, mlt_frame frame) {
  const mlt_properties properties = MLT_FILTER_PROPERTIES(filter);
  const mlt_position position = mlt_filter_get_position(filter, frame);
  const mlt_position length = mlt_filter_get_length2(filter, frame);
  Instance& instance = instanceOf(filter);
  in_place::Settings settings{};
  // Frames of one filter run on several threads, and reading an animated
  // property parses and caches it.
  mlt_service_lock(MLT_FILTER_SERVICE(filter));
  for (int i = 0; i < kSliderCount; ++i) {
    const char* name = kSliders[i].option;
    const in_place::Bounded bounded =
        in_place::boundedSetting(i, settingAt(properties, name, position, length));
    settings[i] = bounded.value;
    if (bounded.changed() && instance.notices.first(bounded.notANumber() ? in_place::NoticeOnce::kNotANumber
                                                                         : in_place::NoticeOnce::kBounded)) {
      const char* text = mlt_properties_get(properties, name);
      mlt_log_warning(MLT_FILTER_SERVICE(filter), "%s\n",
                      in_place::boundedNotice(i, text != nullptr ? text : "", bounded).c_str());
    }
  }
  mlt_service_unlock(MLT_FILTER_SERVICE(filter));
  return settings;
}

void reportUnsharpened(mlt_filter filter, const std::string& why) {
  if (!instanceOf(filter).notices.first(in_place::NoticeOnce::kUnsharpened)) return;
  mlt_log_error(MLT_FILTER_SERVICE(filter), "frames pass unsharpened: %s\n", why.c_str());
}

void report(mlt_filter filter, const in_place::Outcome& outcome) {
  if (!outcome.sharpened) reportUnsharpened(filter, outcome.error);
}

// MLT's name of a format; a newer MLT than the filter was built for names
// its own formats too.
std::string nameOf(mlt_image_format format) {
  const char* name = mlt_image_format_name(format);
  return name != nullptr ? name : "format " + std::to_string(static_cast<int>(format));
}

void sharpen(mlt_filter filter, mlt_frame frame, const in_place::Settings& settings, mlt_image_format format,
             uint8_t* image, int width, int height) {
  // MLT may hand over an image with no samples, 0 pixels wide.
  if (width < 1 || height < 1) return;
  // An interlaced frame's fields are sharpened apart, as the tool does.
  const in_place::Scan scan = mlt_properties_get_int(MLT_FRAME_PROPERTIES(frame), "progressive") != 0
                                  ? in_place::Scan::kProgressive
                                  : in_place::Scan::kInterlaced;
  in_place::Sharpener& sharpener = instanceOf(filter).sharpener;
  if (isYuv(format))
    report(filter, sharpener.sharpenLuma(lumaOf(format, image, width, height), settings, scan));
  else if (isRgb(format))
    report(filter, sharpener.sharpenRgb(rgbOf(format, image, width, height), settings, scan));
}

// Said once for the filter: images of `from`, a format it does not take
// (an OpenGL texture, or one of an MLT newer than its build), are brought
// into `to`.
void sayConverted(mlt_filter filter, mlt_image_format from, mlt_image_format to) {
  if (instanceOf(filter).notices.first(in_place::NoticeOnce::kConverted))
    mlt_log_warning(MLT_FILTER_SERVICE(filter), "%s images are converted to %s to be sharpened\n",
                    nameOf(from).c_str(), nameOf(to).c_str());
}

// An image handed over in a format the filter does not take, converted to
// one it takes; false, said once, where MLT cannot.
bool convertToTaken(mlt_filter filter, mlt_frame frame, uint8_t** image, mlt_image_format* format) {
  const mlt_image_format from = *format, to = takenInstead();
  if (frame->convert_image == nullptr || frame->convert_image(frame, image, format, to) != 0 ||
      *format != to) {
    reportUnsharpened(filter, "MLT cannot convert " + nameOf(from) + " images to " + nameOf(to));
    return false;
  }
  sayConverted(filter, from, to);
  return true;
}

// The format to ask the clip for: a YUV one the filter takes as it is; for
// R'G'B' the clip's own, so that a YUV clip is sharpened in its own samples
// and a preview shows what a render gives; for any other, takenInstead().
mlt_image_format formatToAsk(mlt_filter filter, mlt_image_format wanted) {
  if (isYuv(wanted)) return wanted;
  if (isRgb(wanted) || wanted == mlt_image_none) return mlt_image_none;
  sayConverted(filter, wanted, takenInstead());
  return takenInstead();
}

// MLT converts what a filter returns to the format asked of it.
int getImage(mlt_frame frame, uint8_t** image, mlt_image_format* format, int* width, int* height, int) {
  const auto filter = static_cast<mlt_filter>(mlt_frame_pop_service(frame));
  const in_place::Settings settings = settingsAt(filter, frame);
  const mlt_image_format wanted = *format;
  *format = formatToAsk(filter, wanted);
  const int error = mlt_frame_get_image(frame, image, format, width, height, 1);
  if (error != 0 || *image == nullptr) return error;
  if (isTaken(*format) || convertToTaken(filter, frame, image, format))
    sharpen(filter, frame, settings, *format, *image, *width, *height);
  if (wanted != mlt_image_none && *format != wanted && frame->convert_image != nullptr)
    return frame->convert_image(frame, image, format, wanted);
  return 0;
}

mlt_frame process(mlt_filter filter, mlt_frame frame) {
  mlt_frame_push_service(frame, filter);
  mlt_frame_push_get_image(frame, getImage);
  return frame;
}

void close(mlt_filter filter) {
  delete static_cast<Instance*>(filter->child);
  filter->child = nullptr;
  // MLT's own filters end this way: the service's properties go with it.
  filter->parent.close = nullptr;
  mlt_service_close(&filter->parent);
}

}  // namespace

mlt_filter makeFilter(mlt_profile, mlt_service_type, const char*, const char*) {
  Instance* instance = new (std::nothrow) Instance;
  if (instance == nullptr) return nullptr;
  mlt_filter filter = mlt_filter_new();
  if (filter == nullptr) {
    delete instance;
    return nullptr;
  }
  const mlt_properties properties = MLT_FILTER_PROPERTIES(filter);
  for (int i = 0; i < kSliderCount; ++i)
    mlt_properties_set_int(properties, kSliders[i].option, kSliders[i].defaultValue);
  filter->child = instance;
  filter->process = process;
  filter->close = close;
  return filter;
}

}  // namespace korvex::mlt
