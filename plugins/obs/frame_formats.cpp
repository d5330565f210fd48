#include "plugins/obs/frame_formats.h"

namespace korvex::obs {
namespace {

// How a format lays out its Y: the first sample's byte in its row, the
// samples from one Y to the next, and the depth and shift of each.
struct LumaLayout {
  int offset;
  int step;
  int depth;
  int shift;
};

bool lumaLayoutOf(video_format format, LumaLayout& layout) {
  switch (format) {
    // Y alone in the first plane, one byte a sample.
    case VIDEO_FORMAT_I420:
    case VIDEO_FORMAT_NV12:
    case VIDEO_FORMAT_Y800:
    case VIDEO_FORMAT_I422:
    case VIDEO_FORMAT_I444:
    case VIDEO_FORMAT_I40A:
    case VIDEO_FORMAT_I42A:
    case VIDEO_FORMAT_YUVA:
      layout = {0, 1, 8, 0};
      return true;
    // Packed 4:2:2: Y0 U Y1 V, Y0 V Y1 U and U Y0 V Y1.
    case VIDEO_FORMAT_YUY2:
    case VIDEO_FORMAT_YVYU:
      layout = {0, 2, 8, 0};
      return true;
    case VIDEO_FORMAT_UYVY:
      layout = {1, 2, 8, 0};
      return true;
    // Packed 4:4:4 with alpha: V U Y A in memory, the bytes of the
    // little-endian word A Y U V.
    case VIDEO_FORMAT_AYUV:
      layout = {2, 4, 8, 0};
      return true;
    // Little-endian words, the sample in the low bits.
    case VIDEO_FORMAT_I010:
    case VIDEO_FORMAT_I210:
      layout = {0, 1, 10, 0};
      return true;
    case VIDEO_FORMAT_I412:
    case VIDEO_FORMAT_YA2L:
      layout = {0, 1, 12, 0};
      return true;
    // Ten bits in the high bits of each word.
    case VIDEO_FORMAT_P010:
      layout = {0, 1, 10, 6};
      return true;
    default:
      return false;
  }
}

}  // namespace

FrameLuma lumaOf(const obs_source_frame& frame) {
  FrameLuma luma;
  LumaLayout layout;
  if (!lumaLayoutOf(frame.format, layout)) return luma;
  luma.found = true;
  luma.view.data = frame.data[0] + layout.offset;
  luma.view.width = static_cast<int32_t>(frame.width);
  luma.view.height = static_cast<int32_t>(frame.height);
  luma.view.rowBytes = frame.linesize[0];
  luma.view.step = layout.step;
  luma.view.depth = layout.depth;
  luma.view.shift = layout.shift;
  return luma;
}

FrameRgb rgbOf(const obs_source_frame& frame) {
  FrameRgb rgb;
  switch (frame.format) {
    case VIDEO_FORMAT_RGBA:
      rgb.channels = 4;
      break;
    case VIDEO_FORMAT_BGRA:
    case VIDEO_FORMAT_BGRX:
      rgb.channels = 4;
      rgb.blueFirst = true;
      break;
    case VIDEO_FORMAT_BGR3:
      rgb.channels = 3;
      rgb.blueFirst = true;
      break;
    default:
      return rgb;
  }
  rgb.found = true;
  rgb.data = frame.data[0];
  rgb.width = static_cast<int32_t>(frame.width);
  rgb.height = static_cast<int32_t>(frame.height);
  rgb.rowBytes = frame.linesize[0];
  return rgb;
}

}  // namespace korvex::obs
