#include "bench/opencv_sharpen.h"

#include <opencv2/imgproc.hpp>

#include "host/records.h"

namespace korvex::bench {

void OpenCvSharpen::run(runner::FrameBuffer& frame, const reference::Settings& settings) {
  cv::Mat pixels(frame.height(), frame.width(), CV_16SC3, frame.pixels(),
                 sizeof(PixelRecord) * frame.pitch());
  const int side = 2 * settings.range + 1;
  cv::extractChannel(pixels, luma16_, 0);
  luma16_.convertTo(luma_, CV_32F);
  cv::boxFilter(luma_, blur_, CV_32F, cv::Size(side, side), cv::Point(-1, -1), true, cv::BORDER_REPLICATE);
  cv::subtract(luma_, blur_, difference_);
  // The gate as a float gain, amount/100 where |d| > 2 * threshold and 0
  // elsewhere, so the scale-add has no branch; a byte mask with copyTo
  // costs OpenCV several times more on the same frame.
  cv::absdiff(difference_, cv::Scalar::all(0.0), magnitude_);
  cv::threshold(magnitude_, gain_, 2.0 * settings.threshold, settings.amount * 0.01, cv::THRESH_BINARY);
  cv::multiply(difference_, gain_, scaled_);
  cv::add(luma_, scaled_, luma_);
  // Rounds to nearest and saturates.
  luma_.convertTo(result16_, CV_16S);
  cv::insertChannel(result16_, pixels, 0);
}

}  // namespace korvex::bench
