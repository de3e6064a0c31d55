// A failure on a thread a command starts ends that command with its error, never the process, and
// leaves the next command to answer as if it had not happened: a Decimal overflow on a worker or
// in the loader's masking pool answers "число слишком велико", a thread that cannot start answers
// its own error. Checked through the command table and through the window's dispatcher.
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app/commands/dispatch.hpp"
#include "app/state.hpp"
#include "core/decimal.hpp"
#include "core/sys/workers.hpp"
#include "core/testing/db.hpp"
#include "tools/book_data.hpp"

namespace vornelok::thread_failures_test {
namespace {

namespace fs = std::filesystem;
using sys::NextThread;

// Enough rows for the loader to mask on a pool of its own beside the reader.
constexpr std::size_t kOperations = 3000;
constexpr std::string_view kNotStarted = "не удалось запустить поток: ";

struct Fault {
    NextThread what;
    std::string_view error;  // what the command answers
};
constexpr Fault kFaults[] = {{NextThread::overflows, kTooLarge}, {NextThread::fails_to_start, kNotStarted}};

constexpr std::string_view kOverview = R"({"start":"2024-01-01","end":"2024-12-31"})";
constexpr std::string_view kAnalytics = R"({"start":"2015-01-01","end":"2025-12-31"})";

// A data folder with a generated book, its place in VORNELOK_DATA, and threads for every step.
class ThreadFailures : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        fs::create_directories(dir().path() / "data");
        auto done = tools::book_data::generate(dir().path() / "data" / "vornelok.db", "", {.operations = kOperations});
        ASSERT_TRUE(done) << done.error();
    }

    void SetUp() override {
        ::setenv("VORNELOK_DATA", dir().path().c_str(), 1);
        ::setenv("VORNELOK_WORKERS", "4", 1);
    }
    void TearDown() override {
        sys::next_thread(NextThread::usual);
        ::unsetenv("VORNELOK_WORKERS");
    }

    static testing::TempDir& dir() {
        static testing::TempDir made;
        return made;
    }

    static state::Options today() { return {.startup = {}, .today = *date::parse_ymd("2025-01-01"), .emit = {}}; }

    // The reply, or the error marked as one.
    static std::string answer(state::AppState& state, std::string_view command, std::string_view args) {
        auto got = commands::dispatch::call(state, command, args);
        return got ? *got : "ошибка: " + got.error();
    }

    // With `fault` on the next thread the command starts it answers the fault's error; asked again,
    // what it answers where nothing failed.
    static void fails_once_then_answers(state::AppState& state, const Fault& fault, std::string_view command,
                                        std::string_view args, const std::string& want) {
        SCOPED_TRACE(fault.error);
        sys::next_thread(fault.what);
        std::string got = answer(state, command, args);
        EXPECT_TRUE(got.starts_with(fmt::format("ошибка: {}", fault.error))) << got.substr(0, 200);
        EXPECT_EQ(answer(state, command, args), want);
    }

    // What the command answers in a process where nothing failed.
    static std::string usual(std::string_view command, std::string_view args) {
        state::AppState state{today()};
        return answer(state, command, args);
    }
};

TEST_F(ThreadFailures, OneInTheMaskingPoolEndsTheLoadingCommandOnly) {
    std::string want = usual("overview", kOverview);
    ASSERT_FALSE(want.starts_with("ошибка")) << want;
    for (const Fault& fault : kFaults) {
        // The loader starts its masking pool before anything else of the command.
        state::AppState state{today()};
        fails_once_then_answers(state, fault, "overview", kOverview, want);
    }
}

TEST_F(ThreadFailures, OneOnAWorkerOfALoadedBookEndsItsCommandOnly) {
    std::string want = usual("analytics", kAnalytics);
    ASSERT_FALSE(want.starts_with("ошибка")) << want;
    state::AppState state{today()};
    ASSERT_FALSE(answer(state, "overview", kOverview).starts_with("ошибка"));
    for (const Fault& fault : kFaults) fails_once_then_answers(state, fault, "analytics", kAnalytics, want);
}

TEST_F(ThreadFailures, TheWindowsDispatcherAnswersThemAndGoesOn) {
    std::string want = usual("analytics", kAnalytics);
    state::AppState state{today()};
    commands::dispatch::Dispatcher dispatcher(state);
    auto ask = [&](std::string_view command, std::string_view args) {
        auto replied = std::make_shared<std::promise<Result<std::string>>>();
        auto future = replied->get_future();
        EXPECT_TRUE(dispatcher.dispatch(command, std::string(args),
                                        [replied](Result<std::string> got) { replied->set_value(std::move(got)); }));
        auto got = future.get();
        return got ? *got : "ошибка: " + got.error();
    };
    sys::next_thread(NextThread::fails_to_start);  // the command's own thread
    EXPECT_TRUE(ask("analytics", kAnalytics).starts_with(fmt::format("ошибка: {}", kNotStarted)));
    EXPECT_EQ(ask("analytics", kAnalytics), want);
}

}  // namespace
}  // namespace vornelok::thread_failures_test
