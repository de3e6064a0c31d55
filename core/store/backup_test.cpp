#include "core/store/backup.hpp"

#include <fmt/format.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <fstream>
#include <functional>
#include <set>
#include <thread>

#include "core/regex.hpp"
#include "core/store/patience.hpp"
#include "core/store/schema.hpp"
#include "core/testing/size_limit.hpp"

namespace vornelok::store::backup {
namespace {

namespace fs = std::filesystem;

std::string read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write(const fs::path& file, std::string_view content) {
    std::ofstream(file, std::ios::binary) << content;
}

std::set<std::string> names(const fs::path& folder) {
    std::set<std::string> out;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) out.insert(entry.path().filename().string());
    return out;
}

class Backup : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               fmt::format("vornelok-backup-{}-{}", ::getpid(),
                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path data() const { return dir_ / "data"; }
    fs::path database() const { return data() / "vornelok.db"; }
    fs::path marker() const { return data() / "app-version"; }
    fs::path backups() const { return data() / "backups"; }

    void create_database() const { ASSERT_TRUE(schema::connect(database())); }

    // A book of one account and statement with `operations` purchases.
    void create_book(int operations) const {
        create_database();
        ASSERT_TRUE(schema::connect(database())->exec(fmt::format(R"sql(
            INSERT INTO account (folder, bank, name, kind) VALUES ('sber/card', 'sber', 'Карта', 'текущий');
            INSERT INTO statement (account, contract, currency, period_from, covered_to, file_sha256, imported_at)
                VALUES ('sber/card', '40817810000000000001', 'RUB', '2024-01-01', '2024-01-31', 'sha', '2024-02-01');
            WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {})
            INSERT INTO operation (statement_id, account, contract, currency, book_date, date, amount, description, fp)
                SELECT 1, 'sber/card', '40817810000000000001', 'RUB', '2024-01-05', '2024-01-05', -i,
                       'покупка ' || i, 'fp' || i FROM n;)sql", operations)));
    }

    // Complete copies of the database with modification times one minute apart, oldest first.
    void old_backups(int count) const {
        fs::create_directories(backups());
        auto base = fs::file_time_type::clock::now() - std::chrono::hours(24);
        for (int i = 0; i < count; ++i) {
            fs::path file = backups() / fmt::format("vornelok-old-{:02}.db", i);
            ASSERT_TRUE(copy_to(database(), file));
            fs::last_write_time(file, base + std::chrono::minutes(i));
        }
    }

    // Blocks a path with a regular file: creating a folder there fails, also for root.
    void block(const fs::path& path) const {
        fs::create_directories(path.parent_path());
        write(path, "not a folder");
    }

    fs::path dir_;
};

// Without a book there is nothing to copy and nothing to mark yet: the start marks the folder
// once it has made the book.
TEST_F(Backup, FirstStartWritesNothing) {
    auto made = before_start(database(), "1.22.2");
    ASSERT_TRUE(made) << made.error();
    EXPECT_FALSE(made->has_value());
    EXPECT_FALSE(fs::exists(marker()));
    EXPECT_FALSE(fs::exists(backups()));
    EXPECT_FALSE(fs::exists(database()));
}

TEST_F(Backup, SameVersionAtSchema14TouchesNothing) {
    create_database();
    write(marker(), "1.22.2\n");
    auto made = before_start(database(), "1.22.2");
    ASSERT_TRUE(made) << made.error();
    EXPECT_FALSE(made->has_value());
    EXPECT_EQ(read(marker()), "1.22.2\n") << "a marker equal after trimming is not rewritten";
    EXPECT_FALSE(fs::exists(backups()));
}

TEST_F(Backup, NewVersionIsBackedUpThenMarked) {
    create_database();
    write(marker(), "1.22.1");
    auto made = before_start(database(), "1.22.2");
    ASSERT_TRUE(made) << made.error();
    ASSERT_TRUE(made->has_value());
    EXPECT_EQ((*made)->parent_path(), backups());
    auto name = Regex::constant(R"(^vornelok-before-1\.22\.2-\d{8}-\d{6}\.db$)");
    EXPECT_TRUE(name.matches((*made)->filename().string())) << **made;
    EXPECT_EQ(read(marker()), "1.22.2");

    auto copy = schema::open_readonly(**made);
    ASSERT_TRUE(copy) << copy.error();
    EXPECT_EQ(schema::schema_version(*copy).value(), schema::kVersion);
    auto count = copy->prepare("SELECT count(*) FROM category");
    ASSERT_TRUE(count->step().value());
    EXPECT_EQ(count->integer(0).value(), 35);
}

// Runs `work` while `holder` keeps the database locked for the first 300 ms.
template <class Work>
auto while_locked(const sqlite::Connection& holder, Work work) {
    EXPECT_TRUE(holder.exec("BEGIN EXCLUSIVE"));
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_TRUE(holder.exec("COMMIT"));
    });
    auto result = work();
    release.join();
    return result;
}

