#include "core/store/startup.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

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

}  // namespace
}  // namespace vornelok::store::startup
