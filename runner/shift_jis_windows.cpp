#include <windows.h>

#include "runner/shift_jis.h"
#include "runner/wide_text.h"

namespace korvex::runner {
namespace {

constexpr UINT kShiftJisCodePage = 932;

}  // namespace

// Character by character (one byte, or a lead byte and its trail byte), so
// that a byte that does not decode costs that byte alone.
std::string shiftJisToUtf8(const std::string& text) {
  std::string result;
  size_t at = 0;
  while (at < text.size()) {
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    const size_t length = IsDBCSLeadByteEx(kShiftJisCodePage, lead) && at + 1 < text.size() ? 2 : 1;
    wchar_t wide[2];
    const int got = MultiByteToWideChar(kShiftJisCodePage, MB_ERR_INVALID_CHARS, text.data() + at,
                                        static_cast<int>(length), wide, 2);
    if (got > 0) {
      result += utf8FromWide(std::wstring(wide, static_cast<size_t>(got)));
      at += length;
    } else {
      result += undecodedByte(lead);
      ++at;
    }
  }
  return result;
}

}  // namespace korvex::runner
