// Many contexts at once on many threads, each with settings of its own,
// every frame equal to the same work done alone; and one context shared by
// threads that change its settings meanwhile. Run under the thread
// sanitizer as well (label tsan).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "korvex/korvex.h"
#include "tests/test_support.h"

namespace korvex {
namespace {

using testing::SeededRandom;

constexpr int kContexts = 16;

int rounds() {
  const char* given = std::getenv("KORVEX_LIBRARY_ROUNDS");
  return given != nullptr ? std::atoi(given) : 100;
}

struct Job {
  int32_t width, height, step, depth;
  int32_t amount, range, threshold;
  unsigned flags;
  std::vector<uint8_t> input;
  std::vector<uint8_t> expected;

  size_t stride() const { return static_cast<size_t>(width) * step * (depth > 8 ? 2 : 1); }
  // With the context's settings, or with the job's given for the call alone.
  int sharpen(korvex_context* context, std::vector<uint8_t>& samples, bool givenSettings = false) const {
    const korvex_luma picture{samples.data(), samples.data(), width, height, static_cast<ptrdiff_t>(stride()),
                              static_cast<ptrdiff_t>(stride()), step, depth, 0};
    const int32_t settings[KORVEX_SETTING_COUNT] = {amount, range, threshold};
    const korvex_options options{flags, givenSettings ? settings : nullptr};
    return korvex_sharpen_luma(context, &picture, &options);
  }
};

korvex_context* open(const Job& job, int32_t threadCount) {
  korvex_config config;
  korvex_config_default(&config);
  config.amount = job.amount;
  config.range = job.range;
  config.threshold = job.threshold;
  config.thread_count = threadCount;
  korvex_context* context = nullptr;
  EXPECT_EQ(korvex_open(&context, &config), KORVEX_OK);
  return context;
}

TEST(LibraryConcurrency, SixteenContextsOnSixteenThreadsEqualEachAlone) {
  SeededRandom random;
  std::vector<Job> jobs(kContexts);
  for (Job& job : jobs) {
    job.width = random.uniform(1, 200);
    job.height = random.uniform(1, 90);
    job.step = random.uniform(1, 2);
    job.depth = random.uniform(0, 1) == 0 ? 8 : 10;
    job.amount = random.uniform(1, 500);
    job.range = random.uniform(1, 20);
    job.threshold = random.uniform(0, 60);
    job.flags = random.uniform(0, 1) == 0 ? 0 : KORVEX_FIELDS;
    job.input.resize(job.stride() * job.height);
    for (size_t i = 0; i < job.input.size(); ++i)
      job.input[i] = static_cast<uint8_t>(random.uniform(0, 255) & (job.depth > 8 && i % 2 == 1 ? 3 : 255));
    // Alone: on the calling thread, nothing else running.
    job.expected = job.input;
    korvex_context* alone = open(job, 1);
    ASSERT_EQ(job.sharpen(alone, job.expected), KORVEX_OK);
    korvex_close(alone);
  }

  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  const int roundCount = rounds();
  for (int t = 0; t < kContexts; ++t)
    threads.emplace_back([&, t] {
      const Job& job = jobs[t];
      // Half on the shared pool, half on their own thread; a quarter with
      // their settings given to each call, the context's left as opened.
      Job defaults = job;
      defaults.amount = defaults.range = defaults.threshold = 1;
      const bool given = t % 4 < 2;
      korvex_context* context = open(given ? defaults : job, t % 2 == 0 ? 0 : 1);
      std::vector<uint8_t> samples;
      for (int round = 0; round < roundCount; ++round) {
        samples = job.input;
        if (job.sharpen(context, samples, given) != KORVEX_OK || samples != job.expected) {
          ++failures;
          break;
        }
      }
      korvex_close(context);
    });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0) << "seed " << random.seed();
}

// Settings changed while frames run: each frame takes the settings of one
// moment, never a mixture, so it equals one of the frames made alone.
TEST(LibraryConcurrency, OneContextSharedWhileItsSettingsChange) {
  SeededRandom random;
  Job job{97, 53, 1, 8, 100, 3, 0, 0, {}, {}};
  job.input.resize(job.stride() * job.height);
  for (uint8_t& sample : job.input) sample = static_cast<uint8_t>(random.uniform(0, 255));
  const int32_t amounts[] = {100, 300};
  std::vector<std::vector<uint8_t>> possible;
  for (int32_t amount : amounts) {
    Job alone = job;
    alone.amount = amount;
    korvex_context* context = open(alone, 1);
    possible.push_back(job.input);
    ASSERT_EQ(alone.sharpen(context, possible.back()), KORVEX_OK);
    korvex_close(context);
  }
  korvex_context* shared = open(job, 0);
  std::atomic<bool> running{true};
  std::atomic<int> failures{0};
  std::thread changer([&] {
    for (int i = 0; running; ++i) korvex_set(shared, KORVEX_AMOUNT, amounts[i % 2], nullptr);
  });
  std::vector<std::thread> users;
  for (int t = 0; t < 4; ++t)
    users.emplace_back([&] {
      for (int round = 0; round < rounds() / 4 + 1; ++round) {
        std::vector<uint8_t> samples = job.input;
        if (job.sharpen(shared, samples) != KORVEX_OK || (samples != possible[0] && samples != possible[1]))
          ++failures;
      }
    });
  for (std::thread& user : users) user.join();
  running = false;
  changer.join();
  korvex_close(shared);
  EXPECT_EQ(failures.load(), 0) << "seed " << random.seed();
}

}  // namespace
}  // namespace korvex
