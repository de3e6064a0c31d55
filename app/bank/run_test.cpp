// The page-script runner against a scripted page on a fake clock: what it evaluates, how it
// reads the page's answers, every failure of its table, its deadlines, and one run at a time.
#include "app/bank/run.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <fstream>
#include <future>
#include <thread>

#include <sys/syscall.h>
#include <unistd.h>

#include "app/bank/scripts.hpp"
#include "app/testing/bank_window.hpp"

namespace vornelok::bank::run_test {
namespace {

using namespace std::chrono_literals;
using testing::FakeClock;
using testing::kSilent;
using testing::ScriptedPage;

// The script fields hold bare words instead of JavaScript, so a test can spell out the whole
// evaluated text, such as (ACCOUNTS)(). The scripted page never runs them.
const Bank kBank{
    .id = "t-bank",
    .title = "Т-Банк",
    .url = "https://bank.test/mybank/",
    .host = "bank.test",
    .path = "/mybank",
    .statement_script = "STATEMENT",
    .accounts_script = "ACCOUNTS",
    .store = "vornelok.t-bank.",
};
constexpr std::string_view kGone = "окно банка ушло с bank.test — вернитесь на сайт банка";
constexpr std::string_view kPdf = "JVBERi0xLjcK";  // "%PDF-1.7\n"

// Jobs differ only in the last digits of their id: jobs(2) yields 501234560 and 501234561. Their
// position in the list becomes the key that the page answers with.
std::vector<plan::Job> jobs(std::size_t count) {
    std::vector<plan::Job> list;
    for (std::size_t i = 0; i < count; ++i) list.push_back(plan::Job{"a", "Счёт", fmt::format("50123456{}", i), "2024-03-10", "2024-03-15"});
    return list;
}

// Answers with done false even for the last job, so a run that succeeds on these must have ended
// by counting results. The doubled braces are fmt's escape for a literal brace. A refused job
// carries a null error, which makes the runner supply its own text.
std::string result(int key, bool ok, std::string_view data = kPdf) {
    return ok ? fmt::format(R"({{"done":false,"result":{{"key":{},"ok":true,"data":"{}"}},"error":null}})", key, data)
              : fmt::format(R"({{"done":false,"result":{{"key":{},"ok":false,"error":null}},"error":null}})", key);
}

constexpr std::string_view kWaiting = R"({"done":false,"result":null,"error":null})";

struct Received {
    std::size_t index;
    std::string outcome;  // "pdf N bytes" or the failure text
};

// Drives run::fetch with a handler that records what it is given, in order of arrival, as an index
// and a short outcome. Tests queue the page's answers first: the first one answers the start of
// the script, the following ones answer the polls.
class Runner : public ::testing::Test {
protected:
    Status fetch(std::size_t count) {
        // Tables call this once per case within one test, so records of the previous run must go
        // first.
        received_.clear();
        // The assignment passes the member itself, so the jobs outlive the call instead of being a
        // temporary.
        return run::fetch(page_, kBank, jobs_ = jobs(count), [this](std::size_t index, Result<std::vector<unsigned char>> pdf) {
            received_.push_back({index, pdf ? fmt::format("pdf {} bytes", pdf->size()) : pdf.error()});
        }, clock_);
    }

