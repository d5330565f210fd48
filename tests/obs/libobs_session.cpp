/*
 * Starts libobs headless against an X display, registers three private test source types (an
 * asynchronous frame input, a clock filter that stamps arrival time, and a probe filter that
 * copies one awaited frame), then opens and initialises the module under test. FilteredSource
 * chains clock, korvex filter and probe onto one frame input in that order. run hands the input a
 * frame with a fresh timestamp and blocks until the probe, running on libobs's video thread, has
 * copied the frame carrying that timestamp. The Probe's fields are shared between the two threads
 * under its mutex and condition variable. startLibobs must succeed before any FilteredSource is
 * built.
 */
#include "tests/obs/libobs_session.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <obs-nix-platform.h>
#include <util/platform.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

// Last: its macros (None, Bool, Status) would spoil the headers above.
#include <X11/Xlib.h>

namespace korvex::obs_testing {
namespace {

// Ids under which the three test types are registered and then created by FilteredSource.
constexpr char kFrameSourceId[] = "korvex_test_frames";
constexpr char kProbeId[] = "korvex_test_probe";
constexpr char kClockId[] = "korvex_test_clock";
// Long enough for a 1920x1080 frame through the software renderer's frame
// ticks on a loaded machine; a frame that never arrives fails much later.
constexpr auto kFrameWait = std::chrono::seconds(20);

// Handed to libobs in startLibobs and closed only after obs_shutdown in stopLibobs.
Display* display = nullptr;

const char* testName(void*) { return "korvex test"; }
// The input keeps no state of its own: its data is its own source pointer, so destroy has nothing
// to free.
void* frameSourceCreate(obs_data_t*, obs_source_t* source) { return source; }
void frameSourceDestroy(void*) {}

// The probe's copy of the frame it is waiting for.
struct Probe {
  // Guards every field below: probeFilter writes them on libobs's video thread, while run sets and
  // reads them on the test's thread.
  std::mutex lock;
  std::condition_variable arrived;
  // Timestamp of the frame run waits for; received becomes true once that frame has been copied.
  uint64_t wanted = 0;
  bool received = false;
  uint64_t receivedAt = 0;  // os_gettime_ns
  // Its plane sizes and rowBytes decide how much of each received plane is copied.
  Frame shape;              // planes sized as the frame sent
  Frame copy;
};

// When the last frame reached the korvex filter, from the clock before it.
struct Clock {
  // No lock of its own: the clock writes it earlier in the same filter pass in which the probe
  // then signals under the probe's mutex, and run reads it only after that signal.
  uint64_t frameAt = 0;
};

void* clockCreate(obs_data_t*, obs_source_t*) { return new Clock; }
void clockDestroy(void* data) { delete static_cast<Clock*>(data); }

obs_source_frame* clockFilter(void* data, obs_source_frame* frame) {
  static_cast<Clock*>(data)->frameAt = os_gettime_ns();
  return frame;
}

void* probeCreate(obs_data_t*, obs_source_t*) { return new Probe; }
void probeDestroy(void* data) { delete static_cast<Probe*>(data); }

obs_source_frame* probeFilter(void* data, obs_source_frame* frame) {
  // Time is read before taking the lock, so waiting for it is not counted in lastFilterNs.
  const uint64_t now = os_gettime_ns();
  auto& probe = *static_cast<Probe*>(data);
  std::lock_guard<std::mutex> guard(probe.lock);
  // Frames with other timestamps, and any repeat after the first match, pass on untouched.
  if (frame->timestamp != probe.wanted || probe.received) return frame;
  probe.receivedAt = now;
  // Starting from shape gives planes of the right size; format and size are then taken from what
  // arrived.
  probe.copy = probe.shape;
  probe.copy.format = frame->format;
  probe.copy.width = frame->width;
  probe.copy.height = frame->height;
  for (size_t p = 0; p < probe.copy.planes.size(); ++p) {
    const uint32_t bytes = probe.copy.rowBytes[p];
    // Copied row by row because linesize can exceed the packed row: a 12-byte plane with rowBytes
    // 4 gives 3 rows, each read from data + row * linesize. A plane whose rowBytes is 0 copies
    // nothing.
    const size_t rows = bytes == 0 ? 0 : probe.copy.planes[p].size() / bytes;
    for (size_t row = 0; row < rows; ++row)
      std::memcpy(probe.copy.planes[p].data() + row * bytes, frame->data[p] + row * frame->linesize[p],
                  bytes);
  }
  probe.received = true;
  probe.arrived.notify_all();
  return frame;
}

void registerTestSources() {
  obs_source_info frames = {};
  frames.id = kFrameSourceId;
  frames.type = OBS_SOURCE_TYPE_INPUT;
  frames.output_flags = OBS_SOURCE_ASYNC_VIDEO;
  frames.get_name = testName;
  frames.create = frameSourceCreate;
  frames.destroy = frameSourceDestroy;
  obs_register_source(&frames);

  obs_source_info probe = {};
  probe.id = kProbeId;
  probe.type = OBS_SOURCE_TYPE_FILTER;
  probe.output_flags = OBS_SOURCE_ASYNC_VIDEO;
  probe.get_name = testName;
  probe.create = probeCreate;
  probe.destroy = probeDestroy;
  probe.filter_video = probeFilter;
  obs_register_source(&probe);

  // Starts from the probe's info so the clock is also an asynchronous video filter with the same
  // name callback, then swaps in its own id and callbacks.
  obs_source_info clock = probe;
  clock.id = kClockId;
  clock.create = clockCreate;
  clock.destroy = clockDestroy;
  clock.filter_video = clockFilter;
  obs_register_source(&clock);
}

// A 64x64, 60 fps canvas; returns an empty string on success, otherwise the status number.
std::string resetVideo() {
  obs_video_info video = {};
  video.graphics_module = "libobs-opengl";
  video.fps_num = 60;
  video.fps_den = 1;
  video.base_width = video.output_width = 64;
  video.base_height = video.output_height = 64;
  video.output_format = VIDEO_FORMAT_NV12;
  video.colorspace = VIDEO_CS_709;
  video.range = VIDEO_RANGE_PARTIAL;
  video.scale_type = OBS_SCALE_BICUBIC;
  video.gpu_conversion = true;
  const int status = obs_reset_video(&video);
  return status == OBS_VIDEO_SUCCESS ? "" : "obs_reset_video failed with " + std::to_string(status);
}

}  // namespace

// The steps run in a fixed order (display and platform before obs_startup, video before the
// module) and the first failure returns its message, leaving libobs as far as it got; an empty
// string means success.
std::string startLibobs(const std::string& moduleFile, const std::string& dataFolder) {
  display = XOpenDisplay(nullptr);
  if (display == nullptr) return "no X display (run under xvfb-run)";
  obs_set_nix_platform(OBS_NIX_PLATFORM_X11_EGL);
  obs_set_nix_platform_display(display);
  if (!obs_startup("en-US", nullptr, nullptr)) return "obs_startup failed";
  const std::string video = resetVideo();
  if (!video.empty()) return video;
  registerTestSources();
  obs_module_t* module = nullptr;
  const int opened = obs_open_module(&module, moduleFile.c_str(), dataFolder.c_str());
  if (opened != MODULE_SUCCESS)
    return "obs_open_module failed with " + std::to_string(opened) + " on " + moduleFile;
  if (!obs_init_module(module)) return "obs_init_module failed";
  return "";
}

void stopLibobs() {
  // Shut down before the display is closed, since libobs was handed it in startLibobs.
  obs_shutdown();
  if (display != nullptr) XCloseDisplay(display);
  display = nullptr;
}

int threadCount() {
  int count = 0;
  DIR* tasks = opendir("/proc/self/task");
  if (tasks == nullptr) return -1;
  // Skips "." and ".." so only thread entries count; -1 means the directory could not be opened.
  while (const dirent* entry = readdir(tasks))
    if (entry->d_name[0] != '.') ++count;
  closedir(tasks);
  return count;
}

FilteredSource::FilteredSource(const std::string& name, obs_data_t* settings) {
  source_ = obs_source_create_private(kFrameSourceId, name.c_str(), nullptr);
  clock_ = obs_source_create_private(kClockId, (name + " clock").c_str(), nullptr);
  korvex_ = obs_source_create_private(kFilterId, (name + " korvex").c_str(), settings);
  probe_ = obs_source_create_private(kProbeId, (name + " probe").c_str(), nullptr);
  // On any failure the constructor reports and returns without adding filters; the destructor
  // skips whichever pointers are null.
  if (source_ == nullptr || clock_ == nullptr || korvex_ == nullptr || probe_ == nullptr) {
    // Names the korvex filter when it is the one missing, otherwise a test source.
    ADD_FAILURE() << "libobs made no " << (korvex_ == nullptr ? kFilterId : "test source") << " for " << name;
    return;
  }
  // Each frame is shown as it comes, as a camera's is.
  obs_source_set_async_unbuffered(source_, true);
  // Filters run in the order they were added.
  obs_source_filter_add(source_, clock_);
  obs_source_filter_add(source_, korvex_);
  obs_source_filter_add(source_, probe_);
}

FilteredSource::~FilteredSource() {
  // Filters are detached first, then all four are released, probe first and input last.
  for (obs_source_t* filter : {clock_, korvex_, probe_})
    if (source_ != nullptr && filter != nullptr) obs_source_filter_remove(source_, filter);
  // libobs's video thread may hold the last reference for a moment, and
  // destroys what it lets go of on a thread of its own: this returns when
  // all of them are destroyed.
  std::vector<obs_weak_source_t*> weak;
  for (obs_source_t* source : {probe_, korvex_, clock_, source_}) {
    if (source == nullptr) continue;
    weak.push_back(obs_source_get_weak_source(source));
    obs_source_release(source);
  }
  // One deadline shared by all four waits, polled every 2 ms, so the whole wait lasts at most
  // kFrameWait.
  const auto deadline = std::chrono::steady_clock::now() + kFrameWait;
  for (obs_weak_source_t* source : weak) {
    while (!obs_weak_source_expired(source) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    obs_weak_source_release(source);
  }
  // A task queued behind their destruction (obs_wait_for_destroy_queue
  // returns at once in libobs 29).
  obs_queue_task(
      OBS_TASK_DESTROY, [](void*) {}, nullptr, true);
}

void FilteredSource::update(obs_data_t* settings) { obs_source_update(korvex_, settings); }

Frame FilteredSource::run(const Frame& frame) {
  // A constructor that failed left probe_ null; there is then nothing to run.
  if (probe_ == nullptr) return {};
  auto& probe = *static_cast<Probe*>(obs_obj_get_data(probe_));
  // Timestamps only grow, so that the probe cannot take an earlier frame
  // for this one.
  timestamp_ = std::max(timestamp_ + 1, os_gettime_ns());
  {
    // Set under the lock before the frame is output, so the probe never matches against a stale
    // timestamp or flag.
    std::lock_guard<std::mutex> guard(probe.lock);
    probe.wanted = timestamp_;
    probe.received = false;
    probe.shape = frame;
  }
  obs_source_frame out = {};
  for (size_t p = 0; p < frame.planes.size(); ++p) {
    out.data[p] = const_cast<uint8_t*>(frame.planes[p].data());
    out.linesize[p] = frame.rowBytes[p];
  }
  out.width = frame.width;
  out.height = frame.height;
  out.format = frame.format;
  out.timestamp = timestamp_;
  // Colour matrix and range for BT.709 partial range, the same colourspace and range resetVideo
  // sets.
  video_format_get_parameters(VIDEO_CS_709, VIDEO_RANGE_PARTIAL, out.color_matrix, out.color_range_min,
                              out.color_range_max);
  obs_source_output_video(source_, &out);

  std::unique_lock<std::mutex> guard(probe.lock);
  // The predicate covers a frame that arrived before the wait began and any spurious wakeup.
  if (!probe.arrived.wait_for(guard, kFrameWait, [&] { return probe.received; })) {
    ADD_FAILURE() << "the probe received no " << frame.width << "x" << frame.height << " "
                  << get_video_format_name(frame.format) << " frame";
    return {};
  }
  // Both times come from os_gettime_ns on the video thread, clock first, so this is the span from
  // the clock to the probe.
  lastFilterNs_ = probe.receivedAt - static_cast<Clock*>(obs_obj_get_data(clock_))->frameAt;
  return probe.copy;
}

}  // namespace korvex::obs_testing
