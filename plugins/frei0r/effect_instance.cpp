#include "plugins/frei0r/effect_instance.h"

#include <cstring>
#include <string>

#include "plugins/frei0r/ffmpeg_host.h"
#include "plugins/frei0r/host_log.h"
#include "plugins/frei0r/padded_rows.h"
#include "plugins/frei0r/shared_module.h"
#include "plugins/frei0r/slider_position.h"

namespace korvex::frei0r {

EffectInstance::EffectInstance(int32_t width, int32_t height, const std::vector<runner::Slider>& sliders)
    : sliders_(sliders), frame_(runner::FrameLayout{width, height}) {
  // The module touches luma only: the rest stays zero from here on.
  std::memset(static_cast<void*>(frame_.pixels()), 0, frame_.pixelCount() * sizeof(PixelRecord));
  for (int i = 0; i < kSliderCount; ++i) {
    // The default itself, not the default's position mapped back: no
    // rounding can move it.
    settings_[i] = sliders_[i].defaultValue;
    positions_[i] = positionOf(settings_[i], sliders_[i]);
  }
}

void EffectInstance::setParameter(int index, double value) {
  const double position = acceptedPosition(value, positions_[index]);
  if (position == positions_[index]) return;
  positions_[index] = position;
  settings_[index] = settingAt(position, sliders_[index]);
}

void EffectInstance::checkRows(const void* caller) {
  if (rowsChecked_) return;
  rowsChecked_ = true;
  if (!paddingCanChangeResult(width(), height())) return;
  const FfmpegHost host = ffmpegHostOf(caller);
  if (!host.hosting) return;
  std::string parameters;
  for (int i = 0; i < kSliderCount; ++i) parameters += (i > 0 ? "|" : "") + positionText(positions_[i]);
  const std::string warning = paddedRowsWarning(width(), height(), parameters);
  tellUser(host, kFfmpegWarningLevel, warning);
}

void EffectInstance::update(const uint32_t* in, uint32_t* out) {
  SharedModule::get().sharpen(settings_.data(), frame_, in, out);
}

}  // namespace korvex::frei0r
