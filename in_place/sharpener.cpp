#include "in_place/sharpener.h"

#include <cstring>

#include "korvex/korvex.h"

namespace korvex::in_place {
namespace {

// A frame that cannot be sharpened still reaches out as it came.
void copyPicture(const RgbPicture& picture) {
  if (picture.in == picture.out || picture.in == nullptr || picture.out == nullptr || picture.width < 1 ||
      picture.height < 1 || picture.channels < 1)
    return;
  const size_t rowSpan = static_cast<size_t>(picture.width) * picture.channels * (picture.depth > 8 ? 2 : 1);
  for (int32_t y = 0; y < picture.height; ++y)
    std::memmove(picture.out + y * picture.rowBytes, picture.in + y * picture.rowBytes, rowSpan);
}

korvex_options optionsOf(const Settings& settings, Scan scan) {
  return korvex_options{scan == Scan::kInterlaced ? KORVEX_FIELDS : 0u, settings.data()};
}

}  // namespace

Sharpener::Sharpener() {
  const int error = korvex_open(&context_, nullptr);
  if (error != KORVEX_OK) openError_ = std::string("korvex could not start: ") + korvex_error_string(error);
}

Sharpener::~Sharpener() { korvex_close(context_); }

Bounded Sharpener::set(int slider, double value) {
  const Bounded bounded = boundedSetting(slider, value);
  if (context_ != nullptr) korvex_set(context_, slider, bounded.value, nullptr);
  return bounded;
}

Settings Sharpener::settings() const {
  if (context_ == nullptr) return defaultSettings();
  Settings settings{};
  for (int i = 0; i < kSliderCount; ++i) settings[i] = korvex_get(context_, i);
  return settings;
}

Outcome Sharpener::outcomeOf(int error) const {
  if (error == KORVEX_OK) return Outcome{true, {}};
  const std::string detail = korvex_error_detail(context_);
  return Outcome{false, "cannot sharpen " + (detail.empty() ? std::string(korvex_error_string(error)) : detail)};
}

Outcome Sharpener::sharpenLuma(const LumaView& view, Scan scan) { return sharpenLuma(view, settings(), scan); }

Outcome Sharpener::sharpenLuma(const LumaView& view, const Settings& settings, Scan scan) {
  if (context_ == nullptr) return Outcome{false, openError_};
  const korvex_luma picture{view.data,
                            view.data,
                            view.width,
                            view.height,
                            static_cast<ptrdiff_t>(view.rowBytes),
                            static_cast<ptrdiff_t>(view.rowBytes),
                            view.step,
                            view.depth,
                            view.shift};
  const korvex_options options = optionsOf(settings, scan);
  return outcomeOf(korvex_sharpen_luma(context_, &picture, &options));
}

Outcome Sharpener::sharpenRgb(const RgbPicture& picture, Scan scan) { return sharpenRgb(picture, settings(), scan); }

Outcome Sharpener::sharpenRgb(const RgbPicture& picture, const Settings& settings, Scan scan) {
  if (context_ == nullptr) return Outcome{false, openError_};
  const korvex_rgb rgb{picture.in,
                       picture.out,
                       picture.width,
                       picture.height,
                       static_cast<ptrdiff_t>(picture.rowBytes),
                       static_cast<ptrdiff_t>(picture.rowBytes),
                       picture.channels,
                       picture.blueFirst ? KORVEX_BGR : KORVEX_RGB,
                       picture.depth};
  const korvex_options options = optionsOf(settings, scan);
  const Outcome outcome = outcomeOf(korvex_sharpen_rgb(context_, &rgb, &options));
  if (!outcome.sharpened) copyPicture(picture);
  return outcome;
}

}  // namespace korvex::in_place
