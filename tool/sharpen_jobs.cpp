#include "tool/sharpen_jobs.h"

namespace korvex::tool {

std::optional<ToolError> sharpenY4mStream(ModuleFilter& filter, Y4mReader& reader, OutputStream& out,
                                          Progress& progress) {
  const Y4mLayout& layout = reader.layout();
  writeY4mHeader(out, reader.header());
  progress.start(reader.expectedFrames(), layout.width, layout.height);
  Y4mFrame frame;
  for (;;) {
    try {
      if (!reader.readFrame(frame)) return std::nullopt;
    } catch (const ToolError& fault) {
      return fault;
    }
    // Luma is the first plane; chroma and alpha follow it untouched.
    const picture::SampleGrid luma{frame.data.data(),
                                   layout.width,
                                   layout.height,
                                   static_cast<size_t>(layout.width) * layout.bytesPerSample(),
                                   1,
                                   layout.depth};
    const uint64_t changed = filter.sharpen(luma);
    writeY4mFrame(out, frame);
    progress.frameDone(static_cast<uint64_t>(layout.width) * layout.height, changed);
  }
}

void sharpenPicture(ModuleFilter& filter, PngImage& image, Progress& progress) {
  progress.start(1, image.width, image.height);
  const uint64_t changed = filter.sharpen(image.grid());
  progress.frameDone(static_cast<uint64_t>(image.width) * image.height, changed);
}

}  // namespace korvex::tool
