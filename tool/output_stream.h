// Buffered writing to a file descriptor or to memory. A failed write throws
// ToolError naming the output; when the reader of a pipe has gone (EPIPE),
// its status is kExitSuccess: the run ends there, quietly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace korvex::tool {

class OutputStream {
 public:
  // Writes to fd, which the caller keeps open; messages name it `name`.
  OutputStream(int fd, const std::string& name);
  // Appends to bytes, which must outlive the stream.
  OutputStream(std::vector<uint8_t>& bytes, const std::string& name);
  OutputStream(const OutputStream&) = delete;
  OutputStream& operator=(const OutputStream&) = delete;

  const std::string& name() const { return name_; }
  void write(const void* data, size_t size);
  void write(const std::string& text) { write(text.data(), text.size()); }
  void flush();

 private:
  void writeThrough(const uint8_t* data, size_t size);

  int fd_ = -1;
  std::vector<uint8_t>* memory_ = nullptr;
  std::string name_;
  std::vector<uint8_t> buffer_;
};

}  // namespace korvex::tool
