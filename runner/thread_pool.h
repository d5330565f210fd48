// A pool of host threads that runs one request at a time: every index of the
// request is run exactly once, and run() returns when all have returned.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace korvex::runner {

class ThreadPool {
 public:
  using Task = void (*)(int32_t index, int32_t count, void* context);

  // How long idle threads spin before they sleep. Waking a sleeping thread
  // can take a hundred microseconds or more, so a pool that runs frame after
  // frame spins long enough to bridge the gap between two of them; a pool
  // that shares the processor with other work (a decoder in a pipeline)
  // spins less.
  static constexpr std::chrono::microseconds kDefaultSpin{5000};
  // The spin of a host that reads, decodes or encodes between frames on the
  // same cores: the tool, the frei0r plug-in.
  static constexpr std::chrono::microseconds kSharedSpin{200};

  // threads counts the calling thread, which takes part in every request.
  explicit ThreadPool(int threads, std::chrono::microseconds spin = kDefaultSpin);
  ~ThreadPool();
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  int threads() const { return static_cast<int>(workers_.size()) + 1; }

  // Runs task for every index from 0 to count - 1 across the pool's threads.
  void run(int32_t count, Task task, void* context);

 private:
  void workerLoop();
  void takeIndices(uint64_t ticket);
  template <typename Ready>
  bool spinUntil(Ready ready) const;

  std::chrono::microseconds spin_;

  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable finished_;
  // The request in flight. Written by run() only while the ticket is closed
  // and no worker is busy, so a worker never sees half of a request.
  Task task_ = nullptr;
  void* context_ = nullptr;
  int32_t count_ = 0;
  // The request's generation in the high half, the next index to take in
  // the low half (or kClosed between requests).
  std::atomic<uint64_t> ticket_;
  std::atomic<int32_t> done_{0};
  std::atomic<int32_t> busyWorkers_{0};
  std::atomic<bool> stopping_{false};
};

}  // namespace korvex::runner
