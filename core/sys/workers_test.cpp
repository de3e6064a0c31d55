#include "core/sys/workers.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/decimal.hpp"

namespace vornelok::sys::workers_test {
namespace {

constexpr std::size_t kWorkers = 4;

// Stretch `w` finishes only after every later stretch has, so the last stretch fails first: the
// answer must still be the earliest stretch's.
struct LastFirst {
    std::atomic<std::size_t> unfinished{kWorkers};
    std::atomic<int> ran{0};

    void wait_for_later(std::size_t w) {
        for (std::size_t left = unfinished.load(); left != w + 1; left = unfinished.load()) unfinished.wait(left);
    }
    void finish(std::size_t w) {
        ++ran;
        unfinished.store(w);
        unfinished.notify_all();
    }
};

TEST(Split, CarriesTheEarliestFailingStretchsErrorOrException) {
    struct Case {
        std::set<std::size_t> failing;
        bool throws;
    };
    for (const auto& [failing, throws] : std::initializer_list<Case>{
             {{0}, false}, {{3}, false}, {{1, 3}, false}, {{0, 1, 2, 3}, false},
             {{0}, true}, {{2}, true}, {{2, 3}, true}, {{0, 1, 2, 3}, true},
         }) {
        SCOPED_TRACE(::testing::PrintToString(failing) + (throws ? " throw" : " error"));
        std::string want = "отказ " + std::to_string(*failing.begin());
        for (int run = 0; run < 5; ++run) {
            LastFirst order;
            auto each = [&](std::size_t w, std::size_t, std::size_t) -> Status {
                order.wait_for_later(w);
                order.finish(w);
                if (!failing.contains(w)) return {};
                if (throws) throw std::runtime_error("отказ " + std::to_string(w));
                return fail("отказ {}", w);
            };
            std::string got;
            try {
                Status answer = split(kWorkers * 10, kWorkers, each);
                got = answer ? "ok" : answer.error();
            } catch (const std::runtime_error& error) {
                got = error.what();
            }
            EXPECT_EQ(got, want);
            EXPECT_EQ(order.ran.load(), int(kWorkers));  // every stretch ran to its end
        }
    }
}

TEST(Split, WorkersThatAnswerNothingRethrowTheEarliestException) {
    LastFirst order;
    std::vector<int> done(kWorkers, 0);
    try {
        split(kWorkers, kWorkers, [&](std::size_t w, std::size_t, std::size_t) {
            order.wait_for_later(w);
            order.finish(w);
            done[w] = 1;
            if (w != 0) throw std::out_of_range("stretch " + std::to_string(w));
        });
        FAIL() << "no exception";
    } catch (const std::out_of_range& error) {
        EXPECT_STREQ(error.what(), "stretch 1");
    }
    EXPECT_EQ(done, std::vector<int>(kWorkers, 1));
}

TEST(Split, SucceedsWithEveryStretchCoveredOnce) {
    std::vector<int> seen(1000, 0);
    Status answer = split(seen.size(), kWorkers, [&](std::size_t, std::size_t begin, std::size_t end) -> Status {
        for (std::size_t i = begin; i < end; ++i) ++seen[i];
        return {};
    });
    EXPECT_TRUE(answer);
    EXPECT_EQ(seen, std::vector<int>(seen.size(), 1));
}

TEST(Together, AnswersHeresFailureFirstAndJoinsBoth) {
    for (int run = 0; run < 5; ++run) {
        std::atomic<bool> beside_done = false;
        Status answer = together([&]() -> Status { return fail("здесь"); },
                                 [&]() -> Status {
                                     beside_done = true;
                                     return fail("рядом");
                                 });
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error(), "здесь");
        EXPECT_TRUE(beside_done);
    }
    EXPECT_THROW(together([] {}, [] { throw std::runtime_error("рядом"); }), std::runtime_error);
}

// The text of the Failure `work` raises, or "ok".
template <class Work>
std::string failure_of(Work work) {
    try {
        work();
        return "ok";
    } catch (const Failure& failure) {
        return failure.text();
    }
}

TEST(Split, AnOverflowOnAWorkerReachesTheCallerAsTooLarge) {
    Decimal huge = *Decimal::from_parts(Decimal::Mantissa(1) << 120, 0);
    std::vector<int> done(kWorkers, 0);
    std::string got = failure_of([&] {
        split(kWorkers, kWorkers, [&](std::size_t w, std::size_t, std::size_t) {
            done[w] = 1;
            if (w == 2) (void)(huge * huge);
        });
    });
    EXPECT_EQ(got, kTooLarge);
    EXPECT_EQ(done, std::vector<int>(kWorkers, 1));
}

TEST(Split, AThreadThatCannotStartFailsTheCallAndTheNextOneRuns) {
    std::atomic<int> ran = 0;
    auto each = [&](std::size_t, std::size_t, std::size_t) { ++ran; };
    next_thread(NextThread::fails_to_start);
    std::string got = failure_of([&] { split(kWorkers, kWorkers, each); });
    EXPECT_TRUE(got.starts_with("не удалось запустить поток: ")) << got;
    EXPECT_EQ(ran.load(), int(kWorkers) - 1);  // the others ran and were waited for
    EXPECT_EQ(failure_of([&] { split(kWorkers, kWorkers, each); }), "ok");
    EXPECT_EQ(ran.load(), 2 * int(kWorkers) - 1);
}

TEST(Split, AnOverflowingThreadFailsTheCallAsTooLarge) {
    next_thread(NextThread::overflows);
    EXPECT_EQ(failure_of([] { together([] {}, [] {}); }), kTooLarge);
    EXPECT_EQ(failure_of([] { together([] {}, [] {}); }), "ok");
}

TEST(Crew, JoinRethrowsTheFailureOfTheFirstStartedJobThatFailed) {
    Crew crew;
    std::promise<void> later_failed;
    crew.start([] {});
    crew.start([&] {
        later_failed.get_future().wait();
        throw Failure("второй");
    });
    crew.start([&] {
        try {
            throw Failure("третий");
        } catch (...) {
            later_failed.set_value();
            throw;
        }
    });
    EXPECT_EQ(failure_of([&] { crew.join(); }), "второй");
}

// Where each round opens and closes: `opening` with the round's end and whether it is the last,
// `between` with the items done. An item records how many rounds had opened when it ran.
struct Sequence {
    std::vector<std::pair<std::size_t, bool>> opened;
    std::vector<std::size_t> done_before;

