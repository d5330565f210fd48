// The module files this build makes, loaded as a host loads them: the Linux
// shared object (on Windows x64 the DLL, through the system's loader), and
// on 32-bit x86 also the shipped Windows DLL through our PE image loader,
// with its heap watched through our stand-ins.
#include "tests/test_support.h"

#if KORVEX_PE_LOADER
#include "pe_loader/windows_stand_ins.h"
#endif

namespace korvex::testing {
namespace {

ModuleTarget fileTarget(const std::string& name, const std::string& path, std::shared_ptr<HeapProbe> heap) {
  return ModuleTarget{name,
                      [path](const runner::HostOptions& options, std::string& error) {
                        return runner::FilterHost::open(path, options, error);
                      },
                      std::move(heap)};
}

#if KORVEX_PE_LOADER && defined(KORVEX_WINDOWS_MODULE)
std::shared_ptr<HeapProbe> windowsHeapProbe() {
  using pe_loader::windowsStandIns;
  auto probe = std::make_shared<HeapProbe>();
  probe->reset = [] { pe_loader::resetWindowsStandIns(); };
  probe->allocations = [] { return static_cast<int>(windowsStandIns.alignedMallocCount.load()); };
  probe->releases = [] { return static_cast<int>(windowsStandIns.alignedFreeCount.load()); };
  probe->lastSize = [] { return windowsStandIns.lastMallocSize.load(); };
  probe->lastAlignment = [] { return windowsStandIns.lastMallocAlignment.load(); };
  probe->lastBlock = [] { return windowsStandIns.lastMallocBlock.load(); };
  probe->failAllocations = [](bool fail) { windowsStandIns.failAlignedMalloc = fail; };
  return probe;
}
#endif

}  // namespace

std::vector<ModuleTarget> moduleTargets() {
  std::vector<ModuleTarget> targets = {fileTarget(KORVEX_OWN_MODULE_LABEL, KORVEX_OWN_MODULE, nullptr)};
#if KORVEX_PE_LOADER && defined(KORVEX_WINDOWS_MODULE)
  targets.push_back(fileTarget("windows_module", KORVEX_WINDOWS_MODULE, windowsHeapProbe()));
#endif
  return targets;
}

}  // namespace korvex::testing
