// Windows speaks UTF-16 in its wide calls; everything of ours is UTF-8.
#pragma once

#include <string>

namespace korvex::runner {

std::wstring wideFromUtf8(const std::string& text);
std::string utf8FromWide(const std::wstring& text);
// The system's message for an error code from GetLastError, without the
// line break Windows ends it with.
std::string systemErrorText(unsigned long code);

}  // namespace korvex::runner
