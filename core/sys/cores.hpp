// How many processors this process may run on: a `taskset` or a container may allow fewer than
// the machine has, and work spread over more threads than that only waits.
#pragma once

#include <cstddef>

namespace vornelok::sys {

// At least 1.
std::size_t usable_cores();

}  // namespace vornelok::sys
