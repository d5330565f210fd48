/*
 * Implements the host memory calls with POSIX mmap, mprotect and munmap for page runs, and
 * aligned_alloc with free for aligned blocks.
 */
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>

#include "runner/host_memory.h"

namespace korvex::runner {

size_t systemPageSize() { return static_cast<size_t>(sysconf(_SC_PAGESIZE)); }

void* mapPages(size_t bytes) {
  void* start = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return start == MAP_FAILED ? nullptr : start;
}

void guardPages(void* start, size_t bytes) { mprotect(start, bytes, PROT_NONE); }

void unmapPages(void* start, size_t bytes) { munmap(start, bytes); }

// aligned_alloc takes a size that is a multiple of the alignment, which HostBlock's rounding
// keeps.
void* allocateAligned(size_t alignment, size_t bytes) { return std::aligned_alloc(alignment, bytes); }

void releaseAligned(void* block) { std::free(block); }

}  // namespace korvex::runner
