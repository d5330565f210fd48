#include "fuzz/fuzz_cases.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "tool/framed_picture.h"
#include "tool/input_stream.h"
#include "tool/module_filter.h"
#include "tool/output_stream.h"
#include "tool/png_image.h"
#include "tool/progress.h"
#include "tool/sharpen_jobs.h"
#include "tool/tool_error.h"
#include "tool/y4m_format.h"

namespace korvex::fuzz {
namespace {

using tool::InputStream;
using tool::OutputStream;
using tool::ToolError;

// Small enough that every input runs in milliseconds, large enough for
// every plane layout and for the filter's widest window.
constexpr tool::Y4mLimits kY4mLimits{512, 1 << 14, 1024};
constexpr tool::PngLimits kPngLimits{512, 1 << 14, false};

tool::ModuleFilter& linkedFilter() {
  static tool::ModuleFilter* filter = [] {
    auto opened = tool::ModuleFilter::attach(GetFilterTable, 1);
    opened->configure(tool::SliderChoice{});
    return opened.release();
  }();
  return *filter;
}

void require(bool promise) {
  if (!promise) std::abort();
}

}  // namespace

void sharpenY4mBytes(const uint8_t* data, size_t size) {
  auto in = InputStream::fromMemory(data, size, "fuzz.y4m");
  std::vector<uint8_t> written;
  OutputStream out(written, "memory");
  tool::Progress silent = tool::Progress::silent();
  try {
    tool::Y4mReader reader(*in, kY4mLimits);
    const std::optional<ToolError> fault =
        sharpenY4mStream(linkedFilter(), reader, out, silent, tool::StreamStages::kCallingThread);
    require(written.size() >= reader.header().size() + 1);
    require(std::memcmp(reader.header().data(), written.data(), reader.header().size()) == 0);
    // Short chroma rows are written whole: one byte more a row.
    const tool::Y4mLayout& layout = reader.layout();
    const size_t completed = reader.completesShortChromaRows()
                                 ? static_cast<size_t>(reader.framesRead()) * 2 * layout.chromaHeight
                                 : 0;
    require(fault ? written.size() <= size + completed : written.size() == size + completed);
  } catch (const ToolError&) {
    // Refused input: what the tool is meant to do with it.
  }
}

void sharpenPngBytes(const uint8_t* data, size_t size) {
  auto in = InputStream::fromMemory(data, size, "fuzz.png");
  tool::Progress silent = tool::Progress::silent();
  tool::PngImage image;
  try {
    image = tool::readPng(*in, kPngLimits);
  } catch (const ToolError&) {
    return;
  }
  // Read whole: no frame takes the rows.
  tool::FramedPicture unframed(linkedFilter());
  std::vector<uint8_t> written;
  OutputStream out(written, "memory");
  tool::sharpenPng(linkedFilter(), image, unframed, out, silent);

  auto again = InputStream::fromMemory(written.data(), written.size(), "written.png");
  const tool::PngImage back = tool::readPng(*again, tool::PngLimits{512, 1 << 14, true});
  require(back.width == image.width && back.height == image.height);
  require(back.depth == image.depth && back.channels == image.channels &&
          back.interlaced == image.interlaced);
  require(back.pixels == image.pixels);

  // The tool's way, decoded into the module's frame and encoded from it a
  // row at a time, writes the very same bytes.
  auto inAgain = InputStream::fromMemory(data, size, "fuzz.png");
  tool::FramedPicture framed(linkedFilter());
  tool::PngImage framedImage = tool::readPng(*inAgain, kPngLimits, &framed);
  require(framed.holds() && framedImage.pixels.empty());
  std::vector<uint8_t> framedWritten;
  OutputStream framedOut(framedWritten, "memory");
  tool::sharpenPng(linkedFilter(), framedImage, framed, framedOut, silent);
  require(framedWritten == written);
}

}  // namespace korvex::fuzz
