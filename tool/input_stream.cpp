#include "tool/input_stream.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "tool/descriptors.h"
#include "tool/pipe_buffer.h"
#include "tool/standard_streams.h"
#include "tool/tool_error.h"

namespace korvex::tool {
namespace {

constexpr size_t kBufferSize = size_t{1} << 16;
// Seeks go in steps a 32-bit file offset holds, as Windows' C runtime has it.
constexpr uint64_t kLargestSeek = uint64_t{1} << 30;

}  // namespace

std::unique_ptr<InputStream> InputStream::open(const std::string& path) {
  std::unique_ptr<InputStream> in(new InputStream());
  if (path == "-") {
    in->name_ = "stdin";
    if (standardInputClosed())
      throw ToolError(kExitUsage, "stdin: is closed; pipe a stream or a picture in, or name an INPUT file");
    if (isTerminal(STDIN_FILENO))
      throw ToolError(kExitUsage,
                      "stdin: is a terminal; pipe a stream or a picture in, or name an INPUT file");
    in->fd_ = STDIN_FILENO;
    useBinaryMode(in->fd_);
  } else {
    in->name_ = path;
    in->fd_ = openForReading(path);
    if (in->fd_ < 0) throw ToolError(kExitInput, path + ": cannot open: " + std::strerror(errno));
    in->ownsFd_ = true;
  }
  struct stat info {};
  if (fstat(in->fd_, &info) == 0) {
    if (S_ISDIR(info.st_mode)) throw ToolError(kExitInput, in->name_ + ": is a directory");
    in->identity_ = identityOf(in->fd_);
    if (S_ISFIFO(info.st_mode)) enlargePipeBuffer(in->fd_);
    if (S_ISREG(info.st_mode)) {
      in->regular_ = true;
      const off_t position = lseek(in->fd_, 0, SEEK_CUR);
      if (position >= 0 && position <= info.st_size)
        in->knownSize_ = static_cast<uint64_t>(info.st_size - position);
    }
  }
  in->storage_.resize(kBufferSize);
  in->buffer_ = in->storage_.data();
  return in;
}

std::unique_ptr<InputStream> InputStream::fromMemory(const uint8_t* data, size_t size,
                                                     const std::string& name) {
  std::unique_ptr<InputStream> in(new InputStream());
  in->name_ = name;
  in->buffer_ = data;
  in->end_ = size;
  in->ended_ = true;
  in->knownSize_ = size;
  return in;
}

std::optional<uint64_t> InputStream::bytesLeft() const {
  const uint64_t buffered = end_ - begin_;
  if (fd_ < 0) return buffered;
  if (!regular_) return std::nullopt;
  struct stat info {};
  const off_t position = lseek(fd_, 0, SEEK_CUR);
  if (fstat(fd_, &info) != 0 || position < 0 || position > info.st_size) return std::nullopt;
  return static_cast<uint64_t>(info.st_size - position) + buffered;
}

InputStream::~InputStream() {
  if (ownsFd_) ::close(fd_);
}

size_t InputStream::readSome(uint8_t* data, size_t size) {
  for (;;) {
    const ssize_t got = ::read(fd_, data, size);
    if (got > 0) return static_cast<size_t>(got);
    if (got == 0) {
      ended_ = true;
      return 0;
    }
    if (errno != EINTR) throw ToolError(kExitInput, name_ + ": cannot read: " + std::strerror(errno));
  }
}

bool InputStream::fill(size_t wanted) {
  while (end_ - begin_ < wanted && !ended_) {
    if (begin_ > 0) {
      std::memmove(storage_.data(), storage_.data() + begin_, end_ - begin_);
      end_ -= begin_;
      begin_ = 0;
    }
    if (end_ == storage_.size()) storage_.resize(std::max(storage_.size() * 2, wanted));
    buffer_ = storage_.data();
    end_ += readSome(storage_.data() + end_, storage_.size() - end_);
  }
  return end_ - begin_ >= wanted;
}

size_t InputStream::peek(uint8_t* data, size_t size) {
  fill(size);
  const size_t n = std::min(size, end_ - begin_);
  std::memcpy(data, buffer_ + begin_, n);
  return n;
}

size_t InputStream::read(uint8_t* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    if (begin_ == end_) {
      // Large reads go straight to the destination, past the buffer.
      if (ended_) break;
      if (size - done >= kBufferSize && fd_ >= 0) {
        done += readSome(data + done, size - done);
        continue;
      }
      fill(1);
      continue;
    }
    const size_t n = std::min(size - done, end_ - begin_);
    std::memcpy(data + done, buffer_ + begin_, n);
    begin_ += n;
    done += n;
  }
  return done;
}

size_t InputStream::skip(size_t size) {
  size_t done = std::min(size, end_ - begin_);
  begin_ += done;
  if (done < size && regular_ && !ended_) {
    const std::optional<uint64_t> left = bytesLeft();
    uint64_t seek = std::min<uint64_t>(size - done, left ? *left : 0);
    while (seek > 0) {
      const uint64_t step = std::min(seek, kLargestSeek);
      if (lseek(fd_, static_cast<off_t>(step), SEEK_CUR) < 0) break;
      done += step;
      seek -= step;
    }
  }
  // A pipe, or a file that would not seek: read through.
  while (done < size && fill(1)) {
    const size_t n = std::min(size - done, end_ - begin_);
    begin_ += n;
    done += n;
  }
  return done;
}

bool InputStream::readLine(std::string& line, size_t maxLength, const std::string& what) {
  line.clear();
  for (;;) {
    if (begin_ == end_ && !fill(1)) {
      if (line.empty()) return false;
      throw ToolError(kExitInput, name_ + ": " + what + " is cut short: the input ends inside it");
    }
    const uint8_t* start = buffer_ + begin_;
    const size_t available = end_ - begin_;
    const void* newline = std::memchr(start, '\n', available);
    const size_t take =
        newline != nullptr ? static_cast<size_t>(static_cast<const uint8_t*>(newline) - start) : available;
    if (line.size() + take > maxLength)
      throw ToolError(kExitInput,
                      name_ + ": " + what + " is longer than " + std::to_string(maxLength) + " bytes");
    line.append(reinterpret_cast<const char*>(start), take);
    begin_ += take;
    if (newline != nullptr) {
      ++begin_;
      return true;
    }
  }
}

}  // namespace korvex::tool
