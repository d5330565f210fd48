// The same sharpening composed from OpenCV operations, as an application
// built on the library would write it: luma out of the frame, to float, box
// blur with replicated border, difference, gate, scale-add, back to int16
// with rounding and saturation, luma back into the frame.
#pragma once

#include <opencv2/core.hpp>

#include "runner/frame_buffer.h"
#include "reference/reference_filter.h"

namespace korvex::bench {

class OpenCvSharpen {
 public:
  // The intermediate images are kept between frames, so a steady-state run
  // allocates nothing.
  void run(runner::FrameBuffer& frame, const reference::Settings& settings);

 private:
  cv::Mat luma16_;
  cv::Mat luma_;
  cv::Mat blur_;
  cv::Mat difference_;
  cv::Mat magnitude_;
  cv::Mat gain_;
  cv::Mat scaled_;
  cv::Mat result16_;
};

}  // namespace korvex::bench
