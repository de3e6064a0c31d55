// A statement import killed at random moments: after each kill the database is intact and holds
// the statement wholly or not at all, and the PDF lies either in the inbox or filed.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>
#include <sys/wait.h>

#include "app/testing/sber_statement.hpp"
#include "core/store/schema.hpp"
#include "core/sys/process.hpp"
#include "core/testing/db.hpp"
#include "tools/pdf_fixture/fixture.hpp"

extern char** environ;

namespace vornelok {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kOperations = 300;
constexpr int kRuns = 20;
constexpr double kKillWindow = 1.2;  // kill moments spread over this share of a whole import

constexpr std::string_view kRegistry = R"({"accounts": [
    {"folder": "sber/karta", "bank": "sber", "name": "Карта", "number": "40817810938160004417"}]})";

fs::path vrk() {
    const char* bin = std::getenv("VORNELOK_BIN");
    return fs::path(bin ? bin : "") / "vrk";
}

// Starts `vrk import` on the inbox; answers the child's id.
pid_t start_import() {
    std::string program = vrk().string();
    std::string command = "import";
    char* argv[] = {program.data(), command.data(), nullptr};
    posix_spawn_file_actions_t quiet;
    ::posix_spawn_file_actions_init(&quiet);
    ::posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_addopen(&quiet, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    EXPECT_EQ(::posix_spawn(&pid, program.c_str(), &quiet, nullptr, argv, environ), 0);
    ::posix_spawn_file_actions_destroy(&quiet);
    return pid;
}

int wait_for(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

struct Stored {
    std::string integrity;
    std::int64_t statements = -1;
    std::int64_t operations = -1;
};

Stored inspect(const fs::path& database) {
    Stored stored;
    auto db = store::schema::connect(database);  // rolls a hot journal back, as the next start does
    EXPECT_TRUE(db) << db.error();
    if (!db) return stored;
    auto check = db->prepare("PRAGMA integrity_check");
    EXPECT_TRUE(check && check->step().value_or(false));
    stored.integrity = check->text(0).value_or("");
    auto count = [&](std::string_view sql) -> std::int64_t {
        auto q = db->prepare(sql);
        EXPECT_TRUE(q && q->step().value_or(false));
        return q->integer(0).value_or(-1);
    };
    stored.statements = count("SELECT count(*) FROM statement");
    stored.operations = count("SELECT count(*) FROM operation");
    return stored;
}

TEST(ImportCrash, KilledImportStoresAllOrNothing) {
    testing::TempDir dir;
    auto pristine = dir.path() / "pristine";
    auto data = dir.path() / "data-dir";
    fs::create_directories(pristine / "statement");
    std::ofstream(pristine / "statement" / "registry.json") << kRegistry;
    ::setenv("VORNELOK_DATA", pristine.c_str(), 1);
    ASSERT_EQ(wait_for(start_import()), 0);  // prepares the database and imports the registry
    auto pdf = dir.path() / "large.pdf";
    ASSERT_TRUE(pdf_fixture::render_file(testing::sber_statement_json(kOperations), pdf));

    auto inbox_file = data / "statement" / "inbox" / "large.pdf";
    auto filed = data / "statement" / "sber" / "karta" / "2024-01-01_2024-01-31.pdf";
    auto fresh = [&] {
        fs::remove_all(data);
        fs::copy(pristine, data, fs::copy_options::recursive);
        fs::create_directories(inbox_file.parent_path());
        fs::copy_file(pdf, inbox_file);
    };
    ::setenv("VORNELOK_DATA", data.c_str(), 1);

    fresh();
    auto started = Clock::now();
    ASSERT_EQ(wait_for(start_import()), 0);
    auto whole = Clock::now() - started;
    auto complete = inspect(data / "data" / "vornelok.db");
    ASSERT_EQ(complete.operations, static_cast<std::int64_t>(kOperations));
    ASSERT_TRUE(fs::exists(filed));

    int stored_runs = 0;
    std::mt19937 random(20240131);
    std::uniform_real_distribution<double> moment(0, kKillWindow);
    for (int run = 0; run < kRuns; ++run) {
        fresh();
        auto delay = std::chrono::duration_cast<std::chrono::microseconds>(whole * moment(random));
        SCOPED_TRACE(fmt::format("run {} killed after {} µs", run, delay.count()));
        pid_t child = start_import();
        std::this_thread::sleep_for(delay);
        ::kill(child, SIGKILL);
        wait_for(child);

        auto stored = inspect(data / "data" / "vornelok.db");
        EXPECT_EQ(stored.integrity, "ok");
        EXPECT_TRUE(stored.statements == 0 || stored.statements == 1) << stored.statements;
        EXPECT_EQ(stored.operations, stored.statements == 1 ? static_cast<std::int64_t>(kOperations) : 0);
        bool in_inbox = fs::exists(inbox_file), is_filed = fs::exists(filed);
        EXPECT_TRUE(in_inbox != is_filed) << in_inbox << is_filed;
        stored_runs += stored.statements == 1;
        if (stored.statements == 0) {
            EXPECT_TRUE(in_inbox);
        }
    }
    RecordProperty("stored_runs", stored_runs);
}

}  // namespace
}  // namespace vornelok
