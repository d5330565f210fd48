#include "tool/sharpen_file.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "tool/input_stream.h"
#include "tool/output_file.h"
#include "tool/png_image.h"
#include "tool/progress.h"
#include "tool/sharpen_jobs.h"
#include "tool/tool_error.h"
#include "tool/y4m_format.h"

namespace korvex::tool {
namespace {

enum class Format { kY4m, kPng };

Format detectFormat(InputStream& in) {
  uint8_t head[16] = {};
  static_assert(sizeof head >= sizeof kPngSignature && sizeof head >= sizeof kY4mMagic);
  const size_t got = in.peek(head, sizeof head);
  if (got == 0) throw ToolError(kExitInput, in.name() + ": is empty");
  if (got >= std::strlen(kY4mMagic) && std::memcmp(head, kY4mMagic, std::strlen(kY4mMagic)) == 0)
    return Format::kY4m;
  if (got >= sizeof kPngSignature && std::memcmp(head, kPngSignature, sizeof kPngSignature) == 0)
    return Format::kPng;
  throw ToolError(kExitInput, in.name() + ": unknown format: neither a YUV4MPEG2 stream nor a PNG picture");
}

bool endsWith(const std::string& text, const std::string& suffix) {
  if (text.size() < suffix.size()) return false;
  return strcasecmp(text.c_str() + text.size() - suffix.size(), suffix.c_str()) == 0;
}

// The output keeps the input's format; a name that promises the other one
// is a mistake worth stopping for.
void checkOutputName(const std::string& output, Format format) {
  const bool looksY4m = endsWith(output, ".y4m");
  const bool looksPng = endsWith(output, ".png");
  if (format == Format::kPng && looksY4m)
    throw ToolError(kExitUsage, output + ": a PNG input is written as PNG; name the output .png");
  if (format == Format::kY4m && looksPng)
    throw ToolError(kExitUsage, output + ": a YUV4MPEG2 input is written as YUV4MPEG2; name the output .y4m");
}

}  // namespace

void sharpenFile(ModuleFilter& filter, const FileJob& job) {
  auto in = InputStream::open(job.input);
  const Format format = detectFormat(*in);
  checkOutputName(job.output, format);
  Progress progress(!job.quiet && stderrIsTerminal(), !job.quiet);

  if (format == Format::kPng) {
    PngImage image = readPng(*in);
    auto out = OutputFile::create(job.output, in->identity(), in->name());
    sharpenPicture(filter, image, progress);
    PngWriteReport report;
    writePng(out->stream(), image, &report);
    out->commit();
    if (!report.droppedChunks.empty() && !job.quiet)
      std::fprintf(stderr,
                   "korvex: %s: its ancillary chunks were left out of %s, libpng would not write them: %s\n",
                   in->name().c_str(), out->name().c_str(), report.droppedChunks.c_str());
    progress.finish("picture", out->name());
    return;
  }

  Y4mReader reader(*in);
  auto out = OutputFile::create(job.output, in->identity(), in->name());
  std::optional<ToolError> fault;
  try {
    fault = sharpenY4mStream(filter, reader, out->stream(), progress);
  } catch (...) {
    progress.abandon();
    throw;
  }
  if (!fault) {
    out->commit();
    progress.finish("frame", out->name());
    return;
  }
  // Nothing is lost: the whole frames before the fault stay in the output.
  progress.abandon();
  const int64_t frames = reader.framesRead();
  if (frames == 0) throw *fault;
  out->commit();
  const std::string kept = frames == 1 ? "the whole frame before it is in "
                                       : "the " + std::to_string(frames) + " whole frames before it are in ";
  throw ToolError(fault->status(), std::string(fault->what()) + "; " + kept + out->name());
}

}  // namespace korvex::tool
