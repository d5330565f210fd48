// The switch that holds a program to a narrower kernel set than its
// processor has, so that whole runs can be compared across the sets: the
// environment's KORVEX_KERNELS, one of scalar, sse2, avx2 or avx512 on x86
// and scalar or neon on aarch64. The
// tests and the benchmark hold the engine they link in to it, and the hosts
// their own conversion loops; the module itself never reads it.
#pragma once

#include <string>

namespace korvex::runner {

// Empty when the switch is unset or names one of the sets this processor
// runs (names, narrowest first); otherwise a message naming what it names
// and those sets, for a program to refuse the run with.
std::string kernelSwitchProblem(const char* const* names, int count);

// Whether a kernel set of this name may run: always when the switch is unset
// or names no set we know, otherwise when the set is no wider than the one it
// names. A set of another family (wasm128) is never held back.
bool kernelSetAllowed(const char* name);

// Of sets ordered narrowest first, the widest that kernelSetAllowed lets run
// (the first when none is allowed).
template <typename Set>
const Set* widestAllowed(const Set* const* sets, int count) {
  const Set* chosen = sets[0];
  for (int i = 0; i < count; ++i)
    if (sets[i] != nullptr && kernelSetAllowed(sets[i]->name)) chosen = sets[i];
  return chosen;
}

}  // namespace korvex::runner
