#include "core/store/startup.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <map>
#include <thread>
#include <vector>

#include "core/store/backup.hpp"
#include "core/store/schema.hpp"
#include "core/testing/db.hpp"

namespace vornelok::store::startup {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kRegistry = R"({"owner": {"label": "Я"}, "accounts": [
    {"folder": "sber/karta", "bank": "sber", "name": "Карта", "number": "40817810000000000001"}]})";

std::string read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Starts at once, on a fresh folder and again under a new version: one migration, one registry
// import, one backup per version and the marker written by the first start.
TEST(Startup, StartsAtOnceDoTheWorkOnce) {
    constexpr int kStarts = 4;
    testing::TempDir dir;
    auto database = dir.path() / "data" / "vornelok.db";
    auto legacy = dir.path() / "statement" / "registry.json";
    fs::create_directories(legacy.parent_path());
    std::ofstream(legacy) << kRegistry;
    auto start_all = [&](std::string_view version) {
        std::vector<std::string> errors(kStarts);
        std::vector<std::thread> starts;
        for (int i = 0; i < kStarts; ++i) {
            starts.emplace_back([&, i] {
                auto done = prepare(database, legacy, version);
                if (!done) errors[i] = done.error();
            });
        }
        for (auto& start : starts) start.join();
        for (const auto& error : errors) EXPECT_EQ(error, "");
    };

    start_all("1.0.0");
    EXPECT_EQ(read(dir.path() / "data" / "app-version"), "1.0.0");
    EXPECT_FALSE(fs::exists(dir.path() / "data" / "backups"));
    EXPECT_FALSE(fs::exists(legacy));
    EXPECT_TRUE(fs::exists(dir.path() / "statement" / "registry.json.migrated"));
    {
        auto db = schema::open_readonly(database);
        ASSERT_TRUE(db) << db.error();
        EXPECT_EQ(schema::schema_version(*db).value_or(-1), schema::kVersion);
        auto owner = db->prepare("SELECT label FROM party WHERE owner = 1");
        ASSERT_TRUE(owner && owner->step().value_or(false));
        EXPECT_EQ(owner->text(0).value_or(""), "Я");
    }

    start_all("1.1.0");
    EXPECT_EQ(read(dir.path() / "data" / "app-version"), "1.1.0");
    std::vector<fs::path> backups;
    for (const auto& entry : fs::directory_iterator(dir.path() / "data" / "backups")) backups.push_back(entry.path());
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_TRUE(backups[0].filename().string().starts_with("vornelok-before-1.1.0-")) << backups[0];
}

std::int64_t stored_version(const fs::path& database) {
    auto db = schema::open_reading(database);
    return db ? schema::schema_version(*db).value_or(-1) : -1;
}

// A start whose backup fails leaves an older database as it is for the rest of the process:
// no read-write connection migrates it, each says why; a later start (a new process) may.
TEST(Startup, AFailedBackupHoldsMigrationsOfAnOlderDatabase) {
    testing::TempDir dir;
    auto database = dir.path() / "data" / "vornelok.db";
    auto legacy = dir.path() / "statement" / "registry.json";
    ASSERT_TRUE(prepare(database, legacy, "1.0.0"));
    {
        auto db = schema::connect(database);
        ASSERT_TRUE(db && db->exec("PRAGMA user_version = 13"));
    }
    std::ofstream(dir.path() / "data" / "backups") << "a file where the backups folder belongs";

    auto failed = prepare(database, legacy, "1.1.0");
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().starts_with("папка копий: ")) << failed.error();
    auto refused = schema::connect(database);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "база не подготовлена: " + failed.error());
    EXPECT_EQ(stored_version(database), 13);
    EXPECT_EQ(read(dir.path() / "data" / "app-version"), "1.0.0");
}

