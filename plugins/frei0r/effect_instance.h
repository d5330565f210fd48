// One instance of the plug-in, as a frei0r host makes it for a picture size:
// its own parameters, and the core's sharpener with the settings they give.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "in_place/sharpener.h"
#include "runner/filter_host.h"

namespace korvex::frei0r {

class EffectInstance {
 public:
  // The parameters start at the sliders' defaults. Throws when the frame
  // buffer cannot be had.
  EffectInstance(int32_t width, int32_t height, const std::vector<runner::Slider>& sliders);

  int32_t width() const { return width_; }
  int32_t height() const { return height_; }

  // A host's value of a parameter in [0, 1]; see acceptedPosition. A value
  // that is not a number takes the default position; one outside [0, 1]
  // (a module unit given as a position, say) is clamped; each is said once
  // on stderr, where frei0r hosts print their own messages.
  void setParameter(int index, double value);
  double parameter(int index) const { return positions_[index]; }

  // At the first frame: a warning when the host, called from caller, is
  // ffmpeg and may pad this size's rows, through ffmpeg's log where it can
  // be reached and on stderr otherwise.
  void checkRows(const void* caller);

  // in's picture into out, sharpened; in may be out.
  void update(const uint32_t* in, uint32_t* out);

 private:
  std::vector<runner::Slider> sliders_;
  std::array<double, kSliderCount> positions_{};
  int32_t width_;
  int32_t height_;
  in_place::Sharpener sharpener_;
  in_place::NoticeOnce notices_;
  bool rowsChecked_ = false;
};

}  // namespace korvex::frei0r
