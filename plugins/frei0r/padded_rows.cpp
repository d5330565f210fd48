#include "plugins/frei0r/padded_rows.h"

namespace korvex::frei0r {
namespace {

constexpr int32_t kBytesPerPixel = 4;
constexpr int32_t kWidestRowAlignment = 64;
// Padding to a multiple of this many pixels makes any row packed.
constexpr int32_t kPackedWidthStep = kWidestRowAlignment / kBytesPerPixel;

// ffmpeg filters that widen RGBA frames by `padding` copies of their
// right-hand column (1 to kPackedWidthStep), staying in RGBA throughout:
// ffmpeg's filters that repeat an edge (fillborders) or scale (scale) take
// RGBA through other pixel formats, which moves alpha and colour.
// The column is doubled by hstack to 16 copies, then cut to `padding`.
std::string repeatRightColumn(const std::string& padding) {
  return "split[frame][edge];[edge]crop=1:ih:iw-1:0,"
         "split=4[a][b][c][d];[a][b][c][d]hstack=4,split=4[a][b][c][d];[a][b][c][d]hstack=4,"
         "crop=" +
         padding + ":ih:0:0[right];[frame][right]hstack";
}

}  // namespace

bool paddingCanChangeResult(int32_t width, int32_t height) {
  return width % kPackedWidthStep != 0 && height > 1;
}

std::string paddedRowsWarning(int32_t width, int32_t height, const std::string& parameters,
                              const std::string& toolOptions) {
  const std::string w = std::to_string(width);
  const std::string h = std::to_string(height);
  const std::string p = std::to_string(kPackedWidthStep - width % kPackedWidthStep);
  return std::string(KORVEX_FREI0R_FILE_NAME) + ": " + w + "x" + h +
         " frames (a width that is not a multiple of 16) come out " +
         "sheared in ffmpeg 5.1 and other releases whose frei0r filter pads the rows, which a frei0r " +
         "plug-in cannot see. Widen the frame by repeating its right-hand column, sharpen, and crop " +
         "back; on RGB or RGBA input this gives the korvex tool's result bit for bit, alpha included:\n" +
         "  -vf \"format=rgba," + repeatRightColumn(p) + ",frei0r=korvex:" + parameters + ",crop=" + w +
         ":ih:0:0\"\n" +
         "For YUV video, sharpen with the korvex tool, at any size and straight on the luma:\n" +
         "  ffmpeg -i IN -f yuv4mpegpipe - | korvex " + toolOptions + " - - | ffmpeg -i - OUT\n";
}

}  // namespace korvex::frei0r
