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

// Items in rounds on threads that live through them all: `between` runs once after each round
// but the last, and no item runs before the rounds ahead of its own are done, whether the crew
// started or its first thread could not (the calling thread then works on).
TEST(Rounds, EachItemRunsAfterTheRoundsBeforeItsOwn) {
    constexpr std::size_t kItems = 1000, kRound = 96;
    for (bool starts : {true, false}) {
        SCOPED_TRACE(starts);
        std::vector<std::size_t> done_before;
        std::vector<std::size_t> seen(kItems, kItems);
        Rounds rounds(kItems, [](std::size_t end) { return end + kRound; },
                      [&](std::size_t done) { done_before.push_back(done); });
        auto work = [&] {
            rounds.work([&](std::size_t i) { seen[i] = done_before.size(); }, [] {});
        };
        if (!starts) next_thread(NextThread::fails_to_start);
        Crew crew;
        for (std::size_t w = 1; w < kWorkers; ++w) crew.start(work);
        work();
        std::string joined = failure_of([&] { crew.join(); });
        EXPECT_EQ(joined.starts_with("не удалось запустить поток: "), !starts) << joined;
        std::vector<std::size_t> rounds_ends;
        for (std::size_t end = kRound; end < kItems; end += kRound) rounds_ends.push_back(end);
        EXPECT_EQ(done_before, rounds_ends);
        for (std::size_t i = 0; i < kItems; ++i) ASSERT_EQ(seen[i], i / kRound) << i;
    }
}

// Items that come while the rounds run: none is taken before it is published, each runs after the
// rounds before its own, and the last round ends at the last item, wherever that falls; a stop
// ends the threads still waiting for items.
TEST(Rounds, ItemsThatComeWhileTheRoundsRunWaitForThemAndForTheirRound) {
    constexpr std::size_t kItems = 1000, kRound = 96, kStep = 37;
    for (std::size_t count : {kItems, kItems - 5, std::size_t{5 * kRound}}) {
        SCOPED_TRACE(count);
        std::vector<std::size_t> done_before;
        std::vector<std::size_t> seen(count, kItems);
        std::atomic<std::size_t> published = 0;
        std::atomic<bool> early = false;
        Rounds rounds([](std::size_t end) { return end + kRound; },
                      [&](std::size_t done) { done_before.push_back(done); });
        auto work = [&] {
            rounds.work(
                [&](std::size_t i) {
                    if (i >= published.load()) early = true;
                    seen[i] = done_before.size();
                },
                [] {});
        };
        Crew crew;
        for (std::size_t w = 1; w < kWorkers; ++w) crew.start(work);
        for (std::size_t ready = kStep; ready < count; ready += kStep) {
            published = ready;
            rounds.publish(ready);
        }
        published = count;
        rounds.close(count);
        work();
        crew.join();
        EXPECT_FALSE(early);
        std::vector<std::size_t> rounds_ends;
        for (std::size_t end = kRound; end < count; end += kRound) rounds_ends.push_back(end);
        EXPECT_EQ(done_before, rounds_ends);
        for (std::size_t i = 0; i < count; ++i) ASSERT_EQ(seen[i], i / kRound) << i;
    }
    Rounds stopped([](std::size_t end) { return end + kRound; }, [](std::size_t) {});
    Crew crew;
    for (std::size_t w = 1; w < kWorkers; ++w) crew.start([&] { stopped.work([](std::size_t) {}, [] {}); });
    stopped.publish(10);
    stopped.stop();
    crew.join();
}

// Items published by the items themselves, each last one ready publishing the next few: a thread
// that took an item not yet published would run it before it is, whatever the schedule.
TEST(Rounds, NoItemIsTakenBeforeItIsPublished) {
    constexpr std::size_t kItems = 1000, kRound = 96, kStep = 37;
    std::size_t published = kStep;
    bool early = false;
    Rounds rounds([](std::size_t end) { return end + kRound; }, [](std::size_t) {});
    rounds.publish(published);
    rounds.work(
        [&](std::size_t i) {
            if (i >= published) early = true;
            if (i + 1 != published) return;
            published = std::min(published + kStep, kItems);
            if (published == kItems)
                rounds.close(kItems);
            else
                rounds.publish(published);
        },
        [] {});
    EXPECT_FALSE(early);
    EXPECT_EQ(published, kItems);
}

// An item that fails stops every thread before the next round opens; the failure reaches the
// thread that ran it, and the others end.
TEST(Rounds, AFailingItemStopsThemAll) {
    constexpr std::size_t kItems = 1000, kRound = 100;
    std::atomic<std::size_t> last = 0;
    Rounds rounds(kItems, [](std::size_t end) { return end + kRound; }, [](std::size_t) {});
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
    Rounds rounds(kItems, [](std::size_t end) { return end == 0 ? kFirst : kItems; }, [](std::size_t) {});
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
