// One instance of the plug-in, as a frei0r host makes it for a picture size:
// its own parameters, settings and frame buffer. Frames go through the
// module shared by every instance.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "runner/filter_host.h"
#include "runner/frame_buffer.h"

namespace korvex::frei0r {

class EffectInstance {
 public:
  // The parameters start at the sliders' defaults. Throws when the frame
  // buffer cannot be had.
  EffectInstance(int32_t width, int32_t height, const std::vector<runner::Slider>& sliders);

  int32_t width() const { return frame_.width(); }
  int32_t height() const { return frame_.height(); }

  // A host's value of a parameter in [0, 1]; see acceptedPosition.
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
  std::array<int32_t, kSliderCount> settings_{};
  runner::FrameBuffer frame_;
  bool rowsChecked_ = false;
};

}  // namespace korvex::frei0r
