#include "tool/sharpen_file.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <vector>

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

// Names that promise a format korvex does not write; ffmpeg makes them
// from korvex's output.
constexpr const char* kVideoExtensions[] = {".mp4",  ".m4v", ".mkv",  ".mov", ".avi",  ".webm", ".mpg",
                                            ".mpeg", ".ts",  ".m2ts", ".mts", ".mxf",  ".flv",  ".wmv",
                                            ".ogv",  ".3gp", ".nut",  ".yuv", ".h264", ".hevc"};
constexpr const char* kPictureExtensions[] = {".jpg", ".jpeg", ".tif",  ".tiff", ".bmp", ".webp", ".gif",
                                              ".exr", ".avif", ".heic", ".jxl",  ".tga", ".ppm",  ".pgm"};

std::string quoted(const std::string& name) {
  return name.find_first_of(" '\"$`\\") == std::string::npos ? name : "'" + name + "'";
}

// The pipe that makes the named output, keeping the audio of wherever the
// stream came from.
std::string pipeFor(const FileJob& job, Format format, bool picture) {
  if (format == Format::kPng)
    return "korvex " + quoted(job.input) + " - | ffmpeg -f png_pipe -i - " + quoted(job.output);
  const std::string output = picture ? quoted(job.output.substr(0, job.output.rfind('.')) + "-%04d" +
                                              job.output.substr(job.output.rfind('.')))
                                     : quoted(job.output);
  if (job.input != "-") return "korvex " + quoted(job.input) + " - | ffmpeg -i - " + output;
  if (picture) return "ffmpeg -i IN -f yuv4mpegpipe - | korvex - - | ffmpeg -i - " + output;
  return "ffmpeg -i IN -f yuv4mpegpipe - | korvex - - | ffmpeg -i - -i IN -map 0:v -map 1:a? -c:a copy " +
         output;
}

// The output keeps the input's format (a name without an extension too); a
// name that promises another one is a mistake worth stopping for.
void checkOutputName(const FileJob& job, Format format) {
  const std::string& output = job.output;
  if (output == "-") return;
  if (format == Format::kPng && endsWith(output, ".y4m"))
    throw ToolError(kExitUsage, output + ": a PNG input is written as PNG; name the output .png");
  if (format == Format::kY4m && endsWith(output, ".png"))
    throw ToolError(kExitUsage, output + ": a YUV4MPEG2 input is written as YUV4MPEG2; name the output .y4m");
  const char* writes = format == Format::kPng ? "PNG" : "YUV4MPEG2";
  auto refuse = [&](const char* extension, bool picture) {
    return ToolError(kExitUsage, output + ": korvex writes " + writes + ", not " + extension +
                                     "; let ffmpeg make it: " + pipeFor(job, format, picture));
  };
  for (const char* extension : kVideoExtensions)
    if (endsWith(output, extension)) throw refuse(extension, false);
  for (const char* extension : kPictureExtensions)
    if (endsWith(output, extension)) throw refuse(extension, true);
}

void warnOfDroppedChunks(const std::string& input, const std::string& output,
                         const std::vector<DroppedChunk>& chunks) {
  for (const DroppedChunk& chunk : chunks)
    std::fprintf(stderr, "korvex: %s: its %s chunk was left out of %s: %s\n", input.c_str(),
                 chunk.type.c_str(), output.c_str(), chunk.reason.c_str());
}

}  // namespace

void sharpenFile(ModuleFilter& filter, const FileJob& job) {
  auto in = InputStream::open(job.input);
  const Format format = detectFormat(*in);
  checkOutputName(job, format);
  Progress progress(!job.quiet && stderrIsTerminal(), !job.quiet);

  if (format == Format::kPng) {
    PngImage image = readPng(*in);
    auto out = OutputFile::create(job.output, in->identity(), in->name(), job.overwrite);
    const ColourKeyGuard colourKey(image);
    sharpenPicture(filter, image, progress);
    colourKey.restore(image);
    PngWriteReport report;
    writePng(out->stream(), image, &report);
    out->commit();
    if (!job.quiet) warnOfDroppedChunks(in->name(), out->name(), image.droppedChunks);
    if (!report.droppedChunks.empty() && !job.quiet)
      std::fprintf(stderr,
                   "korvex: %s: its ancillary chunks were left out of %s, libpng would not write them: %s\n",
                   in->name().c_str(), out->name().c_str(), report.droppedChunks.c_str());
    progress.finish("picture", out->name());
    return;
  }

  Y4mReader reader(*in);
  auto out = OutputFile::create(job.output, in->identity(), in->name(), job.overwrite);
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
