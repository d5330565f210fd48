#include <dlfcn.h>

#include <cstring>

#include "frei0r/padded_rows.h"

namespace korvex::frei0r {

bool calledFromLibavfilter(const void* returnAddress) {
  Dl_info where{};
  if (dladdr(returnAddress, &where) == 0 || where.dli_fname == nullptr) return false;
  const char* slash = std::strrchr(where.dli_fname, '/');
  const char* file = slash != nullptr ? slash + 1 : where.dli_fname;
  return std::strncmp(file, "libavfilter.", std::strlen("libavfilter.")) == 0;
}

}  // namespace korvex::frei0r
