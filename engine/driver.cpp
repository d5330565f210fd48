// The three hooks: derived settings, the plane cache and the two passes.
#include "engine/driver.h"

#include <cstddef>
#include <cstdint>

#include "engine/aligned_heap.h"
#include "engine/kernels.h"
#include "engine/plane_job.h"

namespace korvex {

SharpenConstants sharpenConstants;
int32_t planePitch;
RowSumPlaneCache rowSumPlaneCache;
bool settingsUpdated;

namespace {

constexpr size_t kPlaneAlignment = 16;

void deriveScalars(const int32_t* settings) {
  sharpenConstants.doubledThreshold = doubledThresholdOf(settings[kThreshold]);
  sharpenConstants.boxArea = boxAreaOf(clampedRange(settings));
}

void releasePlane() {
  if (rowSumPlaneCache.plane != nullptr) alignedFree(rowSumPlaneCache.plane);
  rowSumPlaneCache = RowSumPlaneCache{nullptr, 0, 0};
}

// The plane for a frame of this size: the cached one, or a new block. Null
// when the block cannot be had; the failed size is then not remembered.
float* planeFor(int32_t width, int32_t height, size_t bytes) {
  if (rowSumPlaneCache.plane != nullptr && width == rowSumPlaneCache.keyWidth &&
      height == rowSumPlaneCache.keyHeight)
    return rowSumPlaneCache.plane;
  releasePlane();
  float* plane = static_cast<float*>(alignedMalloc(bytes, kPlaneAlignment));
  if (plane != nullptr) rowSumPlaneCache = RowSumPlaneCache{plane, width, height};
  return plane;
}

}  // namespace
}  // namespace korvex

using namespace korvex;

int32_t UpdateSettings(FilterRecord* filter) {
  deriveScalars(filter->settings);
  settingsUpdated = true;
  return 1;
}

int32_t ProcessFrame(FilterRecord* filter, FrameRecord* frame) {
  const int32_t* settings = filter->settings;
  const int32_t width = frame->width;
  const int32_t height = frame->height;
  // A host that never called UpdateSettings would get an infinite inverse
  // area and every pixel destroyed: derive the scalars from this frame.
  if (!settingsUpdated) deriveScalars(settings);

  const float amountScale = amountScaleOf(settings[kAmount]);
  const float inverseArea = 1.0f / sharpenConstants.boxArea;
  // Without 32-bit overflow: a pitch that does not fit is refused below.
  const int64_t pitch64 = width > 0 ? (static_cast<int64_t>(width) + 7) & ~int64_t{7} : 0;
  planePitch = pitch64 <= INT32_MAX ? static_cast<int32_t>(pitch64) : 0;
  broadcast(sharpenConstants.doubledThreshold4, sharpenConstants.doubledThreshold);
  broadcast(sharpenConstants.range4, static_cast<float>(clampedRange(settings)));
  broadcast(sharpenConstants.amountScale4, amountScale);
  broadcast(sharpenConstants.inverseArea4, inverseArea);

  const uintptr_t temp = reinterpret_cast<uintptr_t>(frame->tempBuffer);
  float* lumaPlane = reinterpret_cast<float*>((temp + 15) & ~uintptr_t{15});

  if (width <= 0 || height <= 0) return 1;
  const uint64_t floats = static_cast<uint64_t>(pitch64) * static_cast<uint64_t>(height);
  if (pitch64 > INT32_MAX || floats > static_cast<uint64_t>(PTRDIFF_MAX) / sizeof(float)) return 0;
  float* rowSumPlane = planeFor(width, height, static_cast<size_t>(floats) * sizeof(float));
  if (rowSumPlane == nullptr) return 0;

  selectKernelsForFrame();
  PassContext context = {filter, frame, lumaPlane, rowSumPlane};
  filter->services->runParallel(HorizontalPass, &context, nullptr);
  filter->services->runParallel(VerticalPass, &context, nullptr);
  return 1;
}

int32_t ExitFilter() {
  releasePlane();
  return 1;
}
