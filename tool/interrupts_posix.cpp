#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <iterator>
#include <system_error>
#include <thread>

#include "tool/interrupts.h"

namespace korvex::tool {
namespace {

constexpr int kWatchedSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

sigset_t watchedSet;
sigset_t previousMask;
std::thread watcher;
std::atomic<bool> stopping{false};

// Every thread blocks the watched signals; this one waits for them.
void watch() {
  for (;;) {
    int signal = 0;
    if (sigwait(&watchedSet, &signal) != 0) continue;
    if (stopping.load()) return;
    reportInterrupt();
    ::signal(signal, SIG_DFL);
    sigset_t just;
    sigemptyset(&just);
    sigaddset(&just, signal);
    pthread_sigmask(SIG_UNBLOCK, &just, nullptr);
    raise(signal);
  }
}

}  // namespace

InterruptWatch::InterruptWatch() {
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
  sigemptyset(&watchedSet);
  for (int watched : kWatchedSignals) {
    struct sigaction current {};
    if (sigaction(watched, nullptr, &current) == 0 && current.sa_handler != SIG_IGN)
      sigaddset(&watchedSet, watched);
  }
  pthread_sigmask(SIG_BLOCK, &watchedSet, &previousMask);
  stopping = false;
  if (sigisemptyset(&watchedSet)) return;
  try {
    watcher = std::thread(watch);
  } catch (const std::system_error&) {
    // Out of threads: interrupts end the run unreported, as by default.
    pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
  }
}

InterruptWatch::~InterruptWatch() {
  stopping = true;
  // Any watched signal sent to the watcher wakes it, to see that it is done.
  for (int watched : kWatchedSignals)
    if (watcher.joinable() && sigismember(&watchedSet, watched) == 1) {
      pthread_kill(watcher.native_handle(), watched);
      watcher.join();
    }
  pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
}

}  // namespace korvex::tool
