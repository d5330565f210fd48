// Paths as the operating system writes them: '/' on POSIX; '\', '/' and a
// drive's ':' on Windows.
#pragma once

#include <cstddef>
#include <string>

namespace korvex::tool {

// The index of the first character after the path's last separator; 0 when
// it has none.
size_t fileNameStart(const std::string& path);

// NAME in FOLDER, with the system's own separator between them; none where
// the folder already ends in a separator (or, on Windows, is a drive: C:).
std::string inFolder(const std::string& folder, const std::string& name);

// The full path of the file name in the current folder, written with the
// system's own separator; name alone where the folder cannot be had.
std::string inCurrentFolder(const std::string& name);

}  // namespace korvex::tool