    // Must stay declared before page_, which is constructed from it, since members are initialised
    // in declaration order.
    FakeClock clock_;
    ScriptedPage page_{clock_, "https://bank.test/mybank/"};
    std::vector<plan::Job> jobs_;
    std::vector<Received> received_;
};

TEST_F(Runner, StartsTheStatementScriptWithTheJobsAndPollsUntilEveryJobIsIn) {
    // The results come in reverse order, key 1 before key 0, to show that the handler's index
    // follows the key and not the order of arrival. No answer says done, so the run has to stop by
    // itself after the second result.
    page_.answer({"true", std::string(kWaiting), result(1, true), result(0, false)});
    ASSERT_TRUE(fetch(2));
    // The start wraps the script in parentheses and calls it with the jobs as a JSON array whose
    // object keys stand in alphabetical order. The key is a number, the position in the list.
    EXPECT_EQ(page_.scripts[0],
              R"((STATEMENT)([{"from":"2024-03-10","id":"501234560","key":0,"to":"2024-03-15"},)"
              R"({"from":"2024-03-10","id":"501234561","key":1,"to":"2024-03-15"}]))");
    // One start and three polls: one poll finds nothing, two bring a result each.
    EXPECT_EQ(page_.scripts.size(), 4u);
    for (std::size_t i = 1; i < 4; ++i) EXPECT_EQ(page_.scripts[i], scripts::statement_poll);
    // The pause comes before each poll, the first one included, so the start is at 0 and the third
    // poll at 3 × 700 = 2100 ms.
    EXPECT_EQ(page_.moments, (std::vector<std::chrono::milliseconds>{0ms, 700ms, 1400ms, 2100ms}));
    ASSERT_EQ(received_.size(), 2u);
    EXPECT_EQ(received_[0].index, 1u);
    EXPECT_EQ(received_[0].outcome, "pdf 9 bytes");
    EXPECT_EQ(received_[1].index, 0u);
    EXPECT_EQ(received_[1].outcome, "ошибка без описания");
}

TEST_F(Runner, QueriesTheAccountsScriptEvery400Milliseconds) {
    // An error next to done false must not end the query; only the answer with done true is
    // judged.
    page_.answer({"true", R"({"done":false,"value":null,"error":"ignored while running"})",
                  R"({"done":true,"value":[{"id":"1"}],"error":null})"});
    auto value = run::query(page_, kBank, clock_);
    ASSERT_TRUE(value) << value.error();
    EXPECT_EQ(value->dump(), R"([{"id":"1"}])");
    EXPECT_EQ(page_.scripts, (std::vector<std::string>{"(ACCOUNTS)()", std::string(scripts::accounts_poll),
                                                       std::string(scripts::accounts_poll)}));
    EXPECT_EQ(page_.moments, (std::vector<std::chrono::milliseconds>{0ms, 400ms, 800ms}));
}

TEST_F(Runner, PollTextsAreTheFixedOnes) {
    // The sizes are in bytes and pin the poll texts: an edit to either script that changes its
    // length has to be repeated here.
    EXPECT_EQ(scripts::accounts_poll.size(), 115u);
    EXPECT_EQ(scripts::statement_poll.size(), 186u);
    EXPECT_TRUE(scripts::statement.find("(jobs) =>") != std::string_view::npos);
    EXPECT_TRUE(scripts::accounts.find("() =>") != std::string_view::npos);
}

// Every failure of a run, each from a fresh page: the answers it gets, and the run's text.
TEST_F(Runner, FailsWithTheTextOfEachFailure) {
    struct Case {
        std::string_view why;
        std::optional<std::string> address;
        std::vector<testing::Evaluated> answers;
        std::string_view error;
    };
    // Wraps a text as an answer that did arrive, in contrast to kSilent, where none comes in time,
    // and to fail(), where the evaluation itself is refused.
    auto text = [](std::string_view json) { return testing::Evaluated(std::optional<std::string>(std::string(json))); };
    // The same answer means different things by position. A null at the start says the script did
    // not start, while a null at a poll says the page was reloaded and lost the script's globals.
    // The start accepts only the JSON value true, so the string "true" is refused. With two jobs
    // the valid keys are 0 and 1, which makes key 2 the smallest unknown one.
    std::vector<Case> cases{
        {"address unreadable", std::nullopt, {}, "адрес страницы не прочитан"},
        {"plain http", "http://bank.test/mybank/", {}, kGone},
        {"another site", "https://evil.test/mybank/", {}, kGone},
        {"a look-alike host", "https://bank.test.evil.test/mybank/", {}, kGone},
        {"dispatch refused", "https://bank.test/mybank/", {fail("WebKit: страница закрыта")}, "WebKit: страница закрыта"},
        {"start silent", "https://bank.test/mybank/", {kSilent}, "окно банка не отвечает"},
        {"start false", "https://bank.test/mybank/", {text("false")}, "скрипт банка не запустился"},
        {"start text true", "https://bank.test/mybank/", {text("\"true\"")}, "скрипт банка не запустился"},
        {"start not JSON", "https://bank.test/mybank/", {text("{tru")}, "скрипт банка не запустился"},
        {"start null (a function value)", "https://bank.test/mybank/", {text("null")}, "скрипт банка не запустился"},
        {"poll silent", "https://bank.test/mybank/", {text("true"), kSilent}, "окно банка не отвечает"},
        {"reloaded", "https://bank.test/mybank/", {text("true"), text("null")},
         "страница банка перезагрузилась — запустите снова"},
        {"unreadable", "https://bank.test/mybank/", {text("true"), text(R"({"result":null})")},
         "ответ скрипта: missing field `done`"},
        {"unknown job", "https://bank.test/mybank/", {text("true"), text(result(2, true))},
         "ответ скрипта: неизвестное задание"},
        {"done with an error", "https://bank.test/mybank/",
         {text("true"), text(R"({"done":true,"result":null,"error":"TypeError: x is undefined"})")},
         "TypeError: x is undefined"},
        {"done early", "https://bank.test/mybank/", {text("true"), text(R"({"done":true,"result":null,"error":null})")},
         "скрипт завершился, не вернув всех справок"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // An empty optional makes the address itself unreadable, which the run reports before it
        // evaluates anything.
        page_.show(c.address);
        // Replaces the queue, so answers that a failed run left unread cannot reach the next case.
        page_.answers.assign(c.answers.begin(), c.answers.end());
        auto run = fetch(2);
        ASSERT_FALSE(run);
        EXPECT_EQ(run.error(), c.error);
    }
}

TEST_F(Runner, QueryFailures) {
    struct Case {
        std::vector<std::string> answers;
        std::string_view error;
    };
    // A null value and an absent one give the same failure. When done comes with both a value and
    // an error, the error wins, and its text is passed on unchanged.
    for (const auto& c : std::initializer_list<Case>{
             {{"true", R"({"done":true,"value":null,"error":null})"}, "скрипт не вернул ответа"},
             {{"true", R"({"done":true})"}, "скрипт не вернул ответа"},
             {{"true", R"({"done":true,"value":[],"error":"Т-Банк не отдал список счетов: FAIL"})"},
              "Т-Банк не отдал список счетов: FAIL"},
             {{"true", "null"}, "страница банка перезагрузилась — запустите снова"},
             {{"true", R"({"done":"yes"})"}, "ответ скрипта: invalid type: string, expected a boolean"},
         }) {
        SCOPED_TRACE(c.error);
        page_.answers.clear();
        for (const auto& a : c.answers) page_.answers.push_back(std::optional<std::string>(a));
        auto value = run::query(page_, kBank, clock_);
        ASSERT_FALSE(value);
        EXPECT_EQ(value.error(), c.error);
    }
}

TEST_F(Runner, HandsOverWhatArrivedBeforeTheScriptEndedEarly) {
    // Three jobs, but only keys 0 and 2 arrive before done. The handler is called as each result
    // comes in, so both are already recorded when the run fails over the third.
    page_.answer({"true", result(0, true), result(2, true), R"({"done":true,"result":null,"error":null})"});
    auto run = fetch(3);
    ASSERT_FALSE(run);
    EXPECT_EQ(run.error(), "скрипт завершился, не вернув всех справок");
    ASSERT_EQ(received_.size(), 2u);
    EXPECT_EQ(received_[1].index, 2u);
}

TEST_F(Runner, AKeyReceivedTwiceCountsTwice) {
    // The run counts results, not distinct keys: two answers for key 0 complete a run of two jobs,
    // and the handler sees index 0 twice and index 1 not at all.
    page_.answer({"true", result(0, true), result(0, false)});
    ASSERT_TRUE(fetch(2));
    ASSERT_EQ(received_.size(), 2u);
    EXPECT_EQ(received_[0].index, 0u);
    EXPECT_EQ(received_[1].index, 0u);
}

TEST_F(Runner, NoJobsStartTheScriptAndSucceed) {
    // With nothing to wait for, the script is still started, with an empty array, and the run
    // returns without a single poll.
    page_.answer({"true"});
    ASSERT_TRUE(fetch(0));
    EXPECT_EQ(page_.scripts, std::vector<std::string>{"(STATEMENT)([])"});
}

TEST_F(Runner, APageOffTheBankPathButOnItsHostDoesNotEndTheRun) {
    // The run compares scheme and host but not the path, unlike the session state, which reads
    // this address as a login.
    page_.show("https://bank.test/auth/login?x=1");
    page_.answer({"true", result(0, true)});
    EXPECT_TRUE(fetch(1));
}

TEST_F(Runner, LeavingTheSiteDuringTheRunEndsItAtTheNextPoll) {
    // Evaluations are counted from 1, so 2 is the first poll. The page leaves while that poll is
    // answered, and the address is looked at again before the next one; the second waiting answer
    // therefore stays unread and only two scripts were evaluated.
    page_.on_evaluate = [this](std::size_t nth) {
        if (nth == 2) page_.show("https://evil.test/");
    };
    page_.answer({"true", std::string(kWaiting), std::string(kWaiting)});
    auto run = fetch(1);
    ASSERT_FALSE(run);
    EXPECT_EQ(run.error(), kGone);
    EXPECT_EQ(page_.scripts.size(), 2u);
}

TEST_F(Runner, TheOriginIsCheckedRightAfterTheStart) {
    // Zero jobs leave no poll that could notice the move, so this failure can only come from a
    // check between the start and the successful return.
    page_.on_evaluate = [this](std::size_t nth) {
        if (nth == 1) page_.show("https://evil.test/");
    };
    page_.answer({"true"});
    auto run = fetch(0);
    ASSERT_FALSE(run);
    EXPECT_EQ(run.error(), kGone);
}

TEST_F(Runner, AStatementRunHas240SecondsPerJob) {
    page_.answer({"true"});
    // A thousand polls 700 ms apart would last 700 s, well past the limit, so the run cannot end
    // by using up its answers.
    for (int i = 0; i < 1000; ++i) page_.answers.push_back(std::optional<std::string>(std::string(kWaiting)));
    auto run = fetch(1);
    ASSERT_FALSE(run);
    EXPECT_EQ(run.error(), "банк не ответил вовремя");
    // The last cycle began at or before 240 s; the failing one is the first to begin after.
    EXPECT_GT(page_.moments.back(), 240s);
    // In steps of 700 ms the 342nd poll falls at 239.4 s, still within the limit, and the 343rd at
    // 240.1 s, after which the run gives up.
    EXPECT_LE(page_.moments.back() - 700ms, 240s);
    // No further pause follows the last poll; the clock stands where that poll was made.
    EXPECT_EQ(clock_.elapsed(), page_.moments.back());
}

TEST_F(Runner, AnAccountsQueryTimesOutOnlyAtAPollStillRunningAfter30Seconds) {
    page_.answer({"true"});
    for (int i = 0; i < 1000; ++i) page_.answers.push_back(std::optional<std::string>(R"({"done":false})"));
    auto value = run::query(page_, kBank, clock_);
    ASSERT_FALSE(value);
    EXPECT_EQ(value.error(), "банк не ответил вовремя");
    // Polls come every 400 ms: the 75th at exactly 30.0 s is not yet late, the 76th at 30.4 s is,
    // so the last moment lies between these bounds.
    EXPECT_GT(page_.moments.back(), 30s);
    EXPECT_LE(page_.moments.back(), 30s + 400ms);

    page_.answers.clear();
    page_.answer({"true"});
    // Seventy-five running answers take the query to 30.0 s, and the 76th poll at 30.4 s finds it
    // done. Being past the limit does not matter then, because the time is judged only after a
    // poll that is still running. The clock goes on from the first query, so the limit counts from
    // each query's own start.
    for (int i = 0; i < 75; ++i) page_.answers.push_back(std::optional<std::string>(R"({"done":false})"));
    page_.answer({R"({"done":true,"value":[]})"});
    EXPECT_TRUE(run::query(page_, kBank, clock_));
}

TEST_F(Runner, ASilentPollTakesItsWholeTimeout) {
    page_.answer({"true"});
    page_.answers.push_back(kSilent);
    auto run = fetch(1);
    ASSERT_FALSE(run);
    // One pause before the first poll, then the 30 s that an evaluation may take; the fake clock
    // moves on by the whole timeout when the page stays silent.
    EXPECT_EQ(clock_.elapsed(), 700ms + 30s);
}

TEST_F(Runner, DecodeFailuresGoToTheHandlerAndTheRunGoesOn) {
    // The first file is well-formed base64 that is not a PDF, the second result claims ok without
    // any data. Both reach the handler as failures and both count as received, so the run of two
    // succeeds.
    page_.answer({"true", result(0, true, "JVBERg=="), R"({"done":false,"result":{"key":1,"ok":true}})"});
    ASSERT_TRUE(fetch(2));
    ASSERT_EQ(received_.size(), 2u);
    EXPECT_EQ(received_[0].outcome, "банк вернул не PDF");
    EXPECT_EQ(received_[1].outcome, "нет файла");
}

TEST(RunReaders, ReadObjectsAndArraysStrictly) {
    struct Case {
        std::string_view text;
        std::string_view want;  // the poll as read, or the reader's message
    };
    // Prints a poll as done, result and error, with a dash for whatever is absent; a result is
    // printed as key:ok:data:error.
    auto shown = [](const Result<run::Poll>& poll) -> std::string {
        if (!poll) return poll.error();
        std::string result = "-";
        if (poll->result) {
            result = fmt::format("{}:{}:{}:{}", poll->result->key, poll->result->ok, poll->result->data.value_or("-"),
                                 poll->result->error.value_or("-"));
        }
        return fmt::format("{} {} {}", poll->done, result, poll->error.value_or("-"));
    };
    // A struct may come as an object or as an array of its fields in order. An object may leave
    // out result and error and may carry unknown keys, even repeated ones, but a known key given
    // twice is refused. An array must have all its elements. Numbers are not converted: 1.0 is no
    // key, and 0 is no boolean.
    for (auto [text, want] : std::initializer_list<Case>{
             {R"({"done":false,"result":null,"error":null})", "false - -"},
             {R"({"done":true,"extra":[1,2],"error":"x"})", "true - x"},
             {R"([false,{"key":3,"ok":true,"data":"QQ==","error":null},null])", "false 3:true:QQ==:- -"},
             {R"([false,[3,false,null,"нет"],null])", "false 3:false:-:нет -"},
             {R"({"done":false,"done":true})", "duplicate field `done`"},
             {R"({"done":false,"result":{"key":0,"ok":true,"key":1}})", "duplicate field `key`"},
             {R"({"done":false,"other":1,"other":2})", "false - -"},
             {R"({"result":null})", "missing field `done`"},
             {R"({"done":false,"result":{"ok":true}})", "missing field `key`"},
             {R"({"done":0})", "invalid type: integer, expected a boolean"},
             {R"({"done":false,"error":5})", "invalid type: integer, expected a string"},
             {R"({"done":false,"result":{"key":-1,"ok":true}})", "invalid value: integer, expected u64"},
             {R"({"done":false,"result":{"key":1.0,"ok":true}})", "invalid type: floating point, expected u64"},
             {R"({"done":false,"result":{"key":"0","ok":true}})", "invalid type: string, expected u64"},
             {R"({"done":false,"result":"x"})", "invalid type: string, expected struct JobResult"},
             {R"([false,null])", "invalid length 2, expected struct Poll with 3 elements"},
             {R"("done")", "invalid type: string, expected struct Poll"},
         }) {
        SCOPED_TRACE(text);
        EXPECT_EQ(shown(run::read_poll(run::parse(text))), want);
    }
    // The query's array order is done, value, error; a null value reads as no value.
    auto query = run::read_query(run::parse(R"([true,null,null])"));
    ASSERT_TRUE(query) << query.error();
    EXPECT_FALSE(query->value);
    // Text cut off in the middle yields a null value instead of an exception.
    EXPECT_TRUE(run::parse("{\"done\":").value.is_null());
}

TEST(RunDecode, AcceptsOnlyWellFormedBase64OfABoundedPdf) {
    struct Case {
        std::optional<std::string> data;
        std::string_view want;  // "" when the bytes come back
    };
    // The encoding is checked before the content, so malformed text is reported as damaged and
    // only well-formed text as not a PDF. In the case ending in 1= the last digit is 53, binary
    // 110101, whose two low bits would be lost to the padding and must be zero; the digit 0 is 52,
    // binary 110100, and passes.
    for (const auto& [data, want] : std::initializer_list<Case>{
             {std::nullopt, "нет файла"},
             {"JVBERi0=", ""},
             {"JVBERi0xLjcK", ""},
             {"JVBERg==", "банк вернул не PDF"},
             {"PGh0bWw+", "банк вернул не PDF"},
             {"", "банк вернул не PDF"},
             {"JVBERi1=", "файл повреждён"},
             {"JVBERi0", "файл повреждён"},
             {"JVBERi0xLjcK=", "файл повреждён"},
             {"JVBE Ri0=", "файл повреждён"},
             {"JVB=Ri0=", "файл повреждён"},
             {"JVBERi0-", "файл повреждён"},
             {"JVBERi0===", "файл повреждён"},
         }) {
        SCOPED_TRACE(data.value_or("(none)"));
        auto bytes = run::decode(data);
        EXPECT_EQ(bytes ? "" : bytes.error(), want);
    }
    auto pdf = run::decode(std::string("JVBERi0xLjcK"));
    ASSERT_TRUE(pdf);
    EXPECT_EQ(std::string(pdf->begin(), pdf->end()), "%PDF-1.7\n");
}

TEST(RunDecode, SizeBoundaries) {
    std::string data = "JVBERi0x";
    // A is the base64 digit zero, so the filling is valid and the PDF header in front stays
    // intact. The length is a multiple of four: 69,905,068 / 4 × 3 = 52,428,801.
    data.resize(69'905'068, 'A');  // 52,428,801 bytes: a 50 MiB file fits
    auto fits = run::decode(data);
    ASSERT_TRUE(fits) << fits.error();
    EXPECT_EQ(fits->size(), 52'428'801u);
    data.resize(69'905'070, 'A');  // allowed by size, but no padded text has this length
    EXPECT_EQ(run::decode(data).error(), "файл повреждён");
    // This length is no multiple of four either, yet the answer is about size: the limit is tested
    // before the form.
    data.resize(69'905'071, 'A');
    EXPECT_EQ(run::decode(data).error(), "файл слишком большой");
}

// Whether the thread `tid` of this process sleeps in the kernel on the futex word at `word`, as a
// thread does that waits for a locked std::mutex.
bool waits_on(pid_t tid, const void* word) {
    // The file starts with the system call's number and its first argument in hex, which for a
    // futex call is the address of the word. For a thread that is running it holds a word instead
    // of a number, so the reading fails and the answer is false.
    std::ifstream in(fmt::format("/proc/self/task/{}/syscall", tid));
    long number = -1;
    std::string address;
    in >> number >> address;
    // Comparing with the mutex's own address relies on its futex word lying at its very start.
    return number == SYS_futex && address == fmt::format("{:#x}", reinterpret_cast<std::uintptr_t>(word));
}

TEST(RunTurn, RunsOneAfterTheOther) {
    // Each run has its own page and clock, so the turn is all that can hold the second one back.
    FakeClock first_clock, second_clock;
    ScriptedPage first(first_clock, "https://bank.test/mybank/"), second(second_clock, "https://bank.test/mybank/");
    std::promise<void> started, release;
    auto released = release.get_future().share();
    // Holds the first run inside its start, with the turn taken, until the test releases it.
    first.on_evaluate = [&](std::size_t nth) {
        if (nth != 1) return;
        EXPECT_TRUE(run::in_progress());
        started.set_value();
        released.wait();
    };
    first.answer({"true"});
    second.answer({"true"});
    auto none = [](std::size_t, Result<std::vector<unsigned char>>) {};
    std::atomic<pid_t> second_thread{0};
    std::atomic<bool> second_evaluated{false};
    second.on_evaluate = [&](std::size_t) { second_evaluated = true; };
    std::thread one([&] { EXPECT_TRUE(run::fetch(first, kBank, {}, none, first_clock)); });
    // Without this wait the second run could take the turn first.
    started.get_future().wait();
    std::thread two([&] {
        // The kernel's thread id, as the path under /proc needs it; zero means that the thread has
        // not got this far.
        second_thread = ::gettid();
        EXPECT_TRUE(run::fetch(second, kBank, {}, none, second_clock));
    });
    // The second run either waits for the turn or, were the turn not kept, evaluates at once.
    while (!second_evaluated && (second_thread == 0 || !waits_on(second_thread, &run::TURN)))
        std::this_thread::sleep_for(1ms);
    // Checked while the first run is still held, before the release lets the second one go on.
    EXPECT_FALSE(second_evaluated);
    EXPECT_TRUE(second.scripts.empty());
    release.set_value();
    one.join();
    two.join();
    EXPECT_EQ(second.scripts.size(), 1u);
    EXPECT_FALSE(run::in_progress());
}

}  // namespace
}  // namespace vornelok::bank::run_test
