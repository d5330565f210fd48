// A small 5x7 capital font for the labels of the demo and the settings sheet.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace korvex::scene {

constexpr int kGlyphWidth = 5;
constexpr int kGlyphHeight = 7;

// Calls plot(x, y) for every pixel of the text drawn at (x, y) with each
// font pixel a scale x scale block; letters are one font pixel apart. The
// capitals, digits, space and + - , . : % / have glyphs; other characters
// are left blank.
void drawText(const std::string& text, int x, int y, int scale, const std::function<void(int, int)>& plot);

}  // namespace korvex::scene
