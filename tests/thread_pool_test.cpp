/*
 * Tests that ThreadPool::run(count, function, context) makes one call for each index from 0 to
 * count-1 and returns only after all of them finish. Each call gets the same count and the
 * caller's context pointer. A Record passed as that context collects what the calls saw: atomic
 * per-index counters, a tally of wrong counts, and the set of thread ids, guarded by a mutex. The
 * tests check exactly-once delivery, spread over the pool's threads, and that a request of zero
 * leaves the pool usable.
 */
#include "runner/thread_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>
#include <vector>

namespace korvex::runner {
namespace {

// The calls may run at the same time, so the per-index counters and the wrong-count tally are
// atomics. The thread-id set is a plain std::set, so it is only touched under the mutex.
struct Record {
  std::vector<std::atomic<int>> calls;
  std::atomic<int> wrongCount{0};
  std::set<std::thread::id> threads;
  std::mutex mutex;
  int32_t expectedCount = 0;
  explicit Record(size_t n) : calls(n) {}
};

// Has the pool's callback signature. It counts a mismatched count, bumps this index's slot, and
// then records the calling thread under the lock.
void recordCall(int32_t index, int32_t count, void* context) {
  Record& record = *static_cast<Record*>(context);
  if (count != record.expectedCount) ++record.wrongCount;
  ++record.calls[index];
  std::lock_guard<std::mutex> lock(record.mutex);
  record.threads.insert(std::this_thread::get_id());
}

TEST(ThreadPoolTest, EveryIndexRunsExactlyOnceBeforeRunReturns) {
  for (int threads : {1, 2, 5}) {
    ThreadPool pool(threads);
    EXPECT_EQ(pool.threads(), threads);
    // The trailing 1 runs a one-index request again, after a 64-index one on the same pool.
    for (int32_t count : {1, 2, 3, 8, 64, 1}) {
      // Fifty repeats of each size give an ordering race more chances to show up as a missed or
      // doubled index.
      for (int repeat = 0; repeat < 50; ++repeat) {
        Record record(static_cast<size_t>(count));
        record.expectedCount = count;
        pool.run(count, recordCall, &record);
        for (int32_t i = 0; i < count; ++i) ASSERT_EQ(record.calls[i].load(), 1) << "index " << i;
        ASSERT_EQ(record.wrongCount.load(), 0);
      }
    }
  }
}

TEST(ThreadPoolTest, WorkSpreadsOverThePoolsThreads) {
  ThreadPool pool(4);
  Record record(4);
  record.expectedCount = 4;
  std::atomic<int> arrived{0};
  std::atomic<bool> gaveUp{false};
  struct Context {
    Record* record;
    std::atomic<int>* arrived;
    std::atomic<bool>* gaveUp;
  } context{&record, &arrived, &gaveUp};
  // Each call waits until all four have started: only four threads can do
  // it. Fewer would wait forever, so each gives up after a while instead.
  pool.run(
      4,
      [](int32_t index, int32_t count, void* raw) {
        Context& c = *static_cast<Context*>(raw);
        c.arrived->fetch_add(1);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // Exits once all four calls have arrived, or as soon as any one of them sets gaveUp. That
        // way one timeout frees every waiter.
        while (c.arrived->load() < 4 && !c.gaveUp->load()) {
          if (std::chrono::steady_clock::now() > deadline) c.gaveUp->store(true);
          std::this_thread::yield();
        }
        recordCall(index, count, c.record);
      },
      &context);
  EXPECT_FALSE(gaveUp.load()) << "the four calls never ran at once: " << arrived.load() << " met";
  // This reads the set only after run has returned. Four distinct ids means each call had its own
  // thread.
  EXPECT_EQ(record.threads.size(), 4u);
}

TEST(ThreadPoolTest, EmptyRequestCallsNothingAndLeavesThePoolWhole) {
  ThreadPool pool(3);
  std::atomic<int> calls{0};
  pool.run(
      0, [](int32_t, int32_t, void* raw) { static_cast<std::atomic<int>*>(raw)->fetch_add(1); }, &calls);
  EXPECT_EQ(calls.load(), 0);
  // The next request still gets every index once, on the pool's threads.
  Record record(3);
  record.expectedCount = 3;
  pool.run(3, recordCall, &record);
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(record.calls[i].load(), 1) << "index " << i;
  EXPECT_EQ(record.wrongCount.load(), 0);
}

}  // namespace
}  // namespace korvex::runner
