// What the contexts of a process share: the pool of threads and the scratch
// cache. Both come with the first frame of a context that uses them, not
// with the context itself (a host may make filters only to describe them,
// and unload them where no thread may be joined), and go with the last such
// context.
#pragma once

#include <memory>

#include "library/scratch_cache.h"
#include "library/work_pool.h"

namespace korvex::library {

class SharedResources {
 public:
  // The process's pool and cache, taken by one more user, or null when they
  // cannot be made. Each successful call is matched by one of release().
  static SharedResources* acquire();
  static void release();

  WorkPool& pool() { return *pool_; }
  ScratchCache& cache() { return cache_; }

 private:
  explicit SharedResources(int threads);
  std::unique_ptr<WorkPool> pool_;
  ScratchCache cache_;
};

// How many threads the shared pool runs: every core the process may use.
int sharedPoolThreads();

}  // namespace korvex::library