// Another process may be committing while a start reads the version or copies the database:
// both wait for the lock instead of failing the start.
TEST_F(Backup, StartAndCopyWaitForAWriterHoldingTheDatabase) {
    create_database();
    write(marker(), "0.0.1");
    auto holder = schema::connect(database());
    ASSERT_TRUE(holder);
    for (std::string_view version : {"0.0.1", "0.0.2"}) {
        auto started = while_locked(*holder, [&] { return before_start(database(), version); });
        EXPECT_TRUE(started) << version << ": " << started.error();
    }
    auto copied = while_locked(*holder, [&] { return backup(database(), "held"); });
    EXPECT_TRUE(copied) << copied.error();
}

TEST_F(Backup, OlderSchemaIsBackedUpAtEveryStart) {
    // A book whose migrations stopped after the ninth: it holds their tables at least.
    create_database();
    ASSERT_TRUE(sqlite::Connection::open(database(), sqlite::Mode::read_write)->exec("PRAGMA user_version = 9"));
    write(marker(), "1.22.2");
    auto made = before_start(database(), "1.22.2");
    ASSERT_TRUE(made) << made.error();
    EXPECT_TRUE(made->has_value());
    EXPECT_EQ(read(marker()), "1.22.2");
}

TEST_F(Backup, FailedCopyKeepsTheOldMarker) {
    create_database();
    write(marker(), "1.22.1");
    block(backups());
    auto made = before_start(database(), "1.22.2");
    ASSERT_FALSE(made);
    EXPECT_TRUE(made.error().starts_with("папка копий: ")) << made.error();
    EXPECT_EQ(read(marker()), "1.22.1");
}

TEST_F(Backup, MarkerFailures) {
    block(data());
    auto folder = mark_version(database(), "1.22.2");
    ASSERT_FALSE(folder);
    EXPECT_TRUE(folder.error().starts_with("папка данных: ")) << folder.error();

    fs::remove(data());
    fs::create_directories(marker());
    auto file = mark_version(database(), "1.22.2");
    ASSERT_FALSE(file);
    EXPECT_TRUE(file.error().starts_with("версия приложения: ")) << file.error();
}

TEST_F(Backup, LastVersionIsTheTrimmedMarker) {
    EXPECT_EQ(last_version(database()), std::nullopt);
    struct Case {
        std::string_view content;
        std::optional<std::string> want;
    };
    for (const auto& [content, want] : std::initializer_list<Case>{
             {"1.22.2", "1.22.2"},
             {" 1.22.2\n", "1.22.2"},
             {"\u00a0 \n", std::nullopt},
             {"", std::nullopt},
         }) {
        SCOPED_TRACE(content);
        fs::create_directories(data());
        write(marker(), content);
        EXPECT_EQ(last_version(database()), want);
    }
    fs::remove(marker());
    fs::create_directories(marker());
    EXPECT_EQ(last_version(database()), std::nullopt) << "a folder in place of the marker cannot be read";
}

TEST_F(Backup, LabelIsCleanedPerCharacter) {
    create_database();
    auto made = backup(database(), "before 1.22.2 тест");
    ASSERT_TRUE(made) << made.error();
    ASSERT_TRUE(made->has_value());
    auto name = Regex::constant(R"(^vornelok-before-1\.22\.2------\d{8}-\d{6}\.db$)");
    EXPECT_TRUE(name.matches((*made)->filename().string())) << **made;
}

TEST_F(Backup, NoDatabaseNoBackup) {
    auto made = backup(database(), "manual");
    ASSERT_TRUE(made) << made.error();
    EXPECT_FALSE(made->has_value());
    EXPECT_FALSE(fs::exists(backups()));
}

