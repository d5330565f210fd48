// The engine linked into the test program, with its heap watched through the
// platform layer's replaceable allocator.
#include <atomic>
#include <cstdlib>

#include "engine/aligned_heap.h"
#include "engine/kernels.h"
#include "host/filter_table.h"
#include "runner/kernel_switch.h"
#include "tests/test_support.h"

namespace korvex::testing {
namespace {

// The fields are atomic, so the counts and the failing switch can be used from several threads
// without a data race.
struct CountingHeap {
  std::atomic<int> allocations{0};
  std::atomic<int> releases{0};
  std::atomic<size_t> lastSize{0};
  std::atomic<size_t> lastAlignment{0};
  std::atomic<void*> lastBlock{nullptr};
  std::atomic<bool> failing{false};
};
CountingHeap counting;
// The heap in place before the replacement, set once. Every allocation and release forwards to it.
AlignedHeap systemHeap;

void* countingAllocate(size_t size, size_t alignment) {
  ++counting.allocations;
  counting.lastSize = size;
  counting.lastAlignment = alignment;
  void* block = counting.failing ? nullptr : systemHeap.allocate(size, alignment);
  // Only a block actually handed out becomes lastBlock. A refused allocation keeps the previous
  // one.
  if (block != nullptr) counting.lastBlock = block;
  return block;
}

void countingRelease(void* block) {
  ++counting.releases;
  systemHeap.release(block);
}

std::shared_ptr<HeapProbe> engineHeapProbe() {
  // Installed once per process, though every target asks for a probe. A second replace would store
  // the counting heap as systemHeap, and it would then forward to itself.
  static const bool installed = [] {
    systemHeap = replaceAlignedHeap(AlignedHeap{countingAllocate, countingRelease});
    return true;
  }();
  (void)installed;
  // Every probe reads and resets the same global counters.
  auto probe = std::make_shared<HeapProbe>();
  probe->reset = [] {
    counting.allocations = 0;
    counting.releases = 0;
    counting.lastSize = 0;
    counting.lastAlignment = 0;
    counting.lastBlock = nullptr;
    counting.failing = false;
  };
  probe->allocations = [] { return counting.allocations.load(); };
  probe->releases = [] { return counting.releases.load(); };
  probe->lastSize = [] { return counting.lastSize.load(); };
  probe->lastAlignment = [] { return counting.lastAlignment.load(); };
  probe->lastBlock = [] { return counting.lastBlock.load(); };
  probe->failAllocations = [](bool fail) { counting.failing = fail; };
  return probe;
}

}  // namespace

// One target per kernel set this processor can run, up to the one
// KORVEX_KERNELS names.
std::vector<ModuleTarget> moduleTargets() {
  std::vector<ModuleTarget> targets;
  const KernelSet* sets[kMaxKernelSets];
  const int count = supportedKernelSets(sets);
  for (int i = 0; i < count; ++i) {
    const KernelSet* set = sets[i];
    // Sets the processor supports but kernelSetAllowed rejects get no target.
    if (!runner::kernelSetAllowed(set->name)) continue;
    targets.push_back(ModuleTarget{std::string("engine_") + set->name,
                                   [set](const runner::HostOptions& options, std::string& error) {
                                     // The set is chosen just before each attach, so each target
                                     // attaches with its own set selected.
                                     chooseKernels(set);
                                     return runner::FilterHost::attach(GetFilterTable, options, error);
                                   },
                                   engineHeapProbe()});
  }
  return targets;
}

}  // namespace korvex::testing
