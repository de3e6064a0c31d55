// What a start does to a book it cannot use, through `vrk` end to end: a database file cut to
// 0 bytes beside good backups is refused by every start path and every version change, so the
// file stays empty and every backup survives; another program holding the database costs one
// wait and one message.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/store/schema.hpp"
#include "core/sys/process.hpp"
#include "core/testing/db.hpp"
#include "tools/book_data.hpp"

namespace vornelok {
namespace {

namespace fs = std::filesystem;

struct Ran {
    int code = -1;
    std::string out;
    std::string err;
};

Ran vrk(std::vector<std::string> args) {
    auto out = sys::run(sys::Command{fs::path(std::getenv("VORNELOK_BIN")) / "vrk", std::move(args)});
    EXPECT_TRUE(out) << out.error();
    if (!out) return {};
    return Ran{out->exit.code.value_or(-1), out->out, out->err};
}

std::string read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

class StartGuard : public ::testing::Test {
protected:
    void SetUp() override { ::setenv("VORNELOK_DATA", dir_.path().c_str(), 1); }

    fs::path database() const { return dir_.path() / "data" / "vornelok.db"; }
    fs::path backups() const { return dir_.path() / "data" / "backups"; }
    void mark(std::string_view version) const { std::ofstream(dir_.path() / "data" / "app-version") << version; }

    // Each backup with its bytes.
    std::map<std::string, std::string> copies() const {
        std::map<std::string, std::string> all;
        for (const auto& entry : fs::directory_iterator(backups())) all[entry.path().filename().string()] = read(entry.path());
        return all;
    }

    testing::TempDir dir_;
};

constexpr std::string_view kOverview = R"({"start": "2024-01-01", "end": "2024-12-31"})";
constexpr std::string_view kBudgetItem = R"({"edit": {"kind": "item", "name": "Кружок", "amount": "3000", "payout": "25"}})";

TEST_F(StartGuard, AnEmptiedBookIsRefusedByEveryStartAndKeepsEveryBackup) {
    auto made = tools::book_data::generate(database(), "", {.operations = 500});
    ASSERT_TRUE(made) << made.error();
    // Three starts of new versions, each leaving a backup of the book, dated ten minutes apart.
    std::set<fs::path> seen;
    fs::path newest;
    for (int version = 0; version < 3; ++version) {
        mark(fmt::format("1.{}.0", version));
        auto about = vrk({"call", "about"});
        ASSERT_EQ(about.code, 0) << about.err;
        ASSERT_EQ(nlohmann::json::parse(about.out)["startup_error"], nullptr);
        for (const auto& entry : fs::directory_iterator(backups())) {
            if (!seen.insert(entry.path()).second) continue;
            newest = entry.path();
            fs::last_write_time(newest, fs::file_time_type::clock::now() - std::chrono::minutes(30 - 10 * version));
        }
        ASSERT_EQ(seen.size(), static_cast<std::size_t>(version + 1));
    }
    auto good = copies();
    const std::string refusal = "база пуста, а резервные копии есть: " + newest.string();

    fs::resize_file(database(), 0);
    auto about = vrk({"call", "about"});
    EXPECT_EQ(about.code, 0) << about.err;
    EXPECT_EQ(nlohmann::json::parse(about.out)["startup_error"], refusal);
    EXPECT_EQ(about.err, "база не подготовлена: " + refusal + "\n");
    for (const auto& args : std::initializer_list<std::vector<std::string>>{
             {"call", "overview", std::string(kOverview)},
             {"call", "snapshots", R"({"account": "sber/card"})"},
             {"call", "budget_edit", std::string(kBudgetItem)},
         }) {
        SCOPED_TRACE(args[1]);
        auto refused = vrk(args);
        EXPECT_EQ(refused.code, 1);
        EXPECT_EQ(refused.out, "");
        EXPECT_EQ(refused.err, refusal + "\n");
    }
    auto import = vrk({"import"});
    EXPECT_EQ(import.code, 1);
    EXPECT_EQ(import.err, "база не подготовлена: " + refusal + "\n");
    for (int version = 0; version < 10; ++version) {
        mark(fmt::format("2.{}.0", version));
        auto started = vrk({"call", "about"});
        EXPECT_EQ(nlohmann::json::parse(started.out)["startup_error"], refusal) << version;
        EXPECT_EQ(read(dir_.path() / "data" / "app-version"), fmt::format("2.{}.0", version)) << "the marker waits";
    }
    EXPECT_EQ(fs::file_size(database()), 0u);
    EXPECT_EQ(copies(), good);
}

TEST_F(StartGuard, AFirstStartInAnEmptyFolderMakesTheBook) {
    auto about = vrk({"call", "about"});
    ASSERT_EQ(about.code, 0) << about.err;
    EXPECT_EQ(nlohmann::json::parse(about.out)["startup_error"], nullptr);
    EXPECT_EQ(about.err, "");
    EXPECT_EQ(testing::first_column(database(), "SELECT CAST(user_version AS TEXT) FROM pragma_user_version"), std::vector<std::string>{"14"});
}

// Another program holds the database with "BEGIN EXCLUSIVE": every start path waits for it once
// (a short wait set for the test) and says so once.
TEST_F(StartGuard, AHeldDatabaseIsReportedOnce) {
    ::setenv("VORNELOK_BUSY_TIMEOUT_MS", "300", 1);
    ASSERT_EQ(vrk({"call", "about"}).code, 0);
    auto holder = store::schema::connect(database());
    ASSERT_TRUE(holder) << holder.error();
    ASSERT_TRUE(holder->exec("BEGIN EXCLUSIVE"));
    constexpr std::string_view kLocked = "база: database is locked";
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string err;
    };
    for (const auto& c : std::initializer_list<Case>{
             {{"call", "overview", std::string(kOverview)}, 1, fmt::format("{}\n", kLocked)},
             {{"call", "budget_edit", std::string(kBudgetItem)}, 1, fmt::format("{}\n", kLocked)},
             {{"call", "about"}, 0, fmt::format("база не подготовлена: {}\n", kLocked)},
             {{"import"}, 1, fmt::format("база не подготовлена: {}\n", kLocked)},
         }) {
        SCOPED_TRACE(c.args.size() > 1 ? c.args[1] : c.args[0]);
        auto started = std::chrono::steady_clock::now();
        auto ran = vrk(c.args);
        EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(300)) << "it waited";
        EXPECT_EQ(ran.code, c.code);
        EXPECT_EQ(ran.err, c.err);
    }
    ::unsetenv("VORNELOK_BUSY_TIMEOUT_MS");
    ASSERT_TRUE(holder->exec("ROLLBACK"));
    EXPECT_EQ(testing::first_column(database(), "SELECT CAST(count(*) AS TEXT) FROM budget_item"), std::vector<std::string>{"0"});
}

}  // namespace
}  // namespace vornelok
