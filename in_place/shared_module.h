// The one host of the module in this process, shared by every instance of
// every native filter in it. The module keeps a frame's state in its globals,
// so frames go through it one at a time, each with its own instance's
// settings; the pool behind RunParallel is the same for all of them and runs
// one request at a time anyway.
//
// Editors load every plug-in at start-up only to describe it, and may unload
// it without a word; a Windows DLL is unloaded under the loader lock, where
// joining a thread waits forever. So describing starts no thread: the pool
// comes with the first frame of the first instance and is joined when the
// last instance is destroyed, in the host's ordinary call.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "runner/filter_host.h"

namespace korvex::in_place {

// The module as its table presents it.
struct Description {
  bool usable = false;  // false: the module could not be attached; error says why
  std::string error;
  std::string name;         // the display name, UTF-8
  std::string information;  // the information string, UTF-8
  std::vector<runner::Slider> sliders;
};

class SharedModule {
 public:
  static SharedModule& get();

  // Made once, on first use, and kept for the life of the process: hosts
  // hold on to the strings it hands out.
  const Description& description();

  // An instance comes or goes. The module and its pool are attached at the
  // first frame and let go when the last instance leaves (or at
  // releaseIdle while none lives).
  void enter();
  void leave();
  void releaseIdle();

  // The module's host for one frame, attached on first use, with the lock
  // that puts frames through one at a time held while the Turn lives.
  class Turn {
   public:
    // Null when the module cannot be attached; error() says why.
    runner::FilterHost* host() const { return host_; }
    const std::string& error() const { return error_; }

   private:
    friend class SharedModule;
    Turn(std::unique_lock<std::mutex> guard, runner::FilterHost* host, const std::string& error)
        : guard_(std::move(guard)), host_(host), error_(error) {}
    std::unique_lock<std::mutex> guard_;
    runner::FilterHost* host_;
    const std::string& error_;
  };
  Turn turn();

 private:
  SharedModule() = default;
  ~SharedModule();
  runner::FilterHost* hostLocked();
  void describeLocked();
  void releaseLocked();

  std::mutex lock_;
  std::unique_ptr<runner::FilterHost> host_;
  int instances_ = 0;
  bool described_ = false;
  Description description_;
  std::string attachError_;
};

}  // namespace korvex::in_place