TEST_F(Backup, EleventhBackupRemovesTheOldestOnly) {
    create_database();
    old_backups(10);
    for (std::string_view other : {"vornelok-old.DB", "notes.db", "vornelok-x.db.bak", "VORNELOK-old.db"})
        write(backups() / other, "keep");
    auto made = backup(database(), "manual");
    ASSERT_TRUE(made) << made.error();
    auto left = names(backups());
    EXPECT_EQ(left.size(), 14u);
    EXPECT_FALSE(left.contains("vornelok-old-00.db"));
    EXPECT_TRUE(left.contains("vornelok-old-01.db"));
    EXPECT_TRUE(left.contains((*made)->filename().string()));
    for (std::string_view other : {"vornelok-old.DB", "notes.db", "vornelok-x.db.bak", "VORNELOK-old.db"})
        EXPECT_TRUE(left.contains(std::string(other))) << other;
}

// A book whose operations were all removed is copied at every new version from then on: those
// copies without operations never push out a copy of the book.
TEST_F(Backup, CopiesWithoutOperationsNeverPushOutCopiesOfABook) {
    create_book(1);
    old_backups(3);
    ASSERT_TRUE(schema::connect(database())->exec("DELETE FROM operation; DELETE FROM statement;"));
    std::vector<std::string> made;
    for (int version = 0; version < 12; ++version) {
        auto copy = before_start(database(), fmt::format("1.{}", version));
        ASSERT_TRUE(copy && *copy) << (copy ? "no copy" : copy.error());
        // Each newer than the one before, however fast they came.
        fs::last_write_time(**copy, fs::file_time_type::clock::now() - std::chrono::hours(1) + std::chrono::minutes(version));
        made.push_back((*copy)->filename().string());
    }
    std::set<std::string> kept = {"vornelok-old-00.db", "vornelok-old-01.db", "vornelok-old-02.db"};
    kept.insert(made.end() - 7, made.end());
    EXPECT_EQ(names(backups()), kept);
}

// A copy of the book, `age` minutes old, named "vornelok-{name}.db".
fs::path aged_copy(const fs::path& database, const fs::path& folder, std::string_view name, int age) {
    fs::path copy = folder / fmt::format("vornelok-{}.db", name);
    EXPECT_TRUE(copy_to(database, copy));
    fs::last_write_time(copy, fs::file_time_type::clock::now() - std::chrono::minutes(age));
    return copy;
}

// A copy with the journal of a writer that died inside its transaction beside it: half its
// pages already overwritten, the journal holding what they were. Only a connection that may
// write rolls it back; whoever does gets the copy whole.
void leave_hot_journal(const fs::path& database, const fs::path& copy, const fs::path& work) {
    ASSERT_TRUE(copy_to(database, work));
    auto writer = sqlite::Connection::open(work, sqlite::Mode::read_write);
    ASSERT_TRUE(writer);
    // A cache of a few pages spills the changed pages into the file before the commit.
    ASSERT_TRUE(writer->exec("PRAGMA cache_size = 2; BEGIN IMMEDIATE; UPDATE operation SET description = "
                             "description || hex(zeroblob(100))"));
    auto time = fs::last_write_time(copy);
    fs::copy_file(work, copy, fs::copy_options::overwrite_existing);
    fs::copy_file(fs::path(work) += "-journal", fs::path(copy) += "-journal");
    fs::last_write_time(copy, time);
    ASSERT_TRUE(writer->exec("ROLLBACK"));
}

std::int64_t operations_in(const fs::path& file) {
    auto db = sqlite::Connection::open(file, sqlite::Mode::read_write);
    if (!db) return -1;
    auto count = db->prepare("SELECT count(*) FROM operation");
    if (!count || !count->step().value_or(false)) return -1;
    return count->integer(0).value_or(-1);
}

