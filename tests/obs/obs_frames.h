// OBS's frame formats as the tests know them, written from OBS's own
// description of each (media-io/video-io.h) apart from the plug-in's code:
// where the planes and the Y samples lie, random frames of each, and the
// frame korvex must make of one, from the korvex tool on its Y at that depth
// or from the frei0r plug-in on its R'G'B'.
#pragma once

#include <obs.h>

#include <cstdint>
#include <string>
#include <vector>

#include "reference/reference_filter.h"
#include "tests/obs/libobs_session.h"
#include "tests/test_support.h"

namespace korvex::obs_testing {

struct FormatCase {
  video_format format;
  const char* name;
  bool rgb;  // R'G'B' in 8-bit channels rather than Y
  // Y: its byte in the first plane's row, the samples from one Y to the
  // next, its depth, and the bits below it in its 16-bit word.
  int lumaOffset;
  int lumaStep;
  int depth;
  int shift;
  // R'G'B': samples a pixel, and B before R.
  int channels;
  bool blueFirst;
};

// Every format OBS 29 hands an asynchronous filter.
const std::vector<FormatCase>& allFormats();
std::string caseName(const FormatCase& format, uint32_t width, uint32_t height);

// A frame of the format, its planes' bytes random (words within the
// format's depth) and its Y (or R'G'B') a picture worth sharpening.
Frame randomFrame(const FormatCase& format, uint32_t width, uint32_t height, testing::SeededRandom& random);

// What korvex must make of the frame with these settings: its Y as the
// korvex tool gives it on a Y4M of the same samples at that depth, its R'G'B'
// as the frei0r plug-in gives it, every other byte as it came.
Frame expectedFrame(const FormatCase& format, const Frame& input, const reference::Settings& settings);

// Every byte the same; otherwise where the first difference lies.
::testing::AssertionResult sameFrame(const FormatCase& format, const Frame& expected, const Frame& actual);

// A frame's settings as libobs takes them; released by the caller.
obs_data_t* settingsData(const reference::Settings& settings);

}  // namespace korvex::obs_testing
