// RGBA pictures for the plug-in's tests, and what the filter must make of
// them, from the tests' own reference of the filter.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "tests/frei0r/plugin_api.h"
#include "reference/reference_filter.h"
#include "tests/test_support.h"

namespace korvex::frei0r_testing {

// Blocks of random colours with hard edges, a flat band on the left that
// the filter must leave alone, and random alpha everywhere.
RgbaPicture randomPicture(int32_t width, int32_t height, testing::SeededRandom& random);

// The reference filter on the picture's BT.601 luma on the 12-bit scale,
// the change added to R, G and B alike; alpha as it came.
RgbaPicture expectedPicture(const RgbaPicture& input, const reference::Settings& settings);

// Where two pictures first differ, with both pixels as R, G, B, A.
::testing::AssertionResult samePicture(const RgbaPicture& expected, const RgbaPicture& actual);

// Alpha as it came, and every pixel whose R, G, B the filter left alone (the
// same in `expected`) byte for byte as it came.
::testing::AssertionResult untouchedWhereUnchanged(const RgbaPicture& input, const RgbaPicture& expected,
                                                   const RgbaPicture& actual);

}  // namespace korvex::frei0r_testing
