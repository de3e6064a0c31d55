// Another program holding the database, met by a start-up and the command after it as `vrk call`
// runs them: one piece of work, so one busy timeout in all. The budget's waits pass no time here:
// they only add up what they would have slept.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>

#include "app/commands/dispatch.hpp"
#include "app/state.hpp"
#include "core/store/patience.hpp"
#include "core/store/schema.hpp"
#include "core/testing/db.hpp"
#include "core/version.hpp"

namespace vornelok {
namespace {

namespace fs = std::filesystem;
using store::patience::Milliseconds;

constexpr Milliseconds kTimeout{15'000};

class HeldDatabase : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("VORNELOK_DATA", dir_.path().c_str(), 1);
        fs::create_directories(database().parent_path());
        fs::copy_file(template_.file(), database());
        std::ofstream(database().parent_path() / "app-version") << version();
        auto db = store::schema::connect(database());
        ASSERT_TRUE(db) << db.error();
        ASSERT_TRUE(db->exec("INSERT INTO account (folder, bank, name, kind) VALUES ('sber/card', 'sber', 'Карта', "
                             "'текущий')"));
    }

    fs::path database() const { return dir_.path() / "data" / "vornelok.db"; }

    struct Outcome {
        Result<std::string> reply;
        Milliseconds waited{0};
        std::optional<std::string> startup_error;
    };

    // The start-up and one command, as `vrk call` runs them.
    Outcome call(std::string_view name, std::string_view args) {
        Outcome outcome;
        auto budget = std::make_shared<store::patience::Budget>(
            kTimeout, [&](Milliseconds stretch) {
            outcome.waited += stretch;
            return stretch;
        });
        state::start_then(budget, [&](const state::Startup& startup) {
            state::Options options;
            options.startup = startup;
            outcome.startup_error = startup.error;
            state::AppState app(std::move(options));
            outcome.reply = commands::dispatch::call(app, name, args);
        });
        return outcome;
    }

    std::string snapshots() {
        auto db = store::schema::open_readonly(database());
        auto rows = db->prepare("SELECT count(*) FROM snapshot");
        return rows && rows->step().value_or(false) ? std::to_string(rows->integer(0).value_or(-1)) : "?";
    }

    testing::TempDir dir_;
    testing::TestDb template_;
};

constexpr std::string_view kRead = R"({"start": "2024-01-01", "end": "2024-01-31"})";
constexpr std::string_view kWrite = R"({"account": "sber/card", "dayIso": "2024-01-31", "amount": "100", "note": ""})";

// "BEGIN EXCLUSIVE" shuts out even readers: the start-up waits the whole timeout and the command
// after it gives up at once, with the same one text. "BEGIN IMMEDIATE" only shuts out writers:
// a read answers without waiting, a write gives up after the timeout and changes nothing.
TEST_F(HeldDatabase, ACommandWaitsOneTimeoutInAll) {
    struct Case {
        const char* lock;
        const char* command;
        std::string_view args;
        bool answers;
        bool startup_fails;
        Milliseconds waited;
    };
    for (const auto& c : std::initializer_list<Case>{
             {"BEGIN EXCLUSIVE", "overview", kRead, false, true, kTimeout},
             {"BEGIN EXCLUSIVE", "snapshots", R"({"account": "sber/card"})", false, true, kTimeout},
             {"BEGIN EXCLUSIVE", "set_snapshot", kWrite, false, true, kTimeout},
             {"BEGIN IMMEDIATE", "overview", kRead, true, false, Milliseconds(0)},
             {"BEGIN IMMEDIATE", "set_snapshot", kWrite, false, false, kTimeout},
         }) {
        SCOPED_TRACE(fmt::format("{} {}", c.lock, c.command));
        auto holder = store::schema::connect(database());
        ASSERT_TRUE(holder) << holder.error();
        ASSERT_TRUE(holder->exec(c.lock));
        auto outcome = call(c.command, c.args);
        ASSERT_TRUE(holder->exec("ROLLBACK"));
        EXPECT_EQ(outcome.reply.has_value(), c.answers) << (outcome.reply ? *outcome.reply : outcome.reply.error());
        EXPECT_EQ(outcome.reply ? "" : outcome.reply.error(), c.answers ? "" : "база: database is locked");
        EXPECT_EQ(outcome.startup_error,
                  c.startup_fails ? std::optional<std::string>("база: database is locked") : std::nullopt);
        EXPECT_EQ(outcome.waited, c.waited);
        EXPECT_EQ(snapshots(), "0");
    }
}

}  // namespace
}  // namespace vornelok
