// The system's memory calls behind HostBlock: pages whose access can be
// taken away, and blocks aligned for the module's planes.
#pragma once

#include <cstddef>

namespace korvex::runner {

size_t systemPageSize();
// Readable and writable pages, or null.
void* mapPages(size_t bytes);
// Makes these pages inaccessible, so that any touch faults.
void guardPages(void* start, size_t bytes);
void unmapPages(void* start, size_t bytes);

// A block of bytes (a multiple of alignment) at an alignment boundary, or null.
void* allocateAligned(size_t alignment, size_t bytes);
void releaseAligned(void* block);

}  // namespace korvex::runner
