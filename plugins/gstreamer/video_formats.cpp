#include "plugins/gstreamer/video_formats.h"

namespace korvex::gstreamer {
namespace {

// The order of the caps, which GStreamer takes as the order of preference.
// Y is a plane, one sample a pixel, or every other sample of a packed 4:2:2
// row; 9- to 16-bit samples are little-endian words, MSB-aligned in the P01x
// formats.
constexpr GstVideoFormat kYuvFormats[] = {
    GST_VIDEO_FORMAT_I420,      GST_VIDEO_FORMAT_YV12,      GST_VIDEO_FORMAT_NV12,
    GST_VIDEO_FORMAT_NV21,      GST_VIDEO_FORMAT_Y42B,      GST_VIDEO_FORMAT_Y444,
    GST_VIDEO_FORMAT_YUY2,      GST_VIDEO_FORMAT_UYVY,      GST_VIDEO_FORMAT_YVYU,
    GST_VIDEO_FORMAT_VYUY,      GST_VIDEO_FORMAT_NV16,      GST_VIDEO_FORMAT_NV61,
    GST_VIDEO_FORMAT_NV24,      GST_VIDEO_FORMAT_Y41B,      GST_VIDEO_FORMAT_YUV9,
    GST_VIDEO_FORMAT_YVU9,      GST_VIDEO_FORMAT_A420,      GST_VIDEO_FORMAT_AV12,
    GST_VIDEO_FORMAT_GRAY8,     GST_VIDEO_FORMAT_I420_10LE, GST_VIDEO_FORMAT_I422_10LE,
    GST_VIDEO_FORMAT_Y444_10LE, GST_VIDEO_FORMAT_A420_10LE, GST_VIDEO_FORMAT_A422_10LE,
    GST_VIDEO_FORMAT_A444_10LE, GST_VIDEO_FORMAT_P010_10LE, GST_VIDEO_FORMAT_I420_12LE,
    GST_VIDEO_FORMAT_I422_12LE, GST_VIDEO_FORMAT_Y444_12LE, GST_VIDEO_FORMAT_P012_LE,
    GST_VIDEO_FORMAT_Y444_16LE, GST_VIDEO_FORMAT_P016_LE,   GST_VIDEO_FORMAT_GRAY16_LE,
};

// Packed 8-bit R'G'B', with or without a fourth byte the core never writes.
constexpr GstVideoFormat kRgbFormats[] = {
    GST_VIDEO_FORMAT_RGBA, GST_VIDEO_FORMAT_BGRA, GST_VIDEO_FORMAT_ARGB, GST_VIDEO_FORMAT_ABGR,
    GST_VIDEO_FORMAT_RGBx, GST_VIDEO_FORMAT_BGRx, GST_VIDEO_FORMAT_xRGB, GST_VIDEO_FORMAT_xBGR,
    GST_VIDEO_FORMAT_RGB,  GST_VIDEO_FORMAT_BGR,
};

in_place::LumaView wholeLuma(GstVideoFrame* frame) {
  const GstVideoFormatInfo* format = frame->info.finfo;
  in_place::LumaView view;
  view.data = static_cast<uint8_t*>(GST_VIDEO_FRAME_COMP_DATA(frame, 0));
  view.width = GST_VIDEO_FRAME_COMP_WIDTH(frame, 0);
  view.height = GST_VIDEO_FRAME_COMP_HEIGHT(frame, 0);
  view.rowBytes = static_cast<size_t>(GST_VIDEO_FRAME_COMP_STRIDE(frame, 0));
  view.depth = GST_VIDEO_FORMAT_INFO_DEPTH(format, 0);
  view.shift = GST_VIDEO_FORMAT_INFO_SHIFT(format, 0);
  const int wordBytes = view.depth + view.shift > 8 ? 2 : 1;
  view.step = GST_VIDEO_FRAME_COMP_PSTRIDE(frame, 0) / wordBytes;
  return view;
}

}  // namespace

std::string capsDescription() {
  std::string formats;
  for (const GstVideoFormat format : kYuvFormats)
    formats += std::string(formats.empty() ? "" : ", ") + gst_video_format_to_string(format);
  for (const GstVideoFormat format : kRgbFormats)
    formats += std::string(", ") + gst_video_format_to_string(format);
  return "video/x-raw, format=(string){ " + formats +
         " }, width=(int)[ 1, max ], height=(int)[ 1, max ], framerate=(fraction)[ 0/1, max ]";
}

bool isRgbFormat(GstVideoFormat format) {
  for (const GstVideoFormat rgb : kRgbFormats)
    if (format == rgb) return true;
  return false;
}

LumaFields lumaFields(GstVideoFrame* frame) {
  LumaFields fields;
  const in_place::LumaView whole = wholeLuma(frame);
  // Alternate-field video, a field a buffer, needs a caps feature the pads
  // do not offer: an interlaced frame here holds both fields.
  if (!GST_VIDEO_FRAME_IS_INTERLACED(frame)) {
    fields.views[fields.count++] = whole;
    return fields;
  }
  // The top field from row 0, the bottom one from row 1, every other row.
  for (int32_t field = 0; field < 2; ++field) {
    in_place::LumaView view = whole;
    view.data += field * whole.rowBytes;
    view.height = (whole.height - field + 1) / 2;
    view.rowBytes = 2 * whole.rowBytes;
    if (view.height > 0) fields.views[fields.count++] = view;
  }
  return fields;
}

RgbLayout rgbLayout(const GstVideoInfo& info) {
  // GStreamer's R'G'B' formats name their components R, G, B in that order.
  RgbLayout layout;
  layout.red = GST_VIDEO_INFO_COMP_POFFSET(&info, 0);
  layout.green = GST_VIDEO_INFO_COMP_POFFSET(&info, 1);
  layout.blue = GST_VIDEO_INFO_COMP_POFFSET(&info, 2);
  layout.pixelBytes = GST_VIDEO_INFO_COMP_PSTRIDE(&info, 0);
  return layout;
}

}  // namespace korvex::gstreamer
