// Calls 32-bit x86 code with a stack of a chosen alignment. A 32-bit Windows
// host may call module code with esp aligned to 4 only; tests and our own
// host use this to reproduce that on Linux, where the ABI wants 16.
#pragma once

#include <cstdint>
#include <type_traits>

#if !defined(__i386__)
#error "stack_call.h is for 32-bit x86 hosts only"
#endif

// Pushes arguments[0..count) (arguments[0] at the lowest address) so that esp
// is congruent to `misalignment` mod 16 at the call instruction, calls
// `function` and returns eax. Works for cdecl and stdcall callees alike.
extern "C" uint32_t korvexCallWithStack(const void* function, const uint32_t* arguments, uint32_t count,
                                        uint32_t misalignment);

namespace korvex::pe_loader {

namespace stack_call_detail {

template <typename T>
uint32_t toStackWord(T value) {
  static_assert(sizeof(T) <= sizeof(uint32_t), "only 32-bit arguments go on the stack as one word");
  if constexpr (std::is_null_pointer_v<T>) {
    return 0;
  } else if constexpr (std::is_pointer_v<T>) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(value));
  } else {
    static_assert(std::is_integral_v<T> || std::is_enum_v<T>, "arguments must be pointers or integers");
    return static_cast<uint32_t>(value);
  }
}

}  // namespace stack_call_detail

// callWithStack<R>(function, misalignment, args...): the typed form of
// korvexCallWithStack for pointer and integer arguments, returning R from eax
// (void, an integer or a pointer; not floating point, which comes back in st0).
template <typename R, typename Function, typename... Args>
R callWithStack(Function function, uint32_t misalignment, Args... args) {
  static_assert(std::is_pointer_v<Function>, "function must be a pointer");
  static_assert(!std::is_floating_point_v<R>, "floating-point results are not returned in eax");
  const uint32_t words[sizeof...(Args) + 1] = {stack_call_detail::toStackWord(args)..., 0};
  const uint32_t result = korvexCallWithStack(reinterpret_cast<const void*>(function), words,
                                              static_cast<uint32_t>(sizeof...(Args)), misalignment);
  if constexpr (std::is_void_v<R>) {
    (void)result;
  } else if constexpr (std::is_pointer_v<R>) {
    return reinterpret_cast<R>(static_cast<uintptr_t>(result));
  } else {
    static_assert(sizeof(R) <= sizeof(uint32_t), "results wider than eax are not returned");
    return static_cast<R>(result);
  }
}

}  // namespace korvex::pe_loader
