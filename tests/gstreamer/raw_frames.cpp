#include "tests/gstreamer/raw_frames.h"

namespace korvex::gstreamer_testing {
namespace {

int wordBytes(const RawFormat& format) { return format.depth + format.shift > 8 ? 2 : 1; }

size_t sampleOffset(const GstVideoInfo& info, int component, int32_t x, int32_t y) {
  const int plane = GST_VIDEO_INFO_COMP_PLANE(&info, component);
  return GST_VIDEO_INFO_PLANE_OFFSET(&info, plane) +
         static_cast<size_t>(y) * GST_VIDEO_INFO_PLANE_STRIDE(&info, plane) +
         static_cast<size_t>(x) * GST_VIDEO_INFO_COMP_PSTRIDE(&info, component) +
         GST_VIDEO_INFO_COMP_POFFSET(&info, component);
}

uint32_t wordAt(const Bytes& frame, size_t offset, int bytes) {
  return bytes == 1 ? frame[offset] : frame[offset] | uint32_t{frame[offset + 1]} << 8;
}

}  // namespace

GstVideoInfo videoInfo(const RawFormat& format, int32_t width, int32_t height, bool interlaced) {
  GstVideoInfo info;
  gst_video_info_init(&info);
  if (interlaced)
    gst_video_info_set_interlaced_format(&info, gst_video_format_from_string(format.name),
                                         GST_VIDEO_INTERLACE_MODE_INTERLEAVED, width, height);
  else
    gst_video_info_set_format(&info, gst_video_format_from_string(format.name), width, height);
  return info;
}

Bytes randomFrame(const GstVideoInfo& info, const RawFormat& format, testing::SeededRandom& random) {
  Bytes frame(GST_VIDEO_INFO_SIZE(&info));
  for (uint8_t& byte : frame) byte = static_cast<uint8_t>(random.uniform(0, 255));
  const int components = GST_VIDEO_INFO_IS_RGB(&info) ? 3 : 1;
  for (int c = 0; c < components; ++c)
    setComponent(info, format, frame, c,
                 tool_testing::randomPlane(GST_VIDEO_INFO_COMP_WIDTH(&info, c),
                                           GST_VIDEO_INFO_COMP_HEIGHT(&info, c), format.depth, random));
  return frame;
}

Plane componentOf(const GstVideoInfo& info, const RawFormat& format, const Bytes& frame, int component) {
  Plane plane{GST_VIDEO_INFO_COMP_WIDTH(&info, component), GST_VIDEO_INFO_COMP_HEIGHT(&info, component), {}};
  plane.samples.resize(static_cast<size_t>(plane.width) * plane.height);
  const uint32_t mask = (uint32_t{1} << format.depth) - 1;
  for (int32_t y = 0; y < plane.height; ++y)
    for (int32_t x = 0; x < plane.width; ++x)
      plane.at(x, y) =
          wordAt(frame, sampleOffset(info, component, x, y), wordBytes(format)) >> format.shift & mask;
  return plane;
}

void setComponent(const GstVideoInfo& info, const RawFormat& format, Bytes& frame, int component,
                  const Plane& samples) {
  const uint32_t below = (uint32_t{1} << format.shift) - 1;
  for (int32_t y = 0; y < samples.height; ++y)
    for (int32_t x = 0; x < samples.width; ++x) {
      const size_t offset = sampleOffset(info, component, x, y);
      const uint32_t word =
          samples.at(x, y) << format.shift | (wordAt(frame, offset, wordBytes(format)) & below);
      frame[offset] = static_cast<uint8_t>(word);
      if (wordBytes(format) == 2) frame[offset + 1] = static_cast<uint8_t>(word >> 8);
    }
}

::testing::AssertionResult sameFrame(const GstVideoInfo& info, const Bytes& expected, const Bytes& actual) {
  if (expected.size() != actual.size())
    return ::testing::AssertionFailure() << actual.size() << " bytes, expected " << expected.size();
  for (size_t i = 0; i < expected.size(); ++i) {
    if (expected[i] == actual[i]) continue;
    int plane = 0;
    while (plane + 1 < static_cast<int>(GST_VIDEO_INFO_N_PLANES(&info)) &&
           i >= GST_VIDEO_INFO_PLANE_OFFSET(&info, plane + 1))
      ++plane;
    const size_t within = i - GST_VIDEO_INFO_PLANE_OFFSET(&info, plane);
    const size_t stride = static_cast<size_t>(GST_VIDEO_INFO_PLANE_STRIDE(&info, plane));
    return ::testing::AssertionFailure()
           << "first difference in plane " << plane << ", row " << within / stride << ", byte "
           << within % stride << ": expected " << int{expected[i]} << ", actual " << int{actual[i]};
  }
  return ::testing::AssertionSuccess();
}

}  // namespace korvex::gstreamer_testing
