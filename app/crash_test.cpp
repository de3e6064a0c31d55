// Processes killed at random moments, as a power cut or an out-of-memory kill ends them. A killed
// import leaves the statement stored wholly or not at all and the PDF never lost; a killed first
// start leaves a data folder that the next start completes; a writer killed inside its
// transaction leaves a journal that the next start, every read-only open and a copy roll back. Every
// check goes through our own opening of the database, as the next start of the program does.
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
#include "core/store/backup.hpp"
#include "core/store/schema.hpp"
#include "core/sys/process.hpp"
#include "core/testing/db.hpp"
#include "tools/pdf_fixture/fixture.hpp"

extern char** environ;

namespace vornelok::crash_test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kOperations = 300;
constexpr int kRuns = 20;
constexpr double kKillWindow = 1.2;  // kill moments spread over this share of a whole import

constexpr std::string_view kRegistry = R"({"owner": {"label": "Я"}, "accounts": [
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

std::int64_t count(const store::sqlite::Connection& db, std::string_view sql) {
    auto q = db.prepare(sql);
    EXPECT_TRUE(q && q->step().value_or(false)) << sql;
    return q ? q->integer(0).value_or(-1) : -1;
}

std::string integrity(const store::sqlite::Connection& db) {
    auto check = db.prepare("PRAGMA integrity_check");
    EXPECT_TRUE(check && check->step().value_or(false));
    return check ? check->text(0).value_or("") : "";
}

// Read through the views' path: a read-only open that meets a hot journal must recover.
Stored inspect(const fs::path& database) {
    Stored stored;
    auto db = store::schema::open_readonly(database);
    EXPECT_TRUE(db) << db.error();
    if (!db) return stored;
    stored.integrity = integrity(*db);
    stored.statements = count(*db, "SELECT count(*) FROM statement");
    stored.operations = count(*db, "SELECT count(*) FROM operation");
    return stored;
}

// Runs `vrk import` kRuns times, each on a data folder made by `fresh` and killed at a random
// moment within kKillWindow of `whole`, and checks what each kill left with `check`.
template <class Fresh, class Check>
void kill_at_random_moments(std::uint32_t seed, Clock::duration whole, const Fresh& fresh, const Check& check) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> moment(0, kKillWindow);
    for (int run = 0; run < kRuns; ++run) {
        fresh();
        auto delay = std::chrono::duration_cast<std::chrono::microseconds>(whole * moment(random));
        SCOPED_TRACE(fmt::format("run {} killed after {} µs", run, delay.count()));
        pid_t child = start_import();
        std::this_thread::sleep_for(delay);
        ::kill(child, SIGKILL);
        wait_for(child);
        check();
    }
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
    kill_at_random_moments(20240131, whole, fresh, [&] {
        auto stored = inspect(data / "data" / "vornelok.db");
        EXPECT_EQ(stored.integrity, "ok");
        EXPECT_TRUE(stored.statements == 0 || stored.statements == 1) << stored.statements;
        EXPECT_EQ(stored.operations, stored.statements == 1 ? static_cast<std::int64_t>(kOperations) : 0);
        EXPECT_TRUE(fs::exists(inbox_file) || fs::exists(filed));
        if (stored.statements == 0) {
            EXPECT_TRUE(fs::exists(inbox_file));
        }
        stored_runs += stored.statements == 1;

        // The next start finishes the work: stored once, filed, the inbox empty.
        ASSERT_EQ(wait_for(start_import()), 0);
        auto after = inspect(data / "data" / "vornelok.db");
        EXPECT_EQ(after.statements, 1);
        EXPECT_EQ(after.operations, static_cast<std::int64_t>(kOperations));
        EXPECT_FALSE(fs::exists(inbox_file));
        EXPECT_TRUE(fs::exists(filed));
    });
    RecordProperty("stored_runs", stored_runs);
}