TEST(Startup, HeldMigrationsStillOpenAMissingOrCurrentDatabase) {
    testing::TempDir dir;
    auto current = dir.path() / "current.db";
    ASSERT_TRUE(schema::connect(current));
    auto missing = dir.path() / "missing.db";
    for (const auto& database : {current, missing}) {
        hold_migrations(database, "папка копий: Not a directory");
        auto db = schema::connect(database);
        ASSERT_TRUE(db) << database << ": " << db.error();
        EXPECT_EQ(stored_version(database), schema::kVersion) << database;
    }
}

// A data folder whose database file was cut to 0 bytes (a crash, a full disk, a sync tool), with
// what else lies beside it: the version marker and the backups of earlier starts.
class Emptied : public ::testing::Test {
protected:
    fs::path data() const { return dir_.path() / "data"; }
    fs::path database() const { return data() / "vornelok.db"; }
    fs::path backups() const { return data() / "backups"; }
    fs::path legacy() const { return dir_.path() / "statement" / "registry.json"; }

    void exec(const std::string& sql) {
        auto db = schema::connect(database());
        ASSERT_TRUE(db) << db.error();
        ASSERT_TRUE(db->exec(sql));
    }

    // A copy of the database as it is now, `age` minutes old.
    void copy(const std::string& name, int age) {
        fs::create_directories(backups());
        ASSERT_TRUE(backup::copy_to(database(), backups() / name));
        fs::last_write_time(backups() / name, fs::file_time_type::clock::now() - std::chrono::minutes(age));
    }

    // Every file of the data folder with its bytes.
    std::map<std::string, std::string> files() const {
        std::map<std::string, std::string> all;
        for (const auto& entry : fs::recursive_directory_iterator(data()))
            if (entry.is_regular_file()) all[fs::relative(entry.path(), data()).string()] = read(entry.path());
        return all;
    }

    testing::TempDir dir_;
};

constexpr std::string_view kOperation = R"sql(
    INSERT INTO account (folder, bank, name, kind) VALUES ('sber/card', 'sber', 'Карта', 'текущий');
    INSERT INTO statement (account, contract, currency, period_from, covered_to, file_sha256, imported_at)
        VALUES ('sber/card', '40817810000000000001', 'RUB', '2024-01-01', '2024-01-31', 'sha', '2024-02-01');
    INSERT INTO operation (statement_id, account, contract, currency, book_date, date, amount, description, fp)
        VALUES (last_insert_rowid(), 'sber/card', '40817810000000000001', 'RUB', '2024-01-05', '2024-01-05', -100,
                'покупка', 'fp');)sql";

