// Work over a long list shared among threads: the list is cut into contiguous stretches, one per
// thread, the calling thread taking the first. Each stretch is handed over whole, so a worker
// writes only to its own elements and its own results; nothing is shared while they run. A
// worker's failure, an error it answers or an exception it throws, is handed back to the caller
// once every worker has returned, so no worker ends the process and nothing a worker reads is
// freed under it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <exception>
#include <functional>
#include <thread>
#include <type_traits>
#include <vector>

#include "core/result.hpp"

namespace vornelok::sys {

// The processors this process may run on: a `taskset` or a container may allow fewer than the
// machine has. VORNELOK_WORKERS, when a positive number, stands in for them, so that a check can
// run the threaded steps with as many threads as it likes on any machine.
std::size_t usable_cores();

// How many threads share `count` items: each gets at least `least` of them, and never more
// threads than `most` or the usable processors.
std::size_t workers_for(std::size_t count, std::size_t least, std::size_t most);

// Calls `each(worker, begin, end)` for `workers` contiguous stretches of [0, count) at once, and
// returns when every call has. Stretch `worker` precedes stretch `worker + 1`. `each` returns
// nothing or a Status; `split` returns the same: the failure of the earliest stretch that failed,
// whichever finished first. An exception thrown by a call counts as its stretch's failure and is
// rethrown here.
template <class Each>
auto split(std::size_t count, std::size_t workers, Each&& each) {
    using Answer = std::invoke_result_t<Each&, std::size_t, std::size_t, std::size_t>;
    static_assert(std::is_void_v<Answer> || std::is_same_v<Answer, Status>, "a worker answers nothing or a Status");
    workers = std::clamp<std::size_t>(workers, 1, std::max<std::size_t>(count, 1));
    auto bound = [&](std::size_t w) { return count * w / workers; };
    std::vector<std::exception_ptr> thrown(workers);
    std::vector<Status> answers(workers);
    auto run = [&](std::size_t w) noexcept {
        try {
            if constexpr (std::is_void_v<Answer>)
                each(w, bound(w), bound(w + 1));
            else
                answers[w] = each(w, bound(w), bound(w + 1));
        } catch (...) {
            thrown[w] = std::current_exception();
        }
    };
    {
        std::vector<std::jthread> threads;
        threads.reserve(workers - 1);
        for (std::size_t w = 1; w < workers; ++w) threads.emplace_back(run, w);
        run(0);
    }
    for (std::size_t w = 0; w < workers; ++w) {
        if (thrown[w]) std::rethrow_exception(thrown[w]);
        if constexpr (!std::is_void_v<Answer>)
            if (!answers[w]) return answers[w];
    }
    if constexpr (!std::is_void_v<Answer>) return Status{};
}

// Runs `here` on the calling thread and `beside` on another at once, and returns when both have:
// their failures as `split`'s, `here`'s first.
template <class Here, class Beside>
auto together(Here&& here, Beside&& beside) {
    return split(2, 2, [&](std::size_t w, std::size_t, std::size_t) { return w == 0 ? here() : beside(); });
}

}  // namespace vornelok::sys
