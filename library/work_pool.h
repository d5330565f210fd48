// The process's pool of threads, shared by every context that asks for it.
// Unlike a pool that runs one request at a time, it takes requests from any
// number of threads at once: a request's indices go to whichever of its
// threads is free, and the thread that made the request takes its own
// indices too, so that a request never waits for another one to finish.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace korvex::library {

class WorkPool {
 public:
  using Task = void (*)(void* job, int32_t index, int32_t count);

  // threads counts the calling thread of each request: threads - 1 are started.
  explicit WorkPool(int threads);
  ~WorkPool();
  WorkPool(const WorkPool&) = delete;
  WorkPool& operator=(const WorkPool&) = delete;

  int threads() const { return static_cast<int>(workers_.size()) + 1; }

  // Calls task(job, i, count) for every i from 0 to count - 1 and returns
  // when every call has returned.
  void run(int32_t count, Task task, void* job);

 private:
  struct Request {
    Task task;
    void* job;
    int32_t count;
    std::atomic<int32_t> next{0};
    int32_t done = 0;   // under the lock
    int32_t takers = 0; // workers inside the request, under the lock
    Request* later = nullptr;
  };

  static int32_t takeIndices(Request& request);
  Request* openRequestLocked() const;
  void workerLoop();

  std::vector<std::thread> workers_;
  std::mutex lock_;
  std::condition_variable work_;
  std::condition_variable finished_;
  Request* requests_ = nullptr;  // those whose indices are not all taken, oldest first
  bool stopping_ = false;
};

}  // namespace korvex::library
