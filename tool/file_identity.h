// Which file an open descriptor is, whatever name reached it: the tool
// refuses to write its output over its own input.
#pragma once

#include <cstdint>
#include <optional>

namespace korvex::tool {

struct FileIdentity {
  uint64_t volume = 0;  // the device or volume the file lives on
  uint64_t file = 0;    // the file's number on that volume
};

inline bool sameFile(const FileIdentity& a, const FileIdentity& b) {
  return a.volume == b.volume && a.file == b.file;
}

// Absent when fd is not open or tells no identity.
std::optional<FileIdentity> identityOf(int fd);

}  // namespace korvex::tool
