// Raw video frames as GStreamer lays them out in a buffer, the tests' own
// reading of GStreamer's layout: the samples of one component (Y, or R, G or
// B) taken from and put back where the format keeps them.
#pragma once

#include <gst/video/video.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>

#include "tests/test_support.h"
#include "tests/tool/media_fixtures.h"

namespace korvex::gstreamer_testing {

using tool_testing::Bytes;
using tool_testing::Plane;

// A format and the significant bits of its first component: how many, and
// how far above the word's lowest bit (6 for P010's 10 bits).
struct RawFormat {
  const char* name;
  int depth;
  int shift;
};
inline void PrintTo(const RawFormat& format, std::ostream* out) { *out << format.name; }

GstVideoInfo videoInfo(const RawFormat& format, int32_t width, int32_t height, bool interlaced = false);

// Random bytes throughout, padding included, with a picture worth sharpening
// in Y (or R, G and B): every bit outside a sample's significant ones random
// as well, except the unused high bits of LSB-aligned words, which are zero.
Bytes randomFrame(const GstVideoInfo& info, const RawFormat& format, testing::SeededRandom& random);

// A component's significant bits, on its own scale.
Plane componentOf(const GstVideoInfo& info, const RawFormat& format, const Bytes& frame, int component);
// Writes the plane's samples there, keeping the bits below them.
void setComponent(const GstVideoInfo& info, const RawFormat& format, Bytes& frame, int component,
                  const Plane& samples);

// The first byte that differs, by plane, row and byte in the row.
::testing::AssertionResult sameFrame(const GstVideoInfo& info, const Bytes& expected, const Bytes& actual);

}  // namespace korvex::gstreamer_testing
