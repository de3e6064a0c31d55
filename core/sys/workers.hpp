// Work over a long list shared among threads: the list is cut into contiguous stretches, one per
// thread, the calling thread taking the first. Each stretch is handed over whole, so a worker
// writes only to its own elements and its own results; nothing is shared while they run. A
// worker's failure, an error it answers or an exception it throws, is handed back to the caller
// once every worker has returned, so no worker ends the process and nothing a worker reads is
// freed under it. Every thread the program starts goes through `launch` below.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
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

// Every thread of the program starts here: `job` on a new thread, what it throws handed to `thrown`
// there (which must not throw itself); or the error of a thread that could not start ("не удалось
// запустить поток: {}").
Result<std::jthread> launch(std::function<void()> job, std::function<void(std::exception_ptr)> thrown);

// Threads started to run beside the caller. What each job throws is kept, and a thread that could
// not start counts as a job that raised its error as Failure; `join` waits for every job and then
// rethrows the failure of the job started first among those that failed. A crew destroyed without
// `join` waits for its jobs and drops their failures: that happens only while another leaves.
class Crew {
public:
    Crew() = default;
    Crew(const Crew&) = delete;
    Crew& operator=(const Crew&) = delete;
    ~Crew() { threads_.clear(); }

    void start(std::function<void()> job) {
        std::exception_ptr& thrown = thrown_.emplace_back();
        auto started = launch(std::move(job), [&thrown](std::exception_ptr failure) { thrown = failure; });
        if (started)
            threads_.push_back(std::move(*started));
        else
            thrown = std::make_exception_ptr(Failure(std::move(started.error())));
    }

    // Waits for every job; the failure of each, in the order they were started (null: none).
    const std::deque<std::exception_ptr>& wait() {
        threads_.clear();
        return thrown_;
    }

    void join() {
        for (const std::exception_ptr& thrown : wait())
            if (thrown) std::rethrow_exception(thrown);
    }

private:
    std::deque<std::exception_ptr> thrown_;  // a deque: a running job writes to its own
    std::vector<std::jthread> threads_;      // declared last: joined before what they write goes
};

