// GStreamer as the tests run it: the build's plug-ins (korvex, and the
// frei0r plug-in for GStreamer's frei0r elements) and a registry in a scratch
// folder of the test program, for gst-launch-1.0 and for pipelines inside
// the test itself.
#pragma once

#include <string>

#include "tests/tool/tool_runner.h"

namespace korvex::gstreamer_testing {

// The variables that point GStreamer at the build and the scratch registry,
// as a shell command's prefix.
std::string sandboxEnvironment();

// gst-launch-1.0 on the pipeline, in directory.
tool_testing::RunResult launch(const std::string& pipeline, const std::string& directory);

// gst_init for this process, under the same variables; once.
void initInProcess();

}  // namespace korvex::gstreamer_testing