// A first start killed at any moment: the backup, the migrations or the registry import cut
// short. The next start completes the data folder every time.
TEST(StartCrash, KilledFirstStartIsCompletedByTheNext) {
    testing::TempDir dir;
    auto data = dir.path() / "data-dir";
    auto fresh = [&] {
        fs::remove_all(data);
        fs::create_directories(data / "statement");
        std::ofstream(data / "statement" / "registry.json") << kRegistry;
    };
    ::setenv("VORNELOK_DATA", data.c_str(), 1);
    fresh();
    auto started = Clock::now();
    ASSERT_EQ(wait_for(start_import()), 0);
    auto whole = Clock::now() - started;
    std::int64_t categories = 0;
    {
        auto db = store::schema::open_readonly(data / "data" / "vornelok.db");
        ASSERT_TRUE(db) << db.error();
        categories = count(*db, "SELECT count(*) FROM category");
        ASSERT_GT(categories, 0);
    }

    kill_at_random_moments(20241213, whole, fresh, [&] {
        ASSERT_EQ(wait_for(start_import()), 0);
        auto db = store::schema::open_readonly(data / "data" / "vornelok.db");
        ASSERT_TRUE(db) << db.error();
        EXPECT_EQ(store::schema::schema_version(*db).value_or(-1), store::schema::kVersion);
        EXPECT_EQ(integrity(*db), "ok");
        EXPECT_EQ(count(*db, "SELECT count(*) FROM category"), categories);
        EXPECT_EQ(count(*db, "SELECT count(*) FROM party WHERE owner = 1 AND label = 'Я'"), 1);
        EXPECT_EQ(count(*db, "SELECT count(*) FROM contract"), 1);
    });
}

// Forks a writer that changes every category and adds a large table inside one transaction,
// with a cache small enough that the changes spill into the database file, and kills it there:
// the journal it leaves is hot.
void leave_hot_journal(const fs::path& database) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        auto db = store::sqlite::Connection::open(database, store::sqlite::Mode::read_write);
        bool written = db && db->exec(R"sql(
            PRAGMA cache_size = 8;
            BEGIN IMMEDIATE;
            UPDATE category SET name = name || ' (убит)';
            CREATE TABLE scratch(v TEXT);
            WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000)
            INSERT INTO scratch SELECT hex(randomblob(500)) FROM n;)sql");
        char done = written ? 'y' : 'n';
        (void)!::write(ready[1], &done, 1);
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    char done = 0;
    ASSERT_EQ(::read(ready[0], &done, 1), 1);
    ::close(ready[0]);
    ::kill(child, SIGKILL);
    wait_for(child);
    ASSERT_EQ(done, 'y');
    std::error_code ignored;
    ASSERT_GT(fs::file_size(fs::path(database.string() + "-journal"), ignored), 0u);
}

TEST(WriterCrash, HotJournalIsRolledBackByTheNextStartAndByReaders) {
    testing::TempDir dir;
    auto data = dir.path() / "data-dir";
    fs::create_directories(data / "statement");
    std::ofstream(data / "statement" / "registry.json") << kRegistry;
    ::setenv("VORNELOK_DATA", data.c_str(), 1);
    ASSERT_EQ(wait_for(start_import()), 0);
    auto database = data / "data" / "vornelok.db";
    auto names = [&](const store::sqlite::Connection& db) {
        return count(db, "SELECT count(*) FROM category WHERE name LIKE '%(убит)'");
    };

    // A read-only open, the views' path, meets the journal first.
    leave_hot_journal(database);
    {
        auto db = store::schema::open_readonly(database);
        ASSERT_TRUE(db) << db.error();
        EXPECT_EQ(integrity(*db), "ok");
        EXPECT_EQ(names(*db), 0);
        EXPECT_EQ(count(*db, "SELECT count(*) FROM sqlite_master WHERE name = 'scratch'"), 0);
    }

    // A copy of the database, the backups' path, meets it too and copies no half-done write.
    leave_hot_journal(database);
    auto copy = dir.path() / "copy.db";
    auto copied = store::backup::copy_to(database, copy);
    ASSERT_TRUE(copied) << copied.error();
    {
        auto db = store::schema::open_readonly(copy);
        ASSERT_TRUE(db) << db.error();
        EXPECT_EQ(integrity(*db), "ok");
        EXPECT_EQ(names(*db), 0);
        EXPECT_EQ(count(*db, "SELECT count(*) FROM sqlite_master WHERE name = 'scratch'"), 0);
    }

    // The next start meets it: nothing to import, and the start succeeds.
    leave_hot_journal(database);
    auto empty = dir.path() / "empty";
    fs::create_directories(empty);
    auto run = sys::run(sys::Command{vrk().string(), {"import", empty.string()}});
    ASSERT_TRUE(run) << run.error();
    EXPECT_EQ(run->exit.code, 0) << run->err;
    EXPECT_EQ(run->err, "нечего импортировать\n");
    auto db = store::schema::open_readonly(database);
    ASSERT_TRUE(db) << db.error();
    EXPECT_EQ(integrity(*db), "ok");
    EXPECT_EQ(names(*db), 0);
    EXPECT_EQ(count(*db, "SELECT count(*) FROM sqlite_master WHERE name = 'scratch'"), 0);
    EXPECT_EQ(store::schema::schema_version(*db).value_or(-1), store::schema::kVersion);
}

}  // namespace
}  // namespace vornelok::crash_test
