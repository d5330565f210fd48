// How many threads a host of the module should run by default.
#pragma once

namespace korvex::runner {

// Every core this process may run on (its affinity, which in a container can
// be fewer than the machine has), at least 1 and at most maximum.
int usableCores(int maximum);

// The logical processors this process may run on, or 0 when the system
// does not say.
int coresOfThisProcess();

}  // namespace korvex::runner
