// libFuzzer entry: YUV4MPEG2 streams through the tool's reader and filter.
#include "fuzz/fuzz_cases.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  korvex::fuzz::sharpenY4mBytes(data, size);
  return 0;
}
