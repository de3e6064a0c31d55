// Work over a long list shared among threads: the list is cut into contiguous stretches, one per
// thread, the calling thread taking the first. Each stretch is handed over whole, so a worker
// writes only to its own elements and its own results; nothing is shared while they run.
#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <thread>
#include <vector>

namespace vornelok::sys {

// The processors this process may run on: a `taskset` or a container may allow fewer than the
// machine has. VORNELOK_WORKERS, when a positive number, stands in for them, so that a check can
// run the threaded steps with as many threads as it likes on any machine.
std::size_t usable_cores();

// How many threads share `count` items: each gets at least `least` of them, and never more
// threads than `most` or the usable processors.
std::size_t workers_for(std::size_t count, std::size_t least, std::size_t most);

// Calls `each(worker, begin, end)` for `workers` contiguous stretches of [0, count) at once, and
// returns when every call has. Stretch `worker` precedes stretch `worker + 1`.
template <class Each>
void split(std::size_t count, std::size_t workers, Each&& each) {
    workers = std::clamp<std::size_t>(workers, 1, std::max<std::size_t>(count, 1));
    auto bound = [&](std::size_t w) { return count * w / workers; };
    {
        std::vector<std::jthread> threads;
        threads.reserve(workers - 1);
        for (std::size_t w = 1; w < workers; ++w) threads.emplace_back([&, w] { each(w, bound(w), bound(w + 1)); });
        each(std::size_t{0}, bound(0), bound(1));
    }
}

}  // namespace vornelok::sys
