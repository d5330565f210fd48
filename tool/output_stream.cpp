#include "tool/output_stream.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tool/descriptors.h"
#include "tool/pipe_buffer.h"
#include "tool/tool_error.h"

namespace korvex::tool {
namespace {

constexpr size_t kBufferSize = size_t{1} << 16;

}  // namespace

OutputStream::OutputStream(int fd, const std::string& name) : fd_(fd), name_(name) {
  buffer_.reserve(kBufferSize);
  enlargePipeBuffer(fd);
}

OutputStream::OutputStream(std::vector<uint8_t>& bytes, const std::string& name)
    : memory_(&bytes), name_(name) {}

void OutputStream::write(const void* data, size_t size) {
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  if (memory_ != nullptr) {
    memory_->insert(memory_->end(), bytes, bytes + size);
    return;
  }
  if (buffer_.size() + size <= kBufferSize) {
    buffer_.insert(buffer_.end(), bytes, bytes + size);
    return;
  }
  flush();
  if (size >= kBufferSize)
    writeThrough(bytes, size);
  else
    buffer_.insert(buffer_.end(), bytes, bytes + size);
}

void OutputStream::flush() {
  if (memory_ != nullptr || buffer_.empty()) return;
  writeThrough(buffer_.data(), buffer_.size());
  buffer_.clear();
}

void OutputStream::writeThrough(const uint8_t* data, size_t size) {
  while (size > 0) {
    const ssize_t done = ::write(fd_, data, size);
    if (done < 0) {
      if (errno == EINTR) continue;
      if (readerHasGone(fd_, errno))
        throw ToolError(kExitSuccess, name_ + ": its reader has stopped reading");
      throw ToolError(kExitInput, name_ + ": cannot write: " + std::strerror(errno));
    }
    data += done;
    size -= static_cast<size_t>(done);
  }
}

}  // namespace korvex::tool