// The emptied or deleted file is a lost book wherever a version has run before: the start, and
// every later connection, refuses it, naming the newest backup of the book; the file stays as it
// is and nothing in the folder changes. Only a folder that never saw a version makes a new book
// in it. A backups folder that cannot be listed says so: it is never taken for one without copies.
TEST_F(Emptied, ALostBookIsRefusedNamingItsNewestBackup) {
    struct Case {
        const char* name;
        bool deleted;      // the database file is gone, not cut to 0 bytes
        bool marker;
        int book_copies;   // copies of the book with its operation, the newest 10 minutes old
        int empty_copies;  // newer copies without operations
        bool broken_copy;  // and a copy cut short, newest of all
        bool unlisted;     // a file where the backups folder belongs: it cannot be listed, even by root
        const char* want;  // "{marker}" the marker, "{copy}" the named copy, "{backups}" the folder; empty: a new book
    };
    const std::vector<Case> cases = {
        {"nothing beside it", false, false, 0, 0, false, false, ""},
        {"a broken copy beside it", false, false, 0, 0, true, false, ""},
        {"the marker alone", false, true, 0, 0, false, false,
         "база пуста, а резервных копий нет: чтобы начать новую книгу, удалите {marker}"},
        {"copies of the book alone", false, false, 3, 0, false, false, "база пуста, а резервные копии есть: {copy}"},
        {"the marker, copies of the book, newer empty and broken ones", false, true, 3, 2, true, false,
         "база пуста, а резервные копии есть: {copy}"},
        {"the marker and copies without operations", false, true, 0, 2, false, false,
         "база пуста, а резервные копии есть: {copy}"},
        {"a backups folder that cannot be listed", false, false, 0, 0, false, true,
         "база пуста, а папка копий не читается: {backups}: Not a directory"},
        {"deleted, nothing beside it", true, false, 0, 0, false, false, ""},
        {"deleted, a broken copy beside it", true, false, 0, 0, true, false, ""},
        {"deleted, the marker alone", true, true, 0, 0, false, false,
         "база пуста, а резервных копий нет: чтобы начать новую книгу, удалите {marker}"},
        {"deleted, the marker and copies of the book", true, true, 3, 0, false, false,
         "база пуста, а резервные копии есть: {copy}"},
        {"deleted, copies without operations", true, false, 0, 2, false, false,
         "база пуста, а резервные копии есть: {copy}"},
        {"deleted, the marker and a backups folder that cannot be listed", true, true, 0, 0, false, true,
         "база пуста, а папка копий не читается: {backups}: Not a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(data());
        exec(std::string(kOperation));
        std::string newest;
        for (int i = 0; i < c.book_copies; ++i) copy(newest = fmt::format("vornelok-book-{}.db", i), 10 + c.book_copies - i);
        exec("DELETE FROM operation; DELETE FROM statement;");
        for (int i = 0; i < c.empty_copies; ++i) {
            copy(fmt::format("vornelok-empty-{}.db", i), 5 - i);
            if (c.book_copies == 0) newest = fmt::format("vornelok-empty-{}.db", i);
        }
        if (c.broken_copy) std::ofstream(backups() / "vornelok-broken.db") << "SQLite format 3";
        if (c.unlisted) std::ofstream(backups()) << "a file where the backups folder belongs";
        if (c.deleted) fs::remove(database());
        else fs::resize_file(database(), 0);
        if (c.marker) std::ofstream(data() / "app-version") << "1.0.0";
        std::string want = c.want;
        if (auto at = want.find("{marker}"); at != std::string::npos) want.replace(at, 8, (data() / "app-version").string());
        if (auto at = want.find("{copy}"); at != std::string::npos) want.replace(at, 6, (backups() / newest).string());
        if (auto at = want.find("{backups}"); at != std::string::npos) want.replace(at, 9, backups().string());
        auto before = files();

        auto started = prepare(database(), legacy(), "2.0.0");
        if (want.empty()) {
            ASSERT_TRUE(started) << started.error();
            EXPECT_EQ(stored_version(database()), schema::kVersion);
            continue;
        }
        ASSERT_FALSE(started);
        EXPECT_EQ(started.error(), want);
        auto writer = schema::connect(database());
        ASSERT_FALSE(writer);
        EXPECT_EQ(writer.error(), want);
        auto reader = schema::open_readonly(database());
        ASSERT_FALSE(reader);
        EXPECT_EQ(reader.error(), want);
        EXPECT_EQ(files(), before) << "no copy, no prune, no marker, nothing in the file";
        if (c.deleted) EXPECT_FALSE(fs::exists(database()));
        else EXPECT_EQ(fs::file_size(database()), 0u);
    }
}

// A first start cut short leaves a fresh folder behind: the marker is written once the book is
// made, so an empty file its cut left (the schema not yet written) is made the book by the next
// start, and no version marks the folder until then.
TEST_F(Emptied, AFirstStartCutShortIsMadeGoodByTheNext) {
    fs::create_directories(legacy().parent_path());
    auto cut = backup::before_start(database(), "2.0.0");
    ASSERT_TRUE(cut) << cut.error();
    EXPECT_FALSE(backup::last_version(database()));
    std::ofstream(database()).close();

    auto started = prepare(database(), legacy(), "2.0.0");
    ASSERT_TRUE(started) << started.error();
    EXPECT_EQ(stored_version(database()), schema::kVersion);
    EXPECT_EQ(backup::last_version(database()), "2.0.0");
    EXPECT_FALSE(fs::exists(backups()));
}

}  // namespace
}  // namespace vornelok::store::startup
