// Buffered reading from a file, standard input or memory, with the few
// operations the format readers need: exact reads, bounded lines and a peek
// at the first bytes to tell the format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tool/file_identity.h"

namespace korvex::tool {

class InputStream {
 public:
  // "-" is standard input. Throws ToolError when the file cannot be opened.
  static std::unique_ptr<InputStream> open(const std::string& path);
  // Reads the bytes in place; they must outlive the stream.
  static std::unique_ptr<InputStream> fromMemory(const uint8_t* data, size_t size, const std::string& name);
  ~InputStream();
  InputStream(const InputStream&) = delete;
  InputStream& operator=(const InputStream&) = delete;

  // How messages name it: the path, or "stdin".
  const std::string& name() const { return name_; }
  // The file's identity, for refusing to write over it; absent for memory.
  const std::optional<FileIdentity>& identity() const { return identity_; }
  // The bytes left to read when they are known (a regular file).
  std::optional<uint64_t> knownSize() const { return knownSize_; }
  // The bytes left to read now, for a regular file as large as it is at
  // this moment (it may still be growing); absent for a pipe.
  std::optional<uint64_t> bytesLeft() const;

  // Up to size bytes without consuming them; fewer only at the end.
  size_t peek(uint8_t* data, size_t size);
  // Reads until size bytes or the end; returns how many were read.
  size_t read(uint8_t* data, size_t size);
  // Passes by up to size bytes, seeking past them in a file rather than
  // reading them; returns how many, fewer only at the end.
  size_t skip(size_t size);
  // Reads one line without its '\n'. False at the end of the input with
  // nothing read; throws ToolError when the line runs past maxLength or the
  // input ends inside it (what is cut short is named by `what`).
  bool readLine(std::string& line, size_t maxLength, const std::string& what);

 private:
  InputStream() = default;
  bool fill(size_t wanted);  // at least `wanted` bytes buffered, unless the input ends first
  // One read(2) into data, retried when interrupted; 0 marks the end of the input.
  size_t readSome(uint8_t* data, size_t size);

  std::string name_;
  int fd_ = -1;
  bool ownsFd_ = false;
  bool regular_ = false;
  bool ended_ = false;
  std::optional<FileIdentity> identity_;
  std::optional<uint64_t> knownSize_;
  std::vector<uint8_t> storage_;
  const uint8_t* buffer_ = nullptr;
  size_t begin_ = 0;
  size_t end_ = 0;
};

}  // namespace korvex::tool
