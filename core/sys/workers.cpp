#include "core/sys/workers.hpp"

#include <sched.h>

#include <charconv>
#include <cstdlib>
#include <cstring>

namespace vornelok::sys {

std::size_t usable_cores() {
    if (const char* asked = std::getenv("VORNELOK_WORKERS")) {
        std::size_t n = 0;
        auto [end, error] = std::from_chars(asked, asked + std::strlen(asked), n);
        if (error == std::errc() && *end == '\0' && n > 0) return n;
    }
#ifdef __linux__
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<std::size_t>(std::max(CPU_COUNT(&set), 1));
#endif
    return std::max<std::size_t>(std::thread::hardware_concurrency(), 1);
}

std::size_t workers_for(std::size_t count, std::size_t least, std::size_t most) {
    return std::clamp<std::size_t>(std::min(usable_cores(), count / std::max<std::size_t>(least, 1)), 1, most);
}

}  // namespace vornelok::sys
