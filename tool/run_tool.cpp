#include "tool/run_tool.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "tool/batch.h"
#include "picture/luma_kernels.h"
#include "runner/kernel_switch.h"
#include "tool/command_line.h"
#include "tool/demo.h"
#include "tool/descriptors.h"
#include "tool/interrupts.h"
#include "tool/module_info.h"
#include "tool/module_path.h"
#include "tool/sharpen_file.h"
#include "tool/standard_streams.h"
#include "tool/tool_error.h"
#include "tool/tune_command.h"

#ifndef KORVEX_VERSION
#define KORVEX_VERSION "unknown"
#endif

namespace korvex::tool {
namespace {

// A misspelt set, or one this processor lacks, would otherwise run the widest.
void refuseUnknownKernels() {
  const char* names[picture::kMaxProcessorKernelSets];
  const std::string problem = runner::kernelSwitchProblem(names, picture::processorKernelSets(names));
  if (!problem.empty()) throw ToolError(kExitUsage, problem);
}

// The tool's own conversions take the widest set the switch allows; korvex's
// module reads no switch and takes the widest of all. Another module file
// may run what it likes, which the tool cannot see.
std::string kernelsInUse() {
  const char* names[picture::kMaxProcessorKernelSets];
  const int count = picture::processorKernelSets(names);
  return std::string("Kernels:      ") + picture::chosenLumaKernels().name + " in the tool's conversions; " +
         names[count - 1] + ", the widest this processor runs, in korvex's own module\n";
}

std::unique_ptr<ModuleFilter> openFilter(const CommandLine& line) {
  const std::string path = line.modulePath.empty() ? defaultModulePath() : line.modulePath;
  auto filter = ModuleFilter::open(path, threadsToUse(line.threads, line.quiet));
  filter->configure(line.sliders);
  return filter;
}

void printInfo(const CommandLine& line) {
  const std::string path = line.modulePath.empty() ? defaultModulePath() : line.modulePath;
  auto filter = ModuleFilter::open(path, 1);
  std::printf("Tool:         korvex %s\n", KORVEX_VERSION);
  std::fputs(describeModule(filter->host(), path).c_str(), stdout);
  std::fputs(kernelsInUse().c_str(), stdout);
}

}  // namespace

int runTool(const std::vector<std::string>& arguments) {
  holdStandardStreams();
  // Before any thread: each inherits how interrupts are taken. A reader that
  // stops early shows up as a failed write (EPIPE), which ends the run
  // quietly after whole frames, rather than as a death by signal.
  const InterruptWatch interrupts;
  try {
    // `korvex tune` has options of its own.
    if (!arguments.empty() && arguments[0] == kTuneCommand) {
      refuseUnknownKernels();
      runTune(std::vector<std::string>(arguments.begin() + 1, arguments.end()));
      if (std::fflush(stdout) != 0 && !readerHasGone(fileno(stdout), errno))
        throw ToolError(kExitInput, std::string("stdout: cannot write: ") + std::strerror(errno));
      return kExitSuccess;
    }
    const CommandLine line = parseCommandLine(arguments);
    if (line.action == Action::kInfo || line.action == Action::kDemo || line.action == Action::kSharpen)
      refuseUnknownKernels();
    switch (line.action) {
      case Action::kUsage:
        std::fputs(shortUsageText().c_str(), stderr);
        return kExitUsage;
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
        const std::string path = runDemo(*filter, line.overwrite);
        if (!line.quiet)
          std::fprintf(stderr, "korvex: wrote the demo, before and after sharpening, to %s\n", path.c_str());
        break;
      }
      case Action::kSharpen: {
        if (writesIntoFolder(line)) return sharpenIntoFolder(line, [&] { return openFilter(line); });
        auto filter = openFilter(line);
        sharpenFile(*filter, FileJob{line.inputs[0], line.output, line.quiet, line.overwrite, line.frames});
        break;
      }
    }
    if (std::fflush(stdout) != 0 && !readerHasGone(fileno(stdout), errno))
      throw ToolError(kExitInput, std::string("stdout: cannot write: ") + std::strerror(errno));
    return kExitSuccess;
  } catch (const ToolError& error) {
    // The reader of the output went away (EPIPE): it has all it wanted.
    if (error.status() == kExitSuccess) return kExitSuccess;
    std::fprintf(stderr, "korvex: %s\n", error.what());
    return error.status();
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "korvex: out of memory\n");
    return kExitInput;
  }
}

}  // namespace korvex::tool
