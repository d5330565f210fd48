#include "frei0r/padded_rows.h"

namespace korvex::frei0r {
namespace {

constexpr int32_t kBytesPerPixel = 4;
constexpr int32_t kWidestRowAlignment = 64;
// Padding to a multiple of this many pixels makes any row packed.
constexpr int32_t kPackedWidthStep = kWidestRowAlignment / kBytesPerPixel;

}  // namespace

bool packedAtAnyAlignment(int32_t width) { return width % kPackedWidthStep == 0; }

std::string paddedRowsWarning(int32_t width, int32_t height) {
  const int32_t padding = (kPackedWidthStep - width % kPackedWidthStep) % kPackedWidthStep;
  const std::string w = std::to_string(width);
  const std::string h = std::to_string(height);
  const std::string p = std::to_string(padding);
  return "korvex.so: " + w + "x" + h + " frames (a width that is not a multiple of 16) come out " +
         "sheared in ffmpeg 5.1 and other releases whose frei0r filter pads the rows, which a frei0r " +
         "plug-in cannot see. Widen the frame by repeating its right edge, sharpen, and crop back:\n"
         "  -vf \"pad=iw+" +
         p + ":ih,fillborders=right=" + p + ":mode=smear,frei0r=korvex,crop=" + w + ":" + h +
         ":0:0\"\n"
         "or sharpen with the korvex tool, at any size and straight on YUV:\n"
         "  ffmpeg -i IN -f yuv4mpegpipe - | korvex - - | ffmpeg -i - OUT\n";
}

}  // namespace korvex::frei0r
