/*
 * Formats one byte as a backslash, x and two upper-case hex digits.
 */
#include "runner/shift_jis.h"

#include <cstdio>

namespace korvex::runner {

std::string undecodedByte(unsigned char byte) {
  char text[8];
  std::snprintf(text, sizeof text, "\\x%02X", byte);
  return text;
}

}  // namespace korvex::runner
