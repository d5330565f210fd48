// How large a frame or picture korvex takes, the same for every input
// format: 8K video and large stills with room to spare, far below what the
// module's frame and the tool's memory could not hold.
#pragma once

#include <cstdint>

namespace korvex::tool {

constexpr int32_t kMaxSide = 32768;
constexpr int64_t kMaxPixels = int64_t{1} << 27;

}  // namespace korvex::tool
