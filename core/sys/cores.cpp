/*
 * Counts the processors in the calling thread's affinity mask.
 */
#include "core/sys/cores.hpp"

#include <sched.h>

#include <algorithm>
#include <thread>

namespace vornelok::sys {

std::size_t usable_cores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<std::size_t>(std::max(CPU_COUNT(&set), 1));
    // Used when the mask cannot be read; `hardware_concurrency` may answer 0, hence the floor.
    return std::max<std::size_t>(std::thread::hardware_concurrency(), 1);
}

}  // namespace vornelok::sys
