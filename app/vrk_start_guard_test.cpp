// What a start does to a book it cannot use, through `vrk` end to end: a database file cut to
// 0 bytes beside good backups is refused by every start path and every version change, so the
// file stays empty and every backup survives; a file that is no book, a deleted one and a backups
// folder that cannot be listed are refused by every start path, unchanged; another program
// holding the database costs one wait and one message.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/store/backup.hpp"
#include "core/store/schema.hpp"
#include "core/store/sqlite.hpp"
#include "core/sys/process.hpp"
#include "core/testing/db.hpp"
#include "tools/book_data.hpp"

namespace vornelok::vrk_start_guard_test {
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

    // The backup files, by name.
    static std::vector<fs::path> copies_of(const fs::path& folder) {
        std::vector<fs::path> all;
        for (const auto& entry : fs::directory_iterator(folder)) all.push_back(entry.path());
        std::ranges::sort(all);
        return all;
    }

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

// The about data carries the refusal and every command and import answers it: a read, a write,
// a read of one account's figures, an import.
void expect_refused_by_every_path(const std::string& refusal) {
    auto about = vrk({"call", "about"});
    EXPECT_EQ(about.code, 0) << about.err;
    EXPECT_EQ(nlohmann::json::parse(about.out, nullptr, false).value("startup_error", nlohmann::json()), refusal);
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
}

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
    expect_refused_by_every_path(refusal);
    for (int version = 0; version < 10; ++version) {
        mark(fmt::format("2.{}.0", version));
        auto started = vrk({"call", "about"});
        EXPECT_EQ(nlohmann::json::parse(started.out)["startup_error"], refusal) << version;
        EXPECT_EQ(read(dir_.path() / "data" / "app-version"), fmt::format("2.{}.0", version)) << "the marker waits";
    }
    EXPECT_EQ(fs::file_size(database()), 0u);
    EXPECT_EQ(copies(), good);
}

// What a start may change: the database file (absent: nullopt), the marker and every backup.
struct Folder {
    std::optional<std::string> database;
    std::string marker;
    std::map<std::string, std::string> backups;  // empty when there is no folder to list
    bool operator==(const Folder&) const = default;
};

Folder folder_of(const fs::path& data) {
    Folder folder;
    if (fs::exists(data / "vornelok.db")) folder.database = read(data / "vornelok.db");
    folder.marker = read(data / "app-version");
    if (fs::is_directory(data / "backups"))
        for (const auto& entry : fs::directory_iterator(data / "backups"))
            folder.backups[entry.path().filename().string()] = read(entry.path());
    return folder;
}

// Runs `sql` on the file through a plain connection, as another program would.
void change(const fs::path& file, std::string_view sql) {
    auto db = store::sqlite::Connection::open(file, store::sqlite::Mode::read_write);
    ASSERT_TRUE(db) << db.error();
    auto done = db->exec(sql);
    ASSERT_TRUE(done) << done.error();
}

