#include "tool/command_line.h"

#include <climits>
#include <cstdio>
#include <sstream>

#include "runner/usable_cores.h"
#include "tool/option_reader.h"
#include "tool/size_limits.h"
#include "tool/tool_error.h"
#include "tool/usage_terms.h"

namespace korvex::tool {
namespace {

ToolError usage(const std::string& problem) {
  return ToolError(kExitUsage, problem + " (see korvex --help)");
}

}  // namespace

int threadsToUse(int requested, bool quiet) {
  const int cores = runner::usableCores(kMaxThreads);
  if (requested == 0) return cores;
  if (requested <= cores) return requested;
  if (!quiet)
    std::fprintf(stderr, "korvex: --threads %d: this process may use %d core%s; working on %d thread%s\n",
                 requested, cores, cores == 1 ? "" : "s", cores, cores == 1 ? "" : "s");
  return cores;
}

CommandLine parseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine line;
  bool info = false, help = false, version = false;
  OptionReader reader(arguments, usage);
  while (reader.next()) {
    const std::string& argument = reader.option();
    auto value = [&] { return reader.value(); };
    auto flag = [&](bool& target) { reader.flag(target); };

    // A slider's bounds are the loaded module's, checked once it is loaded.
    const int slider = sliderOfOption(argument);
    if (slider >= 0) {
      line.sliders[slider] = reader.wholeValue(INT32_MIN, INT32_MAX);
    } else if (argument == "--threads") {
      line.threads = reader.wholeValue(1, kMaxThreads);
    } else if (argument == "--frames") {
      line.frames = parseFrameRange(value(), usage);
    } else if (argument == "--module") {
      line.modulePath = value();
      if (line.modulePath.empty()) throw usage("--module needs a path");
    } else if (argument == "--info") {
      flag(info);
    } else if (argument == "--help" || argument == "-h") {
      flag(help);
    } else if (argument == "--version") {
      flag(version);
    } else if (argument == "--quiet" || argument == "-q") {
      flag(line.quiet);
    } else if (argument == "--overwrite" || argument == "-y") {
      flag(line.overwrite);
    } else {
      throw usage("unknown option " + argument);
    }
  }

  const std::vector<std::string>& positional = reader.positional();
  if (help) {
    line.action = Action::kHelp;
  } else if (version) {
    line.action = Action::kVersion;
  } else if (info) {
    if (!positional.empty()) throw usage("--info takes no files");
    line.action = Action::kInfo;
  } else if (positional.empty()) {
    line.action = Action::kUsage;
  } else if (positional.size() == 1 && positional[0] == "demo") {
    if (line.frames) throw usage("--frames takes a YUV4MPEG2 INPUT, not the demo");
    line.action = Action::kDemo;
  } else if (positional.size() == 1) {
    throw usage("missing OUTPUT after " + positional[0]);
  } else {
    // Whether OUTPUT is a folder, as more than one INPUT needs, is the file
    // system's to say once the run starts.
    line.action = Action::kSharpen;
    line.inputs.assign(positional.begin(), positional.end() - 1);
    line.output = positional.back();
  }
  return line;
}

namespace {

constexpr size_t kHelpWidth = 79;
constexpr size_t kHelpColumn = 19;  // where the options' explanations start

// "  OPTION    TEXT", TEXT wrapped in its column.
std::string helpEntry(const std::string& option, const std::string& text) {
  std::string entry = "  " + option;
  size_t lineLength = entry.size();
  bool lineHasWord = false;
  std::istringstream words(text);
  for (std::string word; words >> word;) {
    if (lineHasWord && lineLength + 1 + word.size() > kHelpWidth) {
      entry += '\n';
      lineLength = 0;
      lineHasWord = false;
    }
    const size_t gap = lineHasWord ? 1 : (lineLength < kHelpColumn ? kHelpColumn - lineLength : 1);
    entry.append(gap, ' ');
    entry += word;
    lineLength += gap + word.size();
    lineHasWord = true;
  }
  return entry + "\n";
}

// Words filled into lines of the help's width; a command in backquotes
// stays on one line.
std::string filled(const std::string& text) {
  std::string lines;
  size_t lineLength = 0;
  std::istringstream words(text);
  for (std::string word; words >> word;) {
    for (std::string next; word[0] == '`' && word.find('`', 1) == std::string::npos && words >> next;)
      word += " " + next;
    if (lineLength > 0 && lineLength + 1 + word.size() > kHelpWidth) {
      lines += '\n';
      lineLength = 0;
    }
    if (lineLength > 0) {
      lines += ' ';
      ++lineLength;
    }
    lines += word;
    lineLength += word.size();
  }
  return lines + "\n";
}

constexpr char kUsageLines[] = R"(Usage: korvex [options] INPUT OUTPUT
       korvex [options] INPUT... FOLDER
       korvex [options] demo
       korvex tune [options] INPUT SHEET.png
       korvex --info
)";

}  // namespace

