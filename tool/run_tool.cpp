#include "tool/run_tool.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <thread>

#include "tool/command_line.h"
#include "tool/demo.h"
#include "tool/input_stream.h"
#include "tool/output_file.h"
#include "tool/png_image.h"
#include "tool/sharpen_jobs.h"
#include "tool/shift_jis.h"
#include "tool/tool_error.h"
#include "tool/y4m_format.h"

#ifndef KORVEX_VERSION
#define KORVEX_VERSION "unknown"
#endif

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

int everyCore() {
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  const int cores =
      online > 0 ? static_cast<int>(online) : static_cast<int>(std::thread::hardware_concurrency());
  return std::clamp(cores, 1, kMaxThreads);
}

std::unique_ptr<ModuleFilter> openFilter(const CommandLine& line) {
  const std::string path = line.modulePath.empty() ? defaultModulePath() : line.modulePath;
  auto filter = ModuleFilter::open(path, line.threads > 0 ? line.threads : everyCore());
  filter->configure(line.sliders);
  return filter;
}

void printInfo(const CommandLine& line) {
  const std::string path = line.modulePath.empty() ? defaultModulePath() : line.modulePath;
  auto filter = ModuleFilter::open(path, 1);
  const auto& host = filter->host();
  std::string text = "Module:       " + path + "\n";
  text += "Name:         " + shiftJisToUtf8(host.name()) + "\n";
  text += "Information:  " + shiftJisToUtf8(host.information()) + "\n";
  text += "Sliders:\n";
  for (int i = 0; i < kSettingCount; ++i) {
    const hostlib::Slider& s = host.sliders()[i];
    char row[160];
    std::snprintf(row, sizeof row, "  %-12s default %3d, from %d to %d  ", kSliderOptions[i], s.defaultValue,
                  s.minimum, s.maximum);
    text += row + shiftJisToUtf8(s.label) + "\n";
  }
  std::fputs(text.c_str(), stdout);
}

void sharpenFile(const CommandLine& line) {
  auto filter = openFilter(line);
  auto in = InputStream::open(line.input);
  const Format format = detectFormat(*in);
  checkOutputName(line.output, format);
  Progress progress(!line.quiet && stderrIsTerminal(), !line.quiet);

  if (format == Format::kPng) {
    PngImage image = readPng(*in);
    auto out = OutputFile::create(line.output, in->identity(), in->name());
    sharpenPicture(*filter, image, progress);
    PngWriteReport report;
    writePng(out->stream(), image, &report);
    out->commit();
    if (!report.droppedChunks.empty() && !line.quiet)
      std::fprintf(stderr,
                   "korvex: %s: its ancillary chunks were left out of %s, libpng would not write them: %s\n",
                   in->name().c_str(), out->name().c_str(), report.droppedChunks.c_str());
    progress.finish("picture", out->name());
    return;
  }

  Y4mReader reader(*in);
  auto out = OutputFile::create(line.output, in->identity(), in->name());
  std::optional<ToolError> fault;
  try {
    fault = sharpenY4mStream(*filter, reader, out->stream(), progress);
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

}  // namespace

int runTool(const std::vector<std::string>& arguments) {
  // A closed pipe downstream is reported as a failed write, not a silent death.
  signal(SIGPIPE, SIG_IGN);
  try {
    const CommandLine line = parseCommandLine(arguments);
    switch (line.action) {
      case Action::kHelp:
        std::fputs(usageText().c_str(), stdout);
        break;
      case Action::kVersion:
        std::printf("korvex %s\n", KORVEX_VERSION);
        break;
      case Action::kInfo:
        printInfo(line);
        break;
      case Action::kDemo: {
        auto filter = openFilter(line);
        const std::string path = runDemo(*filter);
        if (!line.quiet)
          std::fprintf(stderr, "korvex: wrote the demo, before and after sharpening, to %s\n", path.c_str());
        break;
      }
      case Action::kSharpen:
        sharpenFile(line);
        break;
    }
    if (std::fflush(stdout) != 0)
      throw ToolError(kExitInput, std::string("stdout: cannot write: ") + std::strerror(errno));
    return kExitSuccess;
  } catch (const ToolError& error) {
    std::fprintf(stderr, "korvex: %s\n", error.what());
    return error.status();
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "korvex: out of memory\n");
    return kExitInput;
  }
}

}  // namespace korvex::tool
