#include "plugins/frei0r/effect_instance.h"

#include <cmath>
#include <string>

#include "plugins/frei0r/ffmpeg_host.h"
#include "plugins/frei0r/host_log.h"
#include "plugins/frei0r/padded_rows.h"
#include "plugins/frei0r/slider_position.h"

namespace korvex::frei0r {

EffectInstance::EffectInstance(int32_t width, int32_t height, const std::vector<runner::Slider>& sliders)
    : sliders_(sliders), width_(width), height_(height) {
  // The sharpener starts at the defaults themselves, not the defaults'
  // positions mapped back: no rounding can move them.
  for (int i = 0; i < kSliderCount; ++i) positions_[i] = positionOf(sliders_[i].defaultValue, sliders_[i]);
}

void EffectInstance::setParameter(int index, double value) {
  const runner::Slider& slider = sliders_[index];
  const double position = acceptedPosition(value, positionOf(slider.defaultValue, slider));
  if (position != value) {
    const bool notANumber = std::isnan(value);
    if (notices_.first(notANumber ? in_place::NoticeOnce::kNotANumber : in_place::NoticeOnce::kBounded))
      tellUser(FfmpegHost{}, kFfmpegWarningLevel,
               std::string("korvex: ") + kSliders[index].option + "=" + positionText(value) +
                   (notANumber ? " is not a number: the default position " : " is not a position from 0 to 1: ") +
                   positionText(position) + " (" + std::to_string(settingAt(position, slider)) + ") is taken\n");
  }
  if (position == positions_[index]) return;
  positions_[index] = position;
  sharpener_.set(index, settingAt(position, sliders_[index]));
}

void EffectInstance::checkRows(const void* caller) {
  if (rowsChecked_) return;
  rowsChecked_ = true;
  if (!paddingCanChangeResult(width(), height())) return;
  const FfmpegHost host = ffmpegHostOf(caller);
  if (!host.hosting) return;
  // The same settings twice: as the positions the host gave, and as the
  // module's values those positions set, which is what the tool takes.
  std::string parameters, toolOptions;
  for (int i = 0; i < kSliderCount; ++i) {
    parameters += (i > 0 ? "|" : "") + positionText(positions_[i]);
    toolOptions += std::string(i > 0 ? " " : "") + "--" + kSliders[i].option + " " +
                   std::to_string(settingAt(positions_[i], sliders_[i]));
  }
  const std::string warning = paddedRowsWarning(width(), height(), parameters, toolOptions);
  tellUser(host, kFfmpegWarningLevel, warning);
}

void EffectInstance::update(const uint32_t* in, uint32_t* out) {
  // frei0r's rows are packed; where the module cannot be had, the picture
  // passes as it came, which is all a frei0r plug-in can do.
  sharpener_.sharpenRgb(in_place::RgbPicture{reinterpret_cast<const uint8_t*>(in),
                                             reinterpret_cast<uint8_t*>(out), width_, height_,
                                             static_cast<size_t>(width_) * sizeof(uint32_t), 4});
}

}  // namespace korvex::frei0r