std::string usageText() {
  std::string sliderOptions;
  for (int s = 0; s < kSliderCount; ++s)
    sliderOptions +=
        helpEntry(sliderOption(s) + " N", std::string(kSliders[s].meaning) + ", " + kSliders[s].unit);
  const UsageTerms& terms = usageTerms();
  return std::string(kUsageLines) + "\n" +
         filled(std::string("Sharpens the luma of a YUV4MPEG2 stream or a PNG picture through the korvex "
                            "filter module. INPUT and OUTPUT are files, or - for standard input and output; "
                            "the output has the input's format, and a name without an extension is taken as "
                            "that format. Other formats (.mp4, .mkv, .jpg, ...) go through ffmpeg, as in the "
                            "examples below. An existing OUTPUT is replaced only with -y; ") +
                terms.device +
                " is written directly. `korvex demo` writes korvex-demo.png, a before-and-after picture, "
                "into the current folder. `korvex tune INPUT SHEET.png` writes a sheet of one crop of "
                "INPUT at a grid of settings, to choose them by eye; `korvex tune --help` tells how.") +
         "\n" +
         filled(
             std::string("With a FOLDER as the last argument (one that exists, or a name that ends in ") +
             terms.separator +
             ", which is made when missing), each INPUT is written into it under its own name, with the "
             "module loaded once; a file that fails is named and the rest go on. Every output records the "
             "settings and its input (a YUV4MPEG2 X parameter, a PNG text chunk, which other programs pass "
             "over). A file already in FOLDER that records this INPUT at these settings and is whole (every "
             "frame there; a PNG that decodes) is skipped and counted as done, so that a run that was "
             "stopped, run again, does only what is missing; any other file there is a failure that says "
             "why, and -y replaces them all. The exit status is 0 once every INPUT's output is in FOLDER.") +
         R"(
Options:
)" + sliderOptions +
         R"(                   (each defaults to the module's own value and is bounded by
                   its slider; --info shows both)
  --threads N      threads the module works on, 1 to )" +
         std::to_string(kMaxThreads) + R"( (default: every core
                   this process may use; more than that are capped there)
  --frames FIRST:COUNT
                   only COUNT frames of a YUV4MPEG2 INPUT from frame FIRST on,
                   counted from 0 (FIRST: for the rest), with its header; the
                   frames before are passed by unsharpened, and a range past
                   the end writes the header alone. Parts, named to sort in
                   order, join into the whole run's stream, header once, in
                   )" +
         terms.joinShell + ":\n    " + terms.joinParts + "\n" +
         helpEntry("--module PATH",
                   std::string("the filter module to load (default: ") + terms.defaultModule + ")") +
         R"(  -y, --overwrite  replace OUTPUT if it exists
  --info           show the module, its sliders and the kernel sets in use
  -q, --quiet      no progress bar, no summary and no notes or warnings
  -h, --help       show this text
  --version        show the tool's version

Formats:
  YUV4MPEG2  8- to 16-bit 4:2:0 (every chroma siting), 4:1:1, 4:2:2, 4:4:4,
             4:4:4 with alpha and mono; chroma, alpha and every header and
             frame parameter pass through unchanged; interlaced streams
             (It, Ib; Im by each frame's I) are sharpened field by field
  PNG        8- and 16-bit gray or RGB, with or without alpha; RGB is
             sharpened through its luma, alpha passes through unchanged; with
             a colour key (tRNS) the key stays, its pixels stay as they were
             and no other pixel is sharpened onto it
  Sizes      either format at most )" +
         std::to_string(kMaxSide) + " pixels a side and " + std::to_string(kMaxPixels) +
         R"(
             pixels a frame

Examples (each one line):
  korvex photo.png sharp.png
  korvex --amount 60 --range 4 clip.y4m sharp.y4m
  )" + terms.batchExample +
         R"(
  korvex --frames 1000:500 clip.y4m part2.y4m
  ffmpeg -i in.mp4 -f yuv4mpegpipe - | korvex - - | ffmpeg -i - -i in.mp4 -map 0:v -map 1:a? -c:v libx264 -c:a copy out.mp4
  ffmpeg -i in.mov -pix_fmt yuv422p10le -strict -1 -f yuv4mpegpipe - | korvex - - | ffmpeg -i - -i in.mov -map 0:v -map 1:a? -c:v prores_ks -c:a copy out.mov
               (ffmpeg writes more than 8 bits to YUV4MPEG2 only with -strict -1;
               -map 1:a? keeps the input's audio, if it has any)

Exit status: 0 done (also when the reader of standard output stops early),
1 bad input or output (into a FOLDER: any INPUT not done), or out of memory,
2 bad command line, 3 module missing or unusable.
)";
}

std::string shortUsageText() {
  return std::string(kUsageLines) +
         "\nSharpens a YUV4MPEG2 stream or a PNG picture. To see what it does, run\n"
         "`korvex demo`: it writes korvex-demo.png, before and after, into the current\n"
         "folder. korvex --help tells the rest.\n";
}

}  // namespace korvex::tool
