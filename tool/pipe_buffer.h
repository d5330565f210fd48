// Pipes to and from the tool with room for a good part of a frame.
#pragma once

namespace korvex::tool {

// When fd is a pipe, asks for a buffer of up to a mebibyte, the most a
// process may ask for unless the system allows more. With the 64 KiB a
// pipe starts with, a frame of megabytes crosses in dozens of handovers, each
// waking one side and stalling the other; a decoder or encoder on the other
// end waits less with the larger buffer. Failure changes nothing.
void enlargePipeBuffer(int fd);

}  // namespace korvex::tool
