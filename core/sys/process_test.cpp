/*
 * Runs real child processes through `run`, `attempt` and `call` and checks what comes back: both
 * output streams, the exit code or signal, and the error when nothing could be started. Tables of
 * cases share one body, with the trace naming the case that failed. The children are common system
 * programs such as /bin/cat and /bin/sh, so the tests need a Unix-like host with them in place.
 */
#include "core/sys/process.hpp"

#include <csignal>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <unistd.h>

namespace vornelok::sys {
namespace {

constexpr size_t kMegabyte = 1024 * 1024;

TEST(Run, ReportsOutputsAndHowTheChildEnded) {
    struct Case {
        std::string_view name;
        Command command;
        std::optional<std::string_view> input;
        std::string_view out, err;
        std::optional<int> code, signal;
    };
    // An empty optional in a case is an expectation too: a child ended by a signal must have no
    // code, and one that exited must have no signal.
    for (const auto& c : std::initializer_list<Case>{
             // Arguments reach the program as they are: nothing expands or splits them.
             {"no shell", {"/bin/echo", {"a  b", "$(touch x)", "*", ";|&", "`id`"}}, {},
              "a  b $(touch x) * ;|& `id`\n", "", 0, {}},
             {"input", {"/bin/cat", {}}, "секрет\nвторая", "секрет\nвторая", "", 0, {}},
             {"input absent is end of input", {"/bin/cat", {}}, {}, "", "", 0, {}},
             {"error stream and code", {"/bin/sh", {"-c", "echo oops >&2; echo out; exit 3"}}, {}, "out\n",
              "oops\n", 3, {}},
             {"signal", {"/bin/sh", {"-c", "kill -TERM $$"}}, {}, "", "", {}, SIGTERM},
             {"found in PATH", {"printf", {"%s|", "x", "y"}}, {}, "x|y|", "", 0, {}},
         }) {
        SCOPED_TRACE(c.name);
        auto got = run(c.command, c.input);
        ASSERT_TRUE(got) << got.error();
        EXPECT_EQ(got->out, c.out);
        EXPECT_EQ(got->err, c.err);
        EXPECT_EQ(got->exit.code, c.code);
        EXPECT_EQ(got->exit.signal, c.signal);
        EXPECT_EQ(got->exit.success(), c.code == 0);
    }
}

// A child that fills both output pipes before reading all of its input only finishes when the
// parent writes and reads at the same time.
TEST(Run, MovesMegabytesBothWaysWithoutDeadlock) {
    std::string input(2 * kMegabyte, 'x');
    // A letter every 4096 bytes, cycling through the alphabet ('a' at 0, 'b' at 4096, 'a' again at
    // 106496), makes lost or reordered blocks show up in the comparison.
    for (size_t i = 0; i < input.size(); i += 4096) input[i] = static_cast<char>('a' + (i / 4096) % 26);
    auto echoed = run({"/bin/cat", {}}, input);
    ASSERT_TRUE(echoed) << echoed.error();
    EXPECT_EQ(echoed->out, input);

    auto both = run({"/bin/sh", {"-c", "head -c 1048576 /dev/zero >&2; head -c 1048576 /dev/zero; cat >/dev/null"}},
                    input);
    ASSERT_TRUE(both) << both.error();
    EXPECT_EQ(both->out.size(), kMegabyte);
    EXPECT_EQ(both->err.size(), kMegabyte);
    EXPECT_EQ(both->exit.code, 0);
}

// The child leaves without reading: our writes fail quietly instead of killing the caller.
TEST(Run, ChildThatIgnoresItsInputDoesNotHurtTheCaller) {
    // Four megabytes are far more than a pipe holds by default, so input is still unwritten when
    // the child exits and a write meets the closed pipe.
    auto got = run({"/bin/true", {}}, std::string(4 * kMegabyte, 'x'));
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(got->exit.code, 0);
    // `run` has to take back the SIGPIPE its own write raised; one left pending would show here.
    sigset_t pending;
    sigpending(&pending);
    EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
}

TEST(Run, ProgramThatCannotStartIsAnError) {
    auto dir = std::filesystem::temp_directory_path() / fmt::format("vornelok-run-{}", ::getpid());
    std::filesystem::create_directories(dir);
    // Created without an execute bit, so the system finds the file but refuses to execute it.
    std::ofstream(dir / "plain") << "not a program\n";
    struct Case {
        std::string program;
        std::string_view error;
    };
    for (const auto& c : std::initializer_list<Case>{
             {(dir / "missing").string(), "No such file or directory"},
             {(dir / "plain").string(), "Permission denied"},
             {"vornelok-no-such-program", "No such file or directory"},
         }) {
        SCOPED_TRACE(c.program);
        auto got = run({c.program, {}}, "input");
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error(), c.error);
        // `run` keeps only the text, so `attempt` is needed to see that the failure came before
        // the start.
        auto attempted = attempt({c.program, {}}, "input");
        ASSERT_FALSE(attempted);
        EXPECT_FALSE(attempted.error().started);
        EXPECT_FALSE(call({c.program, {}}));
    }
    std::filesystem::remove_all(dir);
}

TEST(Call, WaitsForTheExitStatus) {
    auto ok = call({"/bin/true", {}});
    ASSERT_TRUE(ok) << ok.error();
    EXPECT_TRUE(ok->success());
    auto failed = call({"/bin/sh", {"-c", "exit 4"}});
    ASSERT_TRUE(failed) << failed.error();
    EXPECT_EQ(failed->code, 4);
    EXPECT_FALSE(failed->success());
}

}  // namespace
}  // namespace vornelok::sys
