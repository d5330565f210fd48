// The module's strings are Shift-JIS, as its host applications expect; the
// terminal wants UTF-8.
#pragma once

#include <string>

namespace korvex::runner {

// Decodes CP932 (Shift-JIS with the Windows extensions): through glibc's
// iconv on Linux, code page 932 on Windows. A byte that does not decode is
// shown as \xHH rather than dropped.
std::string shiftJisToUtf8(const std::string& text);

// How a byte that does not decode is shown.
std::string undecodedByte(unsigned char byte);

}  // namespace korvex::runner