// Calls `each(worker, begin, end)` for `workers` contiguous stretches of [0, count) at once, and
// returns when every call has. Stretch `worker` precedes stretch `worker + 1`. `each` returns
// nothing or a Status; `split` returns the same: the failure of the earliest stretch that failed,
// whichever finished first. An exception thrown by a call, or a thread that could not start for
// it, counts as its stretch's failure and is rethrown here.
template <class Each>
auto split(std::size_t count, std::size_t workers, Each&& each) {
    using Answer = std::invoke_result_t<Each&, std::size_t, std::size_t, std::size_t>;
    static_assert(std::is_void_v<Answer> || std::is_same_v<Answer, Status>, "a worker answers nothing or a Status");
    workers = std::clamp<std::size_t>(workers, 1, std::max<std::size_t>(count, 1));
    auto bound = [&](std::size_t w) { return count * w / workers; };
    std::vector<Status> answers(workers);
    auto run = [&](std::size_t w) {
        if constexpr (std::is_void_v<Answer>)
            each(w, bound(w), bound(w + 1));
        else
            answers[w] = each(w, bound(w), bound(w + 1));
    };
    std::exception_ptr own;
    Crew crew;
    for (std::size_t w = 1; w < workers; ++w) crew.start([&run, w] { run(w); });
    try {
        run(0);
    } catch (...) {
        own = std::current_exception();
    }
    const auto& thrown = crew.wait();
    for (std::size_t w = 0; w < workers; ++w) {
        if (auto failure = w == 0 ? own : thrown[w - 1]) std::rethrow_exception(failure);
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

// Items in rounds, the round after the one that ends at `end` ending at `next_end(end)` (the first
// at `next_end(0)`), on threads that live through every round: each thread calls `work`, which
// takes a few items of the open round at a time. Before a round's first item is taken,
// `opening(end, last)` runs, `end` where the round ends and `last` whether no round follows it; the
// thread that finishes a round has `between(done)` run, `done` the items before the next round,
// before that round opens (after the last round nothing runs). Starting threads for each round
// instead would cost every round their start and whatever each thread sets up for itself. Any
// number of threads may work, the calling one among them, so the rounds end even when no other
// could start; one whose item fails stops them all and passes the failure on.
//
// The items may all be known at the start, or come while the rounds run (a reader finding them):
// then `publish` says how many are ready and `close` how many there are. A round's `opening` runs,
// and its items are taken, only once its end and whether it is the last are sure, whatever the
// schedule: once an item past its end is ready, or every item is known. So a thread that works
// never publishes: it would wait for itself.
class Rounds {
public:
    using NextEnd = std::function<std::size_t(std::size_t end)>;
    using Opening = std::function<void(std::size_t end, bool last)>;
    using Between = std::function<void(std::size_t done)>;

    // `count` items, all ready.
    Rounds(std::size_t count, NextEnd next_end, Opening opening, Between between)
        : Rounds(std::move(next_end), std::move(opening), std::move(between)) {
        close(count);
    }
    // Items to come.
    Rounds(NextEnd next_end, Opening opening, Between between)
        : next_end_(std::move(next_end)), opening_(std::move(opening)), between_(std::move(between)) {}
    Rounds(const Rounds&) = delete;
    Rounds& operator=(const Rounds&) = delete;

    // The items below `ready` may be taken.
    void publish(std::size_t ready);
    // Every item is ready: `count` in all.
    void close(std::size_t count);
    // No item is taken any more: the threads that work return (those waiting too).
    void stop();

    // Takes items until every round is done: `each(item)` for each, and `settle()` after every
    // few, before they count as done.
    template <class Each, class Settle>
    void work(Each&& each, Settle&& settle) {
        try {
            for (auto some = take(); some; some = take()) {
                for (std::size_t i = some->first; i < some->second; ++i) each(i);
                settle();
                done(some->second - some->first);
            }
        } catch (...) {
            stop();
            throw;
        }
    }

private:
    std::optional<std::pair<std::size_t, std::size_t>> take();
    void done(std::size_t items);
    // The open round's end once `from` is its start (the lock held).
    void open(std::size_t from);
    // Whether the open round's end and whether it is the last are sure (the lock held).
    bool sure() const { return opened_ && (closed_ || ready() > open_end_); }
    // Whether the open round is the last (the lock held).
    bool last() const { return closed_ && open_end_ >= count_; }

    NextEnd next_end_;
    Opening opening_;
    Between between_;
    std::mutex lock_;
    std::condition_variable turn_;
    // The items that may be taken: the publisher writes them without the lock, so a thread that
    // takes them reads what was written before.
    std::atomic<std::size_t> ready_ = 0;
    std::size_t ready() const { return ready_.load(std::memory_order_acquire); }
    // Where the publisher wakes the waiting threads next: once the open round is sure.
    std::atomic<std::size_t> wake_at_ = 0;
    std::size_t count_ = 0;      // every item, once closed
    bool closed_ = false;
    std::size_t next_ = 0;       // the first item not taken
    std::size_t done_ = 0;       // the items done
    std::size_t open_start_ = 0; // the start of the open round
    std::size_t open_end_ = 0;   // the end of the open round
    bool opened_ = false;        // the first round is open
    bool begun_ = false;         // `opening` has run for the open round
    bool stopped_ = false;
};

// Runs `job` on a thread that nobody waits for. An exception `job` throws ends only that thread,
// its text handed to `failed` there (an exception of `failed` itself ends the process); a thread
// that cannot start answers its error here.
Status detach(std::function<void()> job, std::function<void(std::string_view)> failed);

// What the next thread `launch` is asked for does: start as usual, fail to start, or start and
// overflow a Decimal before its work. Only checks of the paths that carry such failures set it.
enum class NextThread { usual, fails_to_start, overflows };
void next_thread(NextThread what);

}  // namespace vornelok::sys
