// Standard input and output as the caller left them. A closed one is
// named as such, and its descriptor stays taken (by the null device) for the
// whole run, so that no file the tool opens becomes its stdout by accident.
#pragma once

namespace korvex::tool {

// Call once, before the tool opens any file.
void holdStandardStreams();
bool standardInputClosed();
bool standardOutputClosed();

}  // namespace korvex::tool
