#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <thread>
#include <vector>

#include "core/sys/workers.hpp"

namespace vornelok::sys {
namespace {

struct Call {
    std::size_t begin = 0, end = 0;
    std::thread::id thread;
    int calls = 0;
};

// Every item belongs to exactly one stretch, the stretches follow each other in worker order and
// differ in length by one at most, each worker is called once and on a thread of its own; the
// results written by the workers are all there when `split` returns.
TEST(Split, EachItemOnceInContiguousStretchesOnThreadsOfTheirOwn) {
    struct Case {
        std::size_t count, workers, called;
    };
    for (auto [count, workers, called] : std::initializer_list<Case>{
             {0, 4, 1},
             {1, 0, 1},
             {3, 8, 3},
             {10, 1, 1},
             {10, 3, 3},
             {100000, 8, 8},
         }) {
        SCOPED_TRACE(::testing::Message() << count << " items, " << workers << " workers");
        std::vector<Call> calls(called);
        std::vector<int> seen(count, 0);
        split(count, workers, [&](std::size_t w, std::size_t begin, std::size_t end) {
            calls.at(w) = {begin, end, std::this_thread::get_id(), calls.at(w).calls + 1};
            for (std::size_t i = begin; i < end; ++i) ++seen[i];
        });
        EXPECT_TRUE(std::ranges::all_of(seen, [](int n) { return n == 1; }));
        std::size_t next = 0, shortest = count, longest = 0;
        std::vector<std::thread::id> threads;
        for (const Call& call : calls) {
            EXPECT_EQ(call.calls, 1);
            EXPECT_EQ(call.begin, next);
            next = call.end;
            shortest = std::min(shortest, call.end - call.begin);
            longest = std::max(longest, call.end - call.begin);
            threads.push_back(call.thread);
        }
        EXPECT_EQ(next, count);
        EXPECT_LE(longest - shortest, 1u);
        EXPECT_EQ(calls.front().thread, std::this_thread::get_id());
        std::ranges::sort(threads);
        EXPECT_EQ(std::ranges::unique(threads).begin(), threads.end());
    }
}

// The threads for a list: none below the least share, never more than the most or the cores.
TEST(WorkersFor, BoundedByTheShareTheMostAndTheCores) {
    const std::size_t cores = usable_cores();
    ASSERT_GE(cores, 1u);
    struct Case {
        std::size_t count, least, most, want;
    };
    for (auto [count, least, most, want] : std::initializer_list<Case>{
             {0, 100, 8, 1},
             {99, 100, 8, 1},
             {100000, 0, 1, 1},
             {300, 100, 8, std::min<std::size_t>(cores, 3)},
             {100000, 100, 4, std::min<std::size_t>(cores, 4)},
         }) {
        SCOPED_TRACE(::testing::Message() << count << " items, at least " << least << ", at most " << most);
        EXPECT_EQ(workers_for(count, least, most), want);
    }
}

}  // namespace
}  // namespace vornelok::sys
