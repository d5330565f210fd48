#include "in_place/shared_module.h"

#include "runner/shift_jis.h"
#include "runner/usable_cores.h"

namespace korvex::in_place {
namespace {

constexpr int kMaxThreads = 256;

}  // namespace

SharedModule& SharedModule::get() {
  static SharedModule module;
  return module;
}

SharedModule::~SharedModule() {
  // Only an instance still alive when the process ends leaves a pool here.
  // Joining it now would wait under the loader lock on Windows; the system
  // ends its threads with the process.
  if (host_) static_cast<void>(host_.release());
}

// The host that runs frames, with the pool; description() never needs it.
runner::FilterHost* SharedModule::hostLocked() {
  if (!described_) describeLocked();
  if (!description_.usable) return nullptr;
  if (!host_) {
    runner::HostOptions options;
    options.threads = runner::usableCores(kMaxThreads);
    // Between two frames the host decodes, encodes and runs other effects
    // on the same cores.
    options.poolSpin = runner::ThreadPool::kSharedSpin;
    std::string error;
    host_ = runner::FilterHost::attach(&GetFilterTable, options, error);
    if (!host_) attachError_ = "the module cannot be used: " + error;
  }
  return host_.get();
}

// Reads the module's table through a host of one thread, which starts none.
void SharedModule::describeLocked() {
  described_ = true;
  std::string error;
  const auto reader = runner::FilterHost::attach(&GetFilterTable, runner::HostOptions{}, error);
  if (!reader) {
    description_.error = "the module cannot be used: " + error;
    attachError_ = description_.error;
    return;
  }
  description_.usable = true;
  description_.sliders = reader->sliders();
  description_.name = runner::shiftJisToUtf8(reader->name());
  description_.information = runner::shiftJisToUtf8(reader->information());
}

const Description& SharedModule::description() {
  std::lock_guard<std::mutex> guard(lock_);
  if (!described_) describeLocked();
  return description_;
}

void SharedModule::enter() {
  std::lock_guard<std::mutex> guard(lock_);
  ++instances_;
}

void SharedModule::leave() {
  std::lock_guard<std::mutex> guard(lock_);
  if (--instances_ == 0) releaseLocked();
}

void SharedModule::releaseIdle() {
  std::lock_guard<std::mutex> guard(lock_);
  if (instances_ == 0) releaseLocked();
}

// The module's last call, then the pool's threads are joined.
void SharedModule::releaseLocked() {
  if (!host_) return;
  host_->exitFilter();
  host_.reset();
}

SharedModule::Turn SharedModule::turn() {
  std::unique_lock<std::mutex> guard(lock_);
  runner::FilterHost* host = hostLocked();
  return Turn(std::move(guard), host, attachError_);
}

}  // namespace korvex::in_place