// In a folder three versions have run on (the marker and three copies of the book), a file that is
// not the book, or no file, or a backups folder that cannot be listed: every start path answers
// its refusal, and the file, the marker and every backup stay as they were. The folder that cannot
// be listed is a file in its place: root, which these tests may run as, lists any folder whatever
// its mode, and the start meets the same failure to list either way.
TEST_F(StartGuard, WhatIsNoBookIsRefusedByEveryStartPathAndLeftAsItIs) {
    struct Case {
        const char* name;
        std::function<void()> change;
        std::string want;  // "{db}", "{copy}" the newest copy, "{backups}"
    };
    const std::string foreign = "база не похожа на книгу: {{db}} ({}); резервная копия: {{copy}}";
    const std::vector<Case> cases = {
        {"another program's file", [&] {
             fs::remove(database());
             change(database(), "CREATE TABLE t(x); INSERT INTO t VALUES ('чужое');");
         },
         fmt::format(fmt::runtime(foreign), "чужая таблица t")},
        {"a book without its operations", [&] { change(database(), "DROP TABLE operation;"); },
         fmt::format(fmt::runtime(foreign), "нет таблицы operation")},
        {"a file of one table operation(x)", [&] {
             fs::remove(database());
             change(database(), "CREATE TABLE operation(x);");
         },
         fmt::format(fmt::runtime(foreign), "в таблице operation нет столбца account")},
        {"a deleted book", [&] { fs::remove(database()); }, "база пуста, а резервные копии есть: {copy}"},
        {"an emptied book beside a backups folder that cannot be listed", [&] {
             fs::remove(dir_.path() / "data" / "app-version");
             fs::remove_all(backups());
             std::ofstream(backups()) << "a file where the backups folder belongs";
             fs::resize_file(database(), 0);
         },
         "база пуста, а папка копий не читается: {backups}: Not a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir_.path() / "data");
        auto made = tools::book_data::generate(database(), "", {.operations = 200});
        ASSERT_TRUE(made) << made.error();
        fs::path newest;
        for (int version = 0; version < 3; ++version) {
            newest = backups() / fmt::format("vornelok-before-1.{}.0-20250101-12000{}.db", version, version);
            ASSERT_TRUE(store::backup::copy_to(database(), newest));
            fs::last_write_time(newest, fs::file_time_type::clock::now() - std::chrono::minutes(30 - 10 * version));
        }
        mark("1.2.0");
        c.change();
        std::string refusal = c.want;
        for (auto [key, value] : std::initializer_list<std::pair<std::string_view, std::string>>{
                 {"{db}", database().string()}, {"{copy}", newest.string()}, {"{backups}", backups().string()}})
            if (auto at = refusal.find(key); at != std::string::npos) refusal.replace(at, key.size(), value);
        const Folder before = folder_of(dir_.path() / "data");

        expect_refused_by_every_path(refusal);
        EXPECT_TRUE(folder_of(dir_.path() / "data") == before) << "nothing written, copied or pruned";
    }
}

// A book from before schema versions, with the tables of an earlier registry layout, is carried
// forward by a new version's start, and the copy made before its migrations stays.
TEST_F(StartGuard, AnOlderBookIsMigratedAndItsCopyKept) {
    fs::create_directories(dir_.path() / "data");
    change(database(), R"sql(
        CREATE TABLE account (folder TEXT PRIMARY KEY, bank TEXT NOT NULL, name TEXT NOT NULL, kind TEXT NOT NULL);
        INSERT INTO account VALUES ('sber/card', 'sber', 'Карта', 'счёт физлица');
        CREATE TABLE reg_account (number TEXT PRIMARY KEY, folder TEXT);
        CREATE TABLE reg_card (tail TEXT, holder TEXT);)sql");
    mark("0.9.0");
    auto about = vrk({"call", "about"});
    ASSERT_EQ(about.code, 0) << about.err;
    EXPECT_EQ(nlohmann::json::parse(about.out)["startup_error"], nullptr);
    EXPECT_EQ(testing::first_column(database(), "SELECT CAST(user_version AS TEXT) FROM pragma_user_version"),
              std::vector<std::string>{"15"});
    EXPECT_EQ(testing::first_column(database(), "SELECT name FROM account"), std::vector<std::string>{"Карта"});
    auto copies = copies_of(backups());
    ASSERT_EQ(copies.size(), 1u) << "the copy before the migrations stays";
    EXPECT_EQ(testing::first_column(copies.front(), "SELECT name FROM sqlite_master WHERE name LIKE 'reg%' ORDER BY name"),
              (std::vector<std::string>{"reg_account", "reg_card"}));
}

TEST_F(StartGuard, AFirstStartInAnEmptyFolderMakesTheBook) {
    auto about = vrk({"call", "about"});
    ASSERT_EQ(about.code, 0) << about.err;
    EXPECT_EQ(nlohmann::json::parse(about.out)["startup_error"], nullptr);
    EXPECT_EQ(about.err, "");
    EXPECT_EQ(testing::first_column(database(), "SELECT CAST(user_version AS TEXT) FROM pragma_user_version"), std::vector<std::string>{"15"});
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
}  // namespace vornelok::vrk_start_guard_test
