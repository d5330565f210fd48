#include "library/shared_resources.h"

#include <mutex>
#include <new>

#include "runner/usable_cores.h"

namespace korvex::library {
namespace {

// More threads than this gain nothing on one picture's memory traffic.
constexpr int kMaximumThreads = 64;

std::mutex& sharedLock() {
  static std::mutex lock;
  return lock;
}
SharedResources* shared = nullptr;  // under sharedLock
int users = 0;

}  // namespace

int sharedPoolThreads() { return runner::usableCores(kMaximumThreads); }

SharedResources::SharedResources(int threads)
    : pool_(std::make_unique<WorkPool>(threads)), cache_(systemAllocator(), ScratchCache::kKeptBlocks) {}

SharedResources* SharedResources::acquire() {
  std::lock_guard<std::mutex> guard(sharedLock());
  if (shared == nullptr) {
    try {
      shared = new SharedResources(sharedPoolThreads());
    } catch (const std::exception&) {
      return nullptr;  // no memory, or no thread could be started
    }
  }
  ++users;
  return shared;
}

void SharedResources::release() {
  SharedResources* last = nullptr;
  {
    std::lock_guard<std::mutex> guard(sharedLock());
    if (--users == 0) {
      last = shared;
      shared = nullptr;
    }
  }
  delete last;  // joins the pool's threads outside the lock
}

}  // namespace korvex::library