    // The rounds of `round` items over `count`: their openings and the decisions between them.
    static Sequence of(std::size_t count, std::size_t round) {
        Sequence out;
        for (std::size_t end = round; end < count; end += round) {
            out.opened.emplace_back(end, false);
            out.done_before.push_back(end);
        }
        out.opened.emplace_back(count, true);
        return out;
    }
};

struct Log : Sequence {
    std::atomic<std::size_t> decided = 0;  // `done_before`'s size, for a thread that waits for it

    Rounds::Opening opening() {
        return [this](std::size_t end, bool last) { opened.emplace_back(end, last); };
    }
    Rounds::Between between() {
        return [this](std::size_t done) {
            done_before.push_back(done);
            ++decided;
            decided.notify_all();
        };
    }
    void wait_for(std::size_t decisions) {
        for (std::size_t now = decided.load(); now < decisions; now = decided.load()) decided.wait(now);
    }
};

// Items in rounds on threads that live through them all: each round opens before its first item
// runs, `between` runs once after each round but the last, and no item runs before the rounds
// ahead of its own are done, whether the crew started or its first thread could not (the calling
// thread then works on).
TEST(Rounds, EachItemRunsAfterTheRoundsBeforeItsOwn) {
    constexpr std::size_t kItems = 1000, kRound = 96;
    for (bool starts : {true, false}) {
        SCOPED_TRACE(starts);
        Log log;
        std::vector<std::size_t> seen(kItems, kItems);
        Rounds rounds(kItems, [](std::size_t end) { return end + kRound; }, log.opening(), log.between());
        auto work = [&] {
            rounds.work([&](std::size_t i) { seen[i] = log.opened.size(); }, [] {});
        };
        if (!starts) next_thread(NextThread::fails_to_start);
        Crew crew;
        for (std::size_t w = 1; w < kWorkers; ++w) crew.start(work);
        work();
        std::string joined = failure_of([&] { crew.join(); });
        EXPECT_EQ(joined.starts_with("не удалось запустить поток: "), !starts) << joined;
        Sequence expected = Sequence::of(kItems, kRound);
        EXPECT_EQ(log.opened, expected.opened);
        EXPECT_EQ(log.done_before, expected.done_before);
        for (std::size_t i = 0; i < kItems; ++i) ASSERT_EQ(seen[i], i / kRound + 1) << i;
    }
}

// Items that come while the rounds run: a round opens only once an item past its end is published
// or every item is known, so its end and whether it is the last are the same on every schedule,
// also where the items published stop right at a round's end and the threads have done every round
// before it when the count comes; each item runs after the rounds before its own, and the last
// round ends at the last item, wherever that falls. A stop ends the threads still waiting for items.
TEST(Rounds, ARoundOfItemsThatComeOpensOnceItsEndIsSure) {
    constexpr std::size_t kRound = 96;
    struct Case {
        std::size_t count, step;
    };
    for (Case c : {Case{1000, 37}, Case{995, 37}, Case{5 * kRound, 37}, Case{5 * kRound, 32}, Case{5 * kRound, 96}}) {
        SCOPED_TRACE(::testing::Message() << c.count << " by " << c.step);
        Log log;
        std::vector<std::size_t> seen(c.count, c.count);
        std::atomic<std::size_t> published = 0;
        std::atomic<bool> closed = false, early = false;
        Rounds rounds([](std::size_t end) { return end + kRound; }, log.opening(), log.between());
        auto work = [&] {
            rounds.work(
                [&](std::size_t i) {
                    std::size_t end = (i / kRound + 1) * kRound;
                    if (!closed.load() && published.load() <= end) early = true;
                    seen[i] = log.opened.size();
                },
                [] {});
        };
        Crew crew;
        for (std::size_t w = 1; w < kWorkers; ++w) crew.start(work);
        for (std::size_t ready = c.step; ready <= c.count; ready += c.step) {
            published = ready;
            rounds.publish(ready);
        }
        Sequence expected = Sequence::of(c.count, kRound);
        log.wait_for(expected.done_before.size());
        closed = true;
        rounds.close(c.count);
        work();
        crew.join();
        EXPECT_FALSE(early);
        EXPECT_EQ(log.opened, expected.opened);
        EXPECT_EQ(log.done_before, expected.done_before);
        for (std::size_t i = 0; i < c.count; ++i) ASSERT_EQ(seen[i], i / kRound + 1) << i;
    }
    Rounds stopped([](std::size_t end) { return end + kRound; }, [](std::size_t, bool) {}, [](std::size_t) {});
    Crew crew;
    for (std::size_t w = 1; w < kWorkers; ++w) crew.start([&] { stopped.work([](std::size_t) {}, [] {}); });
    stopped.publish(10);
    stopped.publish(2 * kRound);
    stopped.stop();
    crew.join();
}

// An item that fails stops every thread before the next round opens; the failure reaches the
// thread that ran it, and the others end.
TEST(Rounds, AFailingItemStopsThemAll) {
    constexpr std::size_t kItems = 1000, kRound = 100;
    std::atomic<std::size_t> last = 0;
    Rounds rounds(kItems, [](std::size_t end) { return end + kRound; }, [](std::size_t, bool) {},
                  [](std::size_t) {});
    auto work = [&] {
        rounds.work(
            [&](std::size_t i) {
                last.store(std::max(last.load(), i));
                if (i == 250) throw Failure("тяжёлый");
            },
            [] {});
    };
    Crew crew;
    for (std::size_t w = 1; w < kWorkers; ++w) crew.start(work);
    std::string here = failure_of(work);
    std::string there = failure_of([&] { crew.join(); });
    EXPECT_TRUE(here == "тяжёлый" || there == "тяжёлый") << here << " / " << there;
    EXPECT_LT(last.load(), 300U);
}

// A small round is shared by the threads, not taken whole by the first: each item of a first round
// of 64 waits until a second thread has run one of it. Taken whole, the round waits out the timeout,
// which a passing run never meets.
TEST(Rounds, ASmallRoundIsSharedByTheThreads) {
    constexpr std::size_t kItems = 1000, kFirst = 64;
    Rounds rounds(kItems, [](std::size_t end) { return end == 0 ? kFirst : kItems; }, [](std::size_t, bool) {},
                  [](std::size_t) {});
    std::mutex lock;
    std::condition_variable turn;
    std::set<std::thread::id> threads;
    bool shared = true;
    auto work = [&] {
        rounds.work(
            [&](std::size_t i) {
                if (i >= kFirst) return;
                std::unique_lock hold(lock);
                threads.insert(std::this_thread::get_id());
                turn.notify_all();
                if (shared && !turn.wait_for(hold, std::chrono::seconds(60), [&] { return threads.size() > 1; }))
                    shared = false;
            },
            [] {});
    };
    Crew crew;
    for (std::size_t w = 1; w < kWorkers; ++w) crew.start(work);
    work();
    crew.join();
    EXPECT_TRUE(shared);
}

TEST(Detach, HandsTheJobsExceptionToItsThreadAndAStartFailureToTheCaller) {
    std::promise<std::string> told;
    auto started = detach([] { throw Failure(std::string(kTooLarge)); },
                          [&](std::string_view what) { told.set_value(std::string(what)); });
    ASSERT_TRUE(started) << started.error();
    EXPECT_EQ(told.get_future().get(), kTooLarge);

    next_thread(NextThread::fails_to_start);
    bool ran = false;
    auto refused = detach([&] { ran = true; }, [](std::string_view) {});
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().starts_with("не удалось запустить поток: ")) << refused.error();
    EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace vornelok::sys::workers_test
