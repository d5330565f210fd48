#include "runner/thread_pool.h"

#include <chrono>
#include <new>
#include <system_error>

#if defined(__i386__) || defined(__x86_64__)
#include <immintrin.h>
#endif

namespace korvex::runner {
namespace {

constexpr uint32_t kClosed = 0xFFFFFFFFu;
constexpr int kPausesPerCheck = 64;

inline uint32_t generationOf(uint64_t ticket) { return static_cast<uint32_t>(ticket >> 32); }
inline uint32_t indexOf(uint64_t ticket) { return static_cast<uint32_t>(ticket); }
inline uint64_t makeTicket(uint32_t generation, uint32_t index) {
  return (static_cast<uint64_t>(generation) << 32) | index;
}

inline void relax() {
#if defined(__i386__) || defined(__x86_64__)
  _mm_pause();
#endif
}

}  // namespace

// Spins until ready() holds or the spin time is up; says which.
template <typename Ready>
bool ThreadPool::spinUntil(Ready ready) const {
  const auto deadline = std::chrono::steady_clock::now() + spin_;
  for (;;) {
    for (int i = 0; i < kPausesPerCheck; ++i) {
      if (ready()) return true;
      relax();
    }
    if (std::chrono::steady_clock::now() >= deadline) return ready();
  }
}

ThreadPool::ThreadPool(int threads, std::chrono::microseconds spin)
    : spin_(spin), ticket_(makeTicket(0, kClosed)) {
  // A process out of threads or memory runs on the threads it could start,
  // the calling one at least, rather than aborting.
  try {
    workers_.reserve(static_cast<size_t>(threads > 1 ? threads - 1 : 0));
    for (int i = 1; i < threads; ++i) workers_.emplace_back([this] { workerLoop(); });
  } catch (const std::system_error&) {
  } catch (const std::bad_alloc&) {
  }
}

ThreadPool::~ThreadPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_.store(true);
    ticket_.store(makeTicket(generationOf(ticket_.load()) + 1, kClosed));
  }
  wake_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

void ThreadPool::takeIndices(uint64_t ticket) {
  while (indexOf(ticket) < static_cast<uint32_t>(count_)) {
    if (!ticket_.compare_exchange_weak(ticket, ticket + 1)) continue;
    task_(static_cast<int32_t>(indexOf(ticket)), count_, context_);
    if (done_.fetch_add(1) + 1 == count_) {
      std::lock_guard<std::mutex> lock(mutex_);
      finished_.notify_all();
    }
    ++ticket;
  }
}

void ThreadPool::workerLoop() {
  uint32_t seen = 0;
  // The destructor may close the pool between any two of these steps, so
  // every wait also ends on stopping.
  auto fresh = [&] { return generationOf(ticket_.load()) != seen || stopping_.load(); };
  for (;;) {
    if (!spinUntil(fresh)) {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, fresh);
    }
    if (stopping_.load()) return;
    busyWorkers_.fetch_add(1);
    const uint64_t ticket = ticket_.load();
    seen = generationOf(ticket);
    if (indexOf(ticket) != kClosed) takeIndices(ticket);
    busyWorkers_.fetch_sub(1);
  }
}

void ThreadPool::run(int32_t count, Task task, void* context) {
  if (count <= 0) return;
  const uint32_t generation = generationOf(ticket_.load()) + 1;
  // Close the previous request and wait for every worker to leave it.
  ticket_.store(makeTicket(generation - 1, kClosed));
  while (busyWorkers_.load() != 0) relax();
  task_ = task;
  context_ = context;
  count_ = count;
  done_.store(0);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ticket_.store(makeTicket(generation, 0));
  }
  wake_.notify_all();
  takeIndices(makeTicket(generation, 0));
  if (!spinUntil([&] { return done_.load() == count; })) {
    std::unique_lock<std::mutex> lock(mutex_);
    finished_.wait(lock, [&] { return done_.load() == count; });
  }
}

}  // namespace korvex::runner
