// Times one contender: each run starts from a freshly restored input, and
// only the contender's own work is inside the timed region.
#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

namespace korvex::bench {

struct Timing {
  double medianMs = 0.0;
  double minMs = 0.0;
  int runs = 0;
};

inline Timing summarize(std::vector<double> milliseconds) {
  Timing timing;
  if (milliseconds.empty()) return timing;
  std::sort(milliseconds.begin(), milliseconds.end());
  const size_t n = milliseconds.size();
  timing.medianMs = n % 2 == 1 ? milliseconds[n / 2] : 0.5 * (milliseconds[n / 2 - 1] + milliseconds[n / 2]);
  timing.minMs = milliseconds.front();
  timing.runs = static_cast<int>(n);
  return timing;
}

// Short cases run more often than `runs`, until their timed work adds up to
// this much: their medians are the ones a busy core or a late thread moves.
inline constexpr double kMinTimedMs = 300.0;
inline constexpr int kMaxRunsFactor = 8;

// prepare() runs untimed before every run of work().
template <typename Prepare, typename Work>
Timing timeRuns(int runs, Prepare&& prepare, Work&& work) {
  using Clock = std::chrono::steady_clock;
  std::vector<double> milliseconds;
  double timedMs = 0.0;
  for (int i = 0; i < runs * kMaxRunsFactor && (i < runs || timedMs < kMinTimedMs); ++i) {
    prepare();
    const Clock::time_point start = Clock::now();
    work();
    const Clock::time_point end = Clock::now();
    milliseconds.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    timedMs += milliseconds.back();
  }
  return summarize(std::move(milliseconds));
}

// The works take turns, one run each per round (ABAB...), prepare(k)
// before every run of work k; rounds go on while any work wants more by
// timeRuns' rule.
template <typename Prepare>
std::vector<Timing> timeInterleaved(int runs, Prepare&& prepare,
                                    const std::vector<std::function<void()>>& works) {
  using Clock = std::chrono::steady_clock;
  std::vector<std::vector<double>> milliseconds(works.size());
  std::vector<double> timedMs(works.size(), 0.0);
  auto wantsMore = [&](int round) {
    if (round < runs) return true;
    for (double timed : timedMs)
      if (timed < kMinTimedMs) return true;
    return false;
  };
  for (int round = 0; round < runs * kMaxRunsFactor && wantsMore(round); ++round)
    for (size_t k = 0; k < works.size(); ++k) {
      prepare(k);
      const Clock::time_point start = Clock::now();
      works[k]();
      const Clock::time_point end = Clock::now();
      milliseconds[k].push_back(std::chrono::duration<double, std::milli>(end - start).count());
      timedMs[k] += milliseconds[k].back();
    }
  std::vector<Timing> timings;
  for (std::vector<double>& ms : milliseconds) timings.push_back(summarize(std::move(ms)));
  return timings;
}

}  // namespace korvex::bench
