// How many threads a host of the module should run by default.
#pragma once

namespace korvex::runner {

// Every core this process may run on (its affinity, which in a container can
// be fewer than the machine has), at least 1 and at most maximum.
int usableCores(int maximum);

}  // namespace korvex::runner
