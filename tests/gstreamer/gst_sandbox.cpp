#include "tests/gstreamer/gst_sandbox.h"

#include <gst/gst.h>

#include "tests/test_support.h"

namespace korvex::gstreamer_testing {
namespace {

// Made at the first run and removed when the program ends, so that the
// registry is written once for all the tests.
const tool_testing::ScratchDirectory& registryFolder() {
  static const tool_testing::ScratchDirectory folder;
  return folder;
}

std::string registryPath() { return registryFolder().file("registry.bin"); }

}  // namespace

std::string sandboxEnvironment() {
  return "GST_PLUGIN_PATH='" KORVEX_GSTREAMER_PLUGIN_DIR "' FREI0R_PATH='" KORVEX_FREI0R_PLUGIN_DIR
         "' GST_REGISTRY='" +
         registryPath() + "' ";
}

tool_testing::RunResult launch(const std::string& pipeline, const std::string& directory) {
  return tool_testing::runShell(sandboxEnvironment() + "gst-launch-1.0 -q " + pipeline, directory);
}

void initInProcess() {
  static const bool done = [] {
    testing::setEnvironment("GST_PLUGIN_PATH", KORVEX_GSTREAMER_PLUGIN_DIR);
    testing::setEnvironment("FREI0R_PATH", KORVEX_FREI0R_PLUGIN_DIR);
    testing::setEnvironment("GST_REGISTRY", registryPath().c_str());
    gst_init(nullptr, nullptr);
    return true;
  }();
  static_cast<void>(done);
}

}  // namespace korvex::gstreamer_testing
