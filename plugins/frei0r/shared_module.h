// The one host of the module in this process, shared by every instance of
// the plug-in. The module keeps a frame's state in its globals, so frames go
// through it one at a time, each with its own instance's settings; the pool
// behind RunParallel is the same for all of them and runs one request at a
// time anyway.
//
// Editors load every plug-in at start-up only to describe it, and unload it
// without f0r_deinit; a Windows DLL is unloaded under the loader lock, where
// joining a thread waits forever. So describing starts no thread: the pool
// comes with the first frame of the first instance and is joined when the
// last instance is destroyed, in the host's ordinary call.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "runner/filter_host.h"
#include "runner/frame_buffer.h"

namespace korvex::frei0r {

// What the plug-in tells a frei0r host about itself, from the module's table.
struct Description {
  bool usable = false;  // false: the module could not be attached; error says why
  std::string error;
  std::string explanation;  // the module's display name and information string
  std::vector<runner::Slider> sliders;
  std::array<std::string, kSliderCount> parameterNames;
  std::array<std::string, kSliderCount> parameterExplanations;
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

  // in's picture into out, sharpened with these settings through the
  // instance's own frame buffer (of the picture's size). in may be out.
  void sharpen(const int32_t* settings, runner::FrameBuffer& frame, const uint32_t* in, uint32_t* out);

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
};

}  // namespace korvex::frei0r
