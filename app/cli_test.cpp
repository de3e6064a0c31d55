/*
 * Checks the command-line parser from outside: `run` hands it a list of words without the program
 * name, and the first test looks at which alternative the result holds and at its fields. The
 * second test feeds it command lines that must be refused and compares the whole error text; the
 * last looks for fixed phrases in the usage text.
 */
#include "app/cli.hpp"

#include <initializer_list>

#include <gtest/gtest.h>

namespace vornelok::cli {
namespace {

Result<Invocation> run(std::initializer_list<std::string_view> args) {
    // The span borrows the list's backing array, which outlives this call, so `parse` reads the
    // words while they still exist.
    return parse(std::span<const std::string_view>(args.begin(), args.size()));
}

TEST(Cli, ReadsTheSubcommands) {
    EXPECT_TRUE(std::holds_alternative<Help>(run({"help"}).value()));
    EXPECT_TRUE(std::holds_alternative<Help>(run({"--help"}).value()));
    EXPECT_TRUE(std::holds_alternative<Help>(run({"-h", "ignored"}).value()));

    auto inbox = std::get<Import>(run({"import"}).value());
    EXPECT_TRUE(inbox.paths.empty());
    // Each word after `import` is a path exactly as typed: the space, the trailing slash and even
    // the leading dashes of `--x.pdf` survive.
    auto files = std::get<Import>(run({"import", "a.pdf", "папка со пробелом/", "--x.pdf"}).value());
    EXPECT_EQ(files.paths, (std::vector<std::string>{"a.pdf", "папка со пробелом/", "--x.pdf"}));

    auto bare = std::get<Call>(run({"call", "about"}).value());
    EXPECT_EQ(bare.command, "about");
    EXPECT_EQ(bare.json, "{}");
    auto with_args = std::get<Call>(run({"call", "overview", R"({"start":"2024-01-01"})"}).value());
    EXPECT_EQ(with_args.json, R"({"start":"2024-01-01"})");
    EXPECT_FALSE(with_args.today);
    // Options stand between `call` and the command name; the lone `-` after the name arrives in
    // `json` unchanged.
    auto dated = std::get<Call>(run({"call", "--today", "2025-03-31", "tax_year", "-"}).value());
    EXPECT_EQ(dated.command, "tax_year");
    EXPECT_EQ(dated.json, "-");
    EXPECT_EQ(dated.today, Date(std::chrono::year(2025) / 3 / 31));
    EXPECT_FALSE(dated.broker || dated.keychain);
    // Options are recognised by name, not by position: here the date stands between the other two.
    auto faked = std::get<Call>(
        run({"call", "--keychain", "/tmp/secret-tool", "--today", "2025-03-31", "--broker", "http://127.0.0.1:1/x", "invest_sync"})
            .value());
    EXPECT_EQ(faked.command, "invest_sync");
    EXPECT_EQ(faked.today, Date(std::chrono::year(2025) / 3 / 31));
    EXPECT_EQ(faked.broker, "http://127.0.0.1:1/x");
    EXPECT_EQ(faked.keychain, "/tmp/secret-tool");
}

TEST(Cli, WrongCommandLinesAreExplained) {
    struct Case { std::initializer_list<std::string_view> args; std::string_view error; };
    for (const auto& [args, error] : std::initializer_list<Case>{
             {{}, "не указана команда"},
             {{"импорт"}, "неизвестная команда: импорт"},
             {{"call"}, "vrk call: не указана команда"},
             {{"call", "about", "{}", "x"}, "vrk call: лишний аргумент: x"},
             {{"call", "--json"}, "vrk call: не команда: --json"},
             {{"call", "--today"}, "vrk call: --today без даты"},
             {{"call", "--today", "2025-02-30", "about"}, "vrk call: --today: не дата 2025-02-30: такого дня нет в календаре"},
             {{"call", "--today", "2025-03-31"}, "vrk call: не указана команда"},
             {{"call", "--broker"}, "vrk call: --broker без адреса"},
             {{"call", "--today", "2025-03-31", "--keychain"}, "vrk call: --keychain без программы"},
             {{"import", ""}, "vrk import: пустой путь"},
         }) {
        auto got = run(args);
        // Stops the test if the command line was accepted, since there is no error to read then;
        // the expected text in the message tells which row it was.
        ASSERT_FALSE(got) << error;
        EXPECT_EQ(got.error(), error);
    }
}

TEST(Cli, UsageIsRussianAndNamesBothCommands) {
    EXPECT_TRUE(usage().starts_with("использование:"));
    EXPECT_NE(usage().find("vrk import"), std::string_view::npos);
    EXPECT_NE(usage().find("vrk call"), std::string_view::npos);
}

}  // namespace
}  // namespace vornelok::cli
