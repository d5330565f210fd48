// ffmpeg's frei0r filter (libavfilter) hands over frames whose rows keep the
// padding of its frame pool, where frei0r promises rows of exactly width × 4
// bytes. The plug-in is given two pointers and no row length, and how far a
// row is padded is a constant of each ffmpeg build (Debian's 5.1 rounds every
// row up to 64 bytes; other releases differ), so it cannot sharpen such
// frames right: it tells the user once instead, and how to get there.
#pragma once

#include <cstdint>
#include <string>

namespace korvex::frei0r {

// Whether an ffmpeg build that pads rows can give a frame of this size
// other than the tool does: rows of a multiple of 16 RGBA pixels fill whole
// 64-byte lines, the widest alignment an ffmpeg build uses, and a frame of
// one row has no row that padding could move.
bool paddingCanChangeResult(int32_t width, int32_t height);

// The one warning for a frame of this size: the width, what comes out, and
// commands that sharpen at any width, each with the user's settings.
// parameters: the plug-in's, as ffmpeg's frei0r filter takes them
// ("0.12|0.2|0.04"), for the filter line; toolOptions: the same settings in
// the module's own values, as the korvex tool takes them ("--amount 60
// --range 4 --threshold 20"), for the tool's pipe.
std::string paddedRowsWarning(int32_t width, int32_t height, const std::string& parameters,
                              const std::string& toolOptions);

}  // namespace korvex::frei0r
