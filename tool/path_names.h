// Where a file's own name starts in a path, by the separators of the
// operating system: '/' on POSIX; '\', '/' and a drive's ':' on Windows.
#pragma once

#include <cstddef>
#include <string>

namespace korvex::tool {

// The index of the first character after the path's last separator; 0 when
// it has none.
size_t fileNameStart(const std::string& path);

}  // namespace korvex::tool
