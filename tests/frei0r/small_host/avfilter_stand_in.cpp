// Stands in for ffmpeg's avfilter-N.dll: hands a frame to the plug-in from
// code inside a DLL of that name.
#include <cstdint>

using Update = void (*)(void*, double, const uint32_t*, uint32_t*);

extern "C" __declspec(dllexport) void callUpdate(Update update, void* instance, const uint32_t* in,
                                                 uint32_t* out) {
  update(instance, 0.0, in, out);
  // Not a tail call: the plug-in must see its return address in this DLL.
  asm volatile("" ::: "memory");
}
