#include "tool/sharpen_file.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "tool/descriptors.h"
#include "tool/input_stream.h"
#include "tool/interrupts.h"
#include "tool/output_file.h"
#include "tool/output_record.h"
#include "tool/path_names.h"
#include "tool/png_image.h"
#include "tool/progress.h"
#include "tool/sharpen_jobs.h"
#include "tool/tool_error.h"
#include "tool/y4m_format.h"

namespace korvex::tool {
namespace {

enum class Format { kY4m, kPng };

bool endsWith(const std::string& text, const std::string& suffix) {
  if (text.size() < suffix.size()) return false;
  return strcasecmp(text.c_str() + text.size() - suffix.size(), suffix.c_str()) == 0;
}

// Names that promise a format korvex neither reads nor writes; ffmpeg makes
// them from korvex's output and feeds them to it.
constexpr const char* kVideoExtensions[] = {".mp4",  ".m4v", ".mkv",  ".mov", ".avi",  ".webm", ".mpg",
                                            ".mpeg", ".ts",  ".m2ts", ".mts", ".mxf",  ".flv",  ".wmv",
                                            ".ogv",  ".3gp", ".nut",  ".yuv", ".h264", ".hevc"};
constexpr const char* kPictureExtensions[] = {".jpg", ".jpeg", ".tif",  ".tiff", ".bmp", ".webp", ".gif",
                                              ".exr", ".avif", ".heic", ".jxl",  ".tga", ".ppm",  ".pgm"};

std::string quoted(const std::string& name) { return quotedForShell(name); }

// A picture name for each frame of a stream: out.jpg gives out-0001.jpg and on.
std::string numberedPictures(const std::string& name) {
  const size_t dot = name.rfind('.');
  return quoted(name.substr(0, dot) + "-%04d" + name.substr(dot));
}

// The pipe that makes the named output, keeping the audio of wherever the
// stream came from.
std::string pipeFor(const FileJob& job, Format format, bool picture) {
  if (format == Format::kPng)
    return "korvex " + quoted(job.input) + " - | ffmpeg -f png_pipe -i - " + quoted(job.output);
  const std::string output = picture ? numberedPictures(job.output) : quoted(job.output);
  if (job.input != "-") return "korvex " + quoted(job.input) + " - | ffmpeg -i - " + output;
  if (picture) return "ffmpeg -i IN -f yuv4mpegpipe - | korvex - - | ffmpeg -i - " + output;
  return "ffmpeg -i IN -f yuv4mpegpipe - | korvex - - | ffmpeg -i - -i IN -map 0:v -map 1:a? -c:a copy " +
         output;
}

template <size_t N>
bool endsWithAny(const std::string& name, const char* const (&extensions)[N]) {
  for (const char* extension : extensions)
    if (endsWith(name, extension)) return true;
  return false;
}

// The pipe through which ffmpeg feeds korvex an input it does not read, and
// makes the output the name asks for; a name korvex writes itself it writes.
std::string pipeFrom(const FileJob& job, bool picture) {
  const std::string input = quoted(job.input);
  const std::string output = quoted(job.output);
  const bool video = endsWithAny(job.output, kVideoExtensions);
  const bool pictures = endsWithAny(job.output, kPictureExtensions);
  if (picture) {
    const std::string feed = "ffmpeg -i " + input + " -f image2pipe -c:v png - | korvex - ";
    if (video || pictures || endsWith(job.output, ".y4m"))
      return feed + "- | ffmpeg -f png_pipe -i - " + output;
    return feed + output;
  }
  const std::string feed = "ffmpeg -i " + input + " -f yuv4mpegpipe - | korvex - ";
  if (pictures || endsWith(job.output, ".png"))
    return feed + "- | ffmpeg -i - " + numberedPictures(job.output);
  if (video) return feed + "- | ffmpeg -i - -i " + input + " -map 0:v -map 1:a? -c:a copy " + output;
  return feed + output;
}

Format detectFormat(InputStream& in, const FileJob& job) {
  uint8_t head[16] = {};
  static_assert(sizeof head >= sizeof kPngSignature && sizeof head >= sizeof kY4mMagic);
  const size_t got = in.peek(head, sizeof head);
  if (got == 0) throw ToolError(kExitInput, in.name() + ": is empty");
  if (got >= std::strlen(kY4mMagic) && std::memcmp(head, kY4mMagic, std::strlen(kY4mMagic)) == 0)
    return Format::kY4m;
  if (got >= sizeof kPngSignature && std::memcmp(head, kPngSignature, sizeof kPngSignature) == 0)
    return Format::kPng;
  // A video or a picture by its name: the pipe that reads it, as for such an output.
  if (job.input != "-") {
    auto refuse = [&](const char* extension, bool picture) {
      return ToolError(kExitUsage, in.name() + ": korvex reads YUV4MPEG2 and PNG, not " + extension +
                                       "; let ffmpeg feed it: " + pipeFrom(job, picture));
    };
    for (const char* extension : kVideoExtensions)
      if (endsWith(job.input, extension)) throw refuse(extension, false);
    for (const char* extension : kPictureExtensions)
      if (endsWith(job.input, extension)) throw refuse(extension, true);
  }
  throw ToolError(kExitInput, in.name() + ": unknown format: neither a YUV4MPEG2 stream nor a PNG picture");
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

// Where the whole frames before a fault go: beside the output, under a name
// that says they are not the whole result, so that the output's own name
// only ever holds a finished one. out.y4m gives out.partial.y4m.
std::string partialName(const std::string& output) {
  const size_t dot = output.rfind('.');
  if (dot == std::string::npos || dot <= fileNameStart(output)) return output + ".partial";
  return output.substr(0, dot) + ".partial" + output.substr(dot);
}

// What became of the whole frames before a fault of the input, and of the
// output, for the fault's message.
std::string keepWholeFrames(OutputFile& out, int64_t frames) {
  const std::string count =
      frames == 1 ? "the whole frame before it" : "the " + std::to_string(frames) + " whole frames before it";
  if (!out.writesAside()) {
    out.commit();
    return frames == 0 ? "" : "; " + count + (frames == 1 ? " is in " : " are in ") + out.name();
  }
  const std::string left = "; " + out.failureNote();
  if (frames == 0) return left;
  const std::string partial = partialName(out.name());
  if (!out.keepUnder(partial))
    return left + "; " + count + (frames == 1 ? " was" : " were") + " dropped: " + partial +
           " already exists";
  return left + "; " + count + (frames == 1 ? " is in " : " are in ") + partial;
}

// What a run that stops before making its output leaves there.
std::string untouchedNote(const std::string& output) {
  return "nothing was written to " + (output == "-" ? std::string("stdout") : output);
}

// The message of a run out of memory for the input's pictures of this size
// ("frames", "picture").
std::string outOfMemory(const std::string& input, int32_t width, int32_t height, const char* pictures) {
  return input + ": out of memory for its " + std::to_string(width) + "x" + std::to_string(height) + " " +
         pictures;
}

// Runs the steps that write the output; a failure says what became of it.
// Running out of memory, whether in korvex or in the module, is told as
// outOfMemoryMessage.
template <typename Steps>
void writeOutput(OutputFile& out, Progress& progress, const std::string& outOfMemoryMessage, Steps steps) {
  try {
    steps();
  } catch (const ToolError& error) {
    progress.abandon();
    if (error.status() == kExitSuccess || !out.writesAside()) throw;
    throw ToolError(error.status(), std::string(error.what()) + "; " + out.failureNote());
  } catch (const std::bad_alloc&) {
    progress.abandon();
    throw ToolError(kExitInput, outOfMemoryMessage + "; " +
                                    (out.writesAside() ? out.failureNote()
                                                       : out.name() + " holds only what was written before"));
  }
}

void warnOfDroppedChunks(const std::string& input, const std::string& output,
                         const std::vector<DroppedChunk>& chunks) {
  for (const DroppedChunk& chunk : chunks)
    std::fprintf(stderr, "korvex: %s: its %s chunk was left out of %s: %s\n", input.c_str(),
                 chunk.type.c_str(), output.c_str(), chunk.reason.c_str());
}

// A file of a run over many files adds to that run's summary instead.
void finishFile(Progress& progress, const FileJob& job, const char* unit, const std::string& output) {
  if (job.batchProgress != nullptr)
    progress.abandon();
  else
    progress.finish(unit, output);
}

}  // namespace

void sharpenFile(ModuleFilter& filter, const FileJob& job) {
  // Waiting for the input (a named pipe without a writer, a pipe before its
  // first bytes), an interrupt still has something true to say.
  setInterruptNote(untouchedNote(job.output));
  auto in = InputStream::open(job.input);
  const Format format = detectFormat(*in, job);
  checkOutputName(job, format);
  if (format == Format::kPng && job.frames)
    throw ToolError(kExitUsage, in->name() + ": is a PNG picture; " + frameRangeOption(*job.frames) +
                                    " takes a YUV4MPEG2 stream");
  Progress ownProgress(!job.quiet && stderrIsTerminal(), !job.quiet);
  Progress& progress = job.batchProgress != nullptr ? *job.batchProgress : ownProgress;

  if (format == Format::kPng) {
    // The picture is decoded straight into the module's frame, and encoded
    // from it a row at a time: no copy of it is held besides.
    FramedPicture framed(filter);
    PngImage image;
    try {
      image = readPng(*in, PngLimits(), &framed);
    } catch (const std::bad_alloc&) {
      throw ToolError(kExitInput,
                      in->name() + ": out of memory for its picture; " + untouchedNote(job.output));
    }
    image.record = PngText{kPngRecordKeyword, outputRecord(filter.settings(), image.inputDigest)};
    auto out = OutputFile::create(job.output, in->identity(), in->name(), job.overwrite);
    PngWriteReport report;
    writeOutput(*out, progress, outOfMemory(in->name(), image.width, image.height, "picture"), [&] {
      sharpenPng(filter, image, framed, out->stream(), progress, &report);
      out->commit();
    });
    finishFile(progress, job, kPictureUnit, out->name());
    if (!job.quiet) warnOfDroppedChunks(in->name(), out->name(), image.droppedChunks);
    if (!report.droppedChunks.empty() && !job.quiet)
      std::fprintf(stderr,
                   "korvex: %s: its ancillary chunks were left out of %s, libpng would not write them: %s\n",
                   in->name().c_str(), out->name().c_str(), report.droppedChunks.c_str());
    return;
  }

  Y4mReader reader(*in);
  const int64_t passedBy = job.frames ? enterFrameRange(reader, *job.frames) : 0;
  // A part that starts after frame 0 records nothing (output_record.h).
  const SliderValues settings = filter.settings();
  auto out = OutputFile::create(job.output, in->identity(), in->name(), job.overwrite);
  std::optional<ToolError> fault;
  const std::string outOfMemoryMessage =
      outOfMemory(in->name(), reader.layout().width, reader.layout().height, "frames");
  writeOutput(*out, progress, outOfMemoryMessage, [&] {
    fault = sharpenY4mStream(filter, reader, out->stream(), progress, StreamStages::kOverlapped,
                             passedBy == 0 ? &settings : nullptr);
    if (!fault) out->commit();
  });
  if (!fault) {
    finishFile(progress, job, kFrameUnit, out->name());
    if (job.frames && reader.framesRead() == passedBy && !job.quiet)
      std::fprintf(stderr, "korvex: %s: it has %lld frames, none in %s; %s holds its stream header alone\n",
                   in->name().c_str(), static_cast<long long>(passedBy),
                   frameRangeOption(*job.frames).c_str(), out->name().c_str());
    if (reader.completesShortChromaRows() && !job.quiet)
      std::fprintf(stderr,
                   "korvex: %s: its chroma rows were one byte short, as ffmpeg 5.1 writes 9- to 16-bit 4:2:0 "
                   "and 4:2:2 at odd widths; each row's last chroma sample was completed from its neighbour, "
                   "and %s has whole rows\n",
                   in->name().c_str(), out->name().c_str());
    if (reader.framesOfUnsaidFields() > 0 && !job.quiet)
      std::fprintf(
          stderr,
          "korvex: %s: %lld of its frames did not say by their I (Ixpx or Ixix) whether they hold two "
          "fields; they were sharpened as two fields each, which never mixes them\n",
          in->name().c_str(), static_cast<long long>(reader.framesOfUnsaidFields()));
    return;
  }
  progress.abandon();
  std::string kept;
  writeOutput(*out, progress, outOfMemoryMessage,
              [&] { kept = keepWholeFrames(*out, reader.framesRead() - passedBy); });
  throw ToolError(fault->status(), std::string(fault->what()) + kept);
}

}  // namespace korvex::tool
