#include <iconv.h>

#include <cerrno>

#include "runner/shift_jis.h"

namespace korvex::runner {

std::string shiftJisToUtf8(const std::string& text) {
  iconv_t converter = iconv_open("UTF-8", "CP932");
  if (converter == reinterpret_cast<iconv_t>(-1)) converter = iconv_open("UTF-8", "SHIFT_JIS");
  std::string result;
  if (converter == reinterpret_cast<iconv_t>(-1)) {
    // No converter at all: keep ASCII and show the rest as bytes.
    for (unsigned char c : text) result += c < 0x80 ? std::string(1, static_cast<char>(c)) : undecodedByte(c);
    return result;
  }
  std::string input = text;
  char* in = input.data();
  size_t inLeft = input.size();
  char buffer[256];
  while (inLeft > 0) {
    char* out = buffer;
    size_t outLeft = sizeof buffer;
    const size_t done = iconv(converter, &in, &inLeft, &out, &outLeft);
    result.append(buffer, static_cast<size_t>(out - buffer));
    if (done == static_cast<size_t>(-1) && errno != E2BIG) {
      // EILSEQ or EINVAL: an undecodable or cut-short sequence; show one byte.
      result += undecodedByte(static_cast<unsigned char>(*in));
      ++in;
      --inLeft;
    }
  }
  iconv_close(converter);
  return result;
}

}  // namespace korvex::runner
