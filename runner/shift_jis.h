// The module's strings are Shift-JIS, as its host applications expect; the
// terminal wants UTF-8.
#pragma once

#include <string>

namespace korvex::runner {

// Decodes CP932 (Shift-JIS with the Windows extensions) through glibc's
// iconv. A byte that does not decode is shown as \xHH rather than dropped.
std::string shiftJisToUtf8(const std::string& text);

}  // namespace korvex::runner