// Copies that cannot be judged at the moment are good copies: one that another program holds
// under "BEGIN EXCLUSIVE" past the wait, one with a hot journal beside it. Through ten new
// versions they keep their place among the ten newest like any copy of the book, and only a
// copy proven broken goes before its turn. The hot journal stays as it is for the copy's
// owner to roll back.
TEST_F(Backup, CopiesThatCannotBeReadNowAreKeptLikeAnyOther) {
    create_book(300);
    fs::create_directories(backups());
    std::vector<fs::path> good = {aged_copy(database(), backups(), "plain", 40),
                                  aged_copy(database(), backups(), "journal", 30),
                                  aged_copy(database(), backups(), "held", 20)};
    leave_hot_journal(database(), good[1], dir_ / "work.db");
    const std::string hot = read(good[1]), journal = read(fs::path(good[1]) += "-journal");
    auto holder = sqlite::Connection::open(good[2], sqlite::Mode::read_write);
    ASSERT_TRUE(holder && holder->exec("BEGIN EXCLUSIVE"));
    write(backups() / "vornelok-broken.db", "not a database");
    // The wait for the held copy is spent at once: the test waits for no clock.
    patience::Scope waits(std::make_shared<patience::Budget>(patience::Milliseconds(100), [](patience::Milliseconds stretch) {
        return stretch;
    }));

    for (int version = 0; version < 10; ++version) {
        SCOPED_TRACE(version);
        auto made = before_start(database(), fmt::format("2.{}", version));
        ASSERT_TRUE(made && *made) << (made ? "no copy" : made.error());
        fs::last_write_time(**made, fs::file_time_type::clock::now() - std::chrono::minutes(10 - version));
        good.push_back(**made);
        std::set<std::string> kept;
        for (auto it = good.size() > 10 ? good.end() - 10 : good.begin(); it != good.end(); ++it)
            kept.insert(it->filename().string());
        std::set<std::string> copies;
        for (const auto& name : names(backups()))
            if (name.ends_with(".db")) copies.insert(name);
        EXPECT_EQ(copies, kept);
        if (fs::exists(good[1])) {
            EXPECT_EQ(read(good[1]), hot) << "the copy is not rolled back";
            EXPECT_EQ(read(fs::path(good[1]) += "-journal"), journal);
        }
    }
    ASSERT_TRUE(holder->exec("ROLLBACK"));
    // What the hot copy held, as SQLite gives it to a writer: every operation.
    write(dir_ / "recovered.db-journal", journal);
    write(dir_ / "recovered.db", hot);
    EXPECT_EQ(operations_in(dir_ / "recovered.db"), 300);
}

