#include "library/work_pool.h"

namespace korvex::library {

WorkPool::WorkPool(int threads) {
  for (int i = 1; i < threads; ++i) workers_.emplace_back([this] { workerLoop(); });
}

WorkPool::~WorkPool() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    stopping_ = true;
  }
  work_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

int32_t WorkPool::takeIndices(Request& request) {
  int32_t taken = 0;
  for (int32_t index = request.next.fetch_add(1); index < request.count; index = request.next.fetch_add(1)) {
    request.task(request.job, index, request.count);
    ++taken;
  }
  return taken;
}

WorkPool::Request* WorkPool::openRequestLocked() const {
  for (Request* request = requests_; request != nullptr; request = request->later)
    if (request->next.load() < request->count) return request;
  return nullptr;
}

void WorkPool::run(int32_t count, Task task, void* job) {
  if (count <= 0) return;
  if (count == 1 || workers_.empty()) {
    for (int32_t index = 0; index < count; ++index) task(job, index, count);
    return;
  }
  Request request;
  request.task = task;
  request.job = job;
  request.count = count;
  {
    std::lock_guard<std::mutex> guard(lock_);
    Request** last = &requests_;
    while (*last != nullptr) last = &(*last)->later;
    *last = &request;
  }
  work_.notify_all();
  const int32_t taken = takeIndices(request);

  std::unique_lock<std::mutex> guard(lock_);
  // Out of the list first, so that no worker enters it from now on; the
  // request lives on this stack until the last worker inside it has left.
  for (Request** at = &requests_; *at != nullptr; at = &(*at)->later)
    if (*at == &request) {
      *at = request.later;
      break;
    }
  request.done += taken;
  finished_.wait(guard, [&] { return request.done == request.count && request.takers == 0; });
}

void WorkPool::workerLoop() {
  std::unique_lock<std::mutex> guard(lock_);
  for (;;) {
    Request* request = nullptr;
    work_.wait(guard, [&] { return stopping_ || (request = openRequestLocked()) != nullptr; });
    if (stopping_) return;
    ++request->takers;
    guard.unlock();
    const int32_t taken = takeIndices(*request);
    guard.lock();
    request->done += taken;
    --request->takers;
    if (request->done == request->count && request->takers == 0) finished_.notify_all();
  }
}

}  // namespace korvex::library