// Runs `work` in a child process that may not read a file of mode 0: a child of root, which reads
// any file whatever its mode, becomes "nobody" first. The text it answers comes back.
std::string as_another_user(const std::function<std::string()>& work) {
    int pipe_ends[2];
    if (::pipe(pipe_ends) != 0) return "no pipe";
    pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe_ends[0]);
        std::string said = "no other user";
        if (::geteuid() != 0 || (::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0))
            said = work();
        auto written = ::write(pipe_ends[1], said.data(), said.size());
        ::_exit(written == static_cast<ssize_t>(said.size()) ? 0 : 1);
    }
    ::close(pipe_ends[1]);
    std::string said;
    char buffer[4096];
    for (ssize_t got; (got = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;) said.append(buffer, static_cast<std::size_t>(got));
    ::close(pipe_ends[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return said;
}

// What this user may not read proves nothing about it: a copy of another user's (mode 0600, or 0
// for a test that is not root) is kept while a broken one beside it goes, and a backups folder it
// may not list is refused as such, never taken for one without copies.
TEST_F(Backup, WhatThisUserMayNotReadIsNoBrokenCopy) {
    create_book(1);
    fs::create_directories(backups());
    fs::path other = aged_copy(database(), backups(), "other", 20);
    write(backups() / "vornelok-broken.db", "not a database");
    fs::permissions(other, fs::perms::none);
    fs::permissions(backups(), fs::perms::all);
    EXPECT_EQ(as_another_user([&] {
                  prune(backups());
                  return std::string("pruned");
              }),
              "pruned");
    EXPECT_EQ(names(backups()), std::set<std::string>{"vornelok-other.db"});

    fs::permissions(backups(), fs::perms::none);
    fs::resize_file(database(), 0);
    const std::string refusal = fmt::format("база пуста, а папка копий не читается: {}: Permission denied", backups().string());
    EXPECT_EQ(as_another_user([&] {
                  auto refused = refuse_missing(database());
                  return refused ? std::string("passed") : refused.error();
              }),
              refusal);
    fs::permissions(backups(), fs::perms::owner_all);
}

TEST_F(Backup, SameLabelWithinOneSecondGetsTheNextFreeName) {
    create_database();
    // Another file of the same label holds the name of every second of the next few minutes, so
    // the new copy meets it however long the machine takes.
    fs::create_directories(backups());
    auto now = std::chrono::system_clock::now();
    for (int second = 0; second < 300; ++second) {
        std::time_t at = std::chrono::system_clock::to_time_t(now + std::chrono::seconds(second));
        std::tm local{};
        localtime_r(&at, &local);
        auto taken = backups() / fmt::format("vornelok-twice-{:04}{:02}{:02}-{:02}{:02}{:02}.db", local.tm_year + 1900,
                                             local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
        write(taken, "earlier copy");
    }
    auto first = backup(database(), "twice");
    ASSERT_TRUE(first && *first) << (first ? "" : first.error());
    EXPECT_TRUE(Regex::constant(R"(^vornelok-twice-\d{8}-\d{6}-2\.db$)").matches((*first)->filename().string()))
        << **first;
    // A second start right after it: a name of its own, whether its second is the same or not.
    auto second = backup(database(), "twice");
    ASSERT_TRUE(second && *second) << (second ? "" : second.error());
    EXPECT_TRUE(Regex::constant(R"(^vornelok-twice-\d{8}-\d{6}(-\d+)?\.db$)").matches((*second)->filename().string()))
        << **second;
    EXPECT_NE(**first, **second);
    for (const auto& made : {**first, **second}) {
        auto copy = schema::open_readonly(made);
        ASSERT_TRUE(copy) << copy.error();
        EXPECT_EQ(schema::schema_version(*copy).value(), schema::kVersion);
    }
}

// A copy that fails part-way (a full disk, a write error) leaves no file behind, and only copies
// that open as a database of our schema with all their pages count among the ten kept: empty and
// cut copies left by earlier versions go, real ones stay.
TEST_F(Backup, FailedCopiesLeaveNothingAndRotationCountsOnlyCompleteCopies) {
    create_database();
    old_backups(10);
    auto newer = fs::file_time_type::clock::now() - std::chrono::hours(1);
    auto whole = read(backups() / "vornelok-old-00.db");
    for (auto [name, content] : std::initializer_list<std::pair<std::string_view, std::string>>{
             {"vornelok-empty.db", ""},
             {"vornelok-cut.db", whole.substr(0, whole.size() / 2)},
             {"vornelok-text.db", "not a database"},
         }) {
        write(backups() / name, content);
        fs::last_write_time(backups() / name, newer);
    }
    auto before = names(backups());
    for (int start = 0; start < 3; ++start) {
        testing::SizeLimit limit(4096);
        auto failed = before_start(database(), fmt::format("1.{}", start));
        ASSERT_FALSE(failed);
        EXPECT_TRUE(failed.error().starts_with("копия базы: ")) << failed.error();
        EXPECT_EQ(names(backups()), before) << "a failed copy leaves nothing";
    }
    EXPECT_FALSE(fs::exists(marker()));

    auto made = before_start(database(), "1.3");
    ASSERT_TRUE(made && *made) << (made ? "" : made.error());
    std::set<std::string> kept = {(*made)->filename().string()};
    for (int i = 1; i < 10; ++i) kept.insert(fmt::format("vornelok-old-{:02}.db", i));
    EXPECT_EQ(names(backups()), kept);
}

TEST_F(Backup, CopyToBindsThePathAndRefusesToOverwrite) {
    create_database();
    fs::path target = dir_ / "копии" / "it's a \"copy\"; DROP TABLE x.db";
    ASSERT_TRUE(copy_to(database(), target));
    auto copy = schema::open_readonly(target);
    ASSERT_TRUE(copy) << copy.error();
    EXPECT_EQ(schema::schema_version(*copy).value(), schema::kVersion);

    auto again = copy_to(database(), target);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), fmt::format("{} уже есть — не перезаписываю", target.string()));

    block(dir_ / "blocked");
    auto folder = copy_to(database(), dir_ / "blocked" / "x.db");
    ASSERT_FALSE(folder);
    EXPECT_TRUE(folder.error().starts_with("папка копии: ")) << folder.error();

    auto missing = copy_to(dir_ / "none.db", dir_ / "y.db");
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().starts_with("база: ")) << missing.error();
}

}  // namespace
}  // namespace vornelok::store::backup
