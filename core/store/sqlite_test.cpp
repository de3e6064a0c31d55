/*
 * Exercises the SQLite layer against real databases: strict column reading, parameter binding,
 * error texts, transactions, savepoints, read-only opening and waiting for locks. Tests confined
 * to one connection get a private in-memory database from a shared helper, while those about files
 * or competing connections work in a temporary folder. Most follow one path: open, create a table,
 * write through a batch or a bound statement, then step a query and read its row back. Guards are
 * tested by scope, so the braces around them decide when a rollback happens and a lock is freed.
 */
#include "core/store/sqlite.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/testing/db.hpp"

namespace vornelok::store::sqlite {
namespace {

namespace fs = std::filesystem;

// Yields an empty string for a successful result, so a reader that wrongly accepts a value fails
// the caller's prefix check instead of needing a separate branch.
template <class T>
std::string error_of(const Result<T>& r) {
    return r ? std::string() : r.error();
}

Connection memory() {
    // Each open of ":memory:" creates its own database, so tests using this helper share no tables
    // or rows.
    auto db = Connection::open(":memory:", Mode::read_write);
    EXPECT_TRUE(db) << db.error();
    // `*db` is an lvalue and a connection owns its handle through a unique_ptr, so it can only be
    // moved out, not copied.
    return std::move(*db);
}

TEST(Sqlite, ColumnReadersRefuseOtherStorageClasses) {
    Connection db = memory();
    // One row covers the storage classes by column: 0 integer, 1 text, 2 NULL, 3 real, 4 text made
    // of a digit. Column 4 shows that '7' stays text and is not converted to the number 7.
    auto query = db.prepare("SELECT 7, 'семь', NULL, 7.5, '7'");
    ASSERT_TRUE(query) << query.error();
    ASSERT_TRUE(query->step().value());

    EXPECT_EQ(query->integer(0).value(), 7);
    EXPECT_EQ(query->text(1).value(), "семь");
    EXPECT_EQ(query->optional_integer(2).value(), std::nullopt);
    EXPECT_EQ(query->optional_text(2).value(), std::nullopt);
    EXPECT_EQ(query->optional_integer(0).value(), 7);
    EXPECT_EQ(query->optional_text(1).value(), "семь");
    EXPECT_EQ(query->text_view(1).value(), "семь");
    EXPECT_EQ(query->optional_text_view(2).value(), std::nullopt);
    EXPECT_FALSE(query->text_view(0));

    struct Case {
        const char* what;
        std::string error;
    };
    // The readers run while this list is built, all on the same current row, and each error is
    // kept as an owned string. Column 9 lies past the last column, 4, and must fail even in the
    // optional form rather than pass as NULL.
    for (auto& [what, error] : std::initializer_list<Case>{
             {"text as integer", error_of(query->integer(1))},
             {"text digits as integer", error_of(query->integer(4))},
             {"integer as text", error_of(query->text(0))},
             {"null as integer", error_of(query->integer(2))},
             {"null as text", error_of(query->text(2))},
             {"real as integer", error_of(query->integer(3))},
             {"real as optional integer", error_of(query->optional_integer(3))},
             {"integer as optional text", error_of(query->optional_text_view(0))},
             {"missing column", error_of(query->integer(9))},
             {"missing column as optional text", error_of(query->optional_text(9))},
         }) {
        SCOPED_TRACE(what);
        EXPECT_TRUE(error.starts_with("база: ")) << error;
    }
}

TEST(Sqlite, BindsPositionalAndNumberedParameters) {
    Connection db = memory();
    // ?1 appears twice but takes one value, so "ab" gives "abab" and four values fill the
    // statement. The empty optional is bound as NULL, which makes `?3 IS NULL` yield 1.
    auto query = db.prepare("SELECT ?1 || ?1, ?2, ?3 IS NULL, ?4");
    ASSERT_TRUE(query);
    ASSERT_TRUE(query->bind_all("ab", 5, std::optional<std::string>(), std::optional<std::int64_t>(9)));
    ASSERT_TRUE(query->step().value());
    EXPECT_EQ(query->text(0).value(), "abab");
    EXPECT_EQ(query->integer(1).value(), 5);
    EXPECT_EQ(query->integer(2).value(), 1);
    EXPECT_EQ(query->integer(3).value(), 9);
    EXPECT_FALSE(query->step().value());

    // SQLite refuses to bind to a statement that has been stepped and not reset, so the reset must
    // come before the new value.
    ASSERT_TRUE(query->reset());
    ASSERT_TRUE(query->bind(1, std::string_view("x")));
    ASSERT_TRUE(query->step().value());
    EXPECT_EQ(query->text(0).value(), "xx");
    EXPECT_EQ(query->integer(1).value(), 5) << "bindings stay across a reset";

    auto plain = db.prepare("SELECT ?, ?");
    ASSERT_TRUE(plain);
    // The two plain "?" are parameters 1 and 2, so the third value has no place and its bind error
    // becomes the result of the whole call.
    auto extra = plain->bind_all(1, 2, 3);
    ASSERT_FALSE(extra);
    EXPECT_TRUE(extra.error().starts_with("база: ")) << extra.error();
}

TEST(Sqlite, TextKeepsEmbeddedBytesAndQuotes) {
    Connection db = memory();
    // The explicit length 22 counts the zero byte and the "b" after it; without it the string
    // would end at the zero, after 20 bytes. Reading back an equal value shows that the length
    // survives both binding and reading, and that the quote is stored as data.
    std::string tricky = std::string("a'; DROP TABLE t; --\0b", 22);
    ASSERT_TRUE(db.exec("CREATE TABLE t(v TEXT)"));
    ASSERT_TRUE(db.run("INSERT INTO t(v) VALUES (?)", tricky));
    auto query = db.prepare("SELECT v FROM t");
    ASSERT_TRUE(query->step().value());
    EXPECT_EQ(query->text(0).value(), tricky);
}

TEST(Sqlite, ConstraintKindIsInTheErrorText) {
    Connection db = memory();
    ASSERT_TRUE(db.exec("PRAGMA foreign_keys = ON;"));
    ASSERT_TRUE(db.exec(R"sql(
        CREATE TABLE parent(id INTEGER PRIMARY KEY, name TEXT UNIQUE, n INTEGER CHECK (n > 0));
        CREATE TABLE child(parent INTEGER REFERENCES parent(id));
        INSERT INTO parent(id, name, n) VALUES (1, 'a', 1);
    )sql"));
    struct Case {
        const char* sql;
        const char* kind;
    };
    // Each statement breaks exactly one rule: 'a' is already taken, 0 fails `n > 0` under the
    // unused name 'b', and no parent has id 2.
    for (auto [sql, kind] : std::initializer_list<Case>{
             {"INSERT INTO parent(name, n) VALUES ('a', 1)", "UNIQUE"},
             {"INSERT INTO parent(name, n) VALUES ('b', 0)", "CHECK"},
             {"INSERT INTO child(parent) VALUES (2)", "FOREIGN KEY"},
         }) {
        SCOPED_TRACE(sql);
        auto got = db.run(sql);
        ASSERT_FALSE(got);
        EXPECT_TRUE(got.error().starts_with("база: ")) << got.error();
        EXPECT_NE(got.error().find(kind), std::string::npos) << got.error();
    }
}

TEST(Sqlite, ChangesAndLastRowid) {
    Connection db = memory();
    ASSERT_TRUE(db.exec("CREATE TABLE t(id INTEGER PRIMARY KEY, v INTEGER); INSERT INTO t(v) VALUES (1), (2), (3);"));
    // The INTEGER PRIMARY KEY is the rowid, so the three rows inserted into the empty table get 1,
    // 2 and 3.
    EXPECT_EQ(db.last_insert_rowid(), 3);
    ASSERT_TRUE(db.run("UPDATE t SET v = v + 1 WHERE v >= ?", 2));
    // The values are 1, 2 and 3, and only the last two satisfy `v >= 2`.
    EXPECT_EQ(db.changes(), 2);
}

TEST(Sqlite, BatchStopsAtTheFirstFailureWithItsPattern) {
    Connection db = memory();
    auto got = db.exec("CREATE TABLE a(x); CREATE TABLE a(x); CREATE TABLE b(x);", "миграция базы 3: {}");
    ASSERT_FALSE(got);
    // The caller's pattern replaces the usual "база: " prefix entirely, with SQLite's message in
    // place of "{}".
    EXPECT_EQ(got.error(), "миграция базы 3: table a already exists");
    auto b = db.prepare("SELECT count(*) FROM sqlite_master WHERE name = 'b'");
    ASSERT_TRUE(b->step().value());
    // Table b comes after the failing statement, so a count of 0 proves the batch stopped there.
    EXPECT_EQ(b->integer(0).value(), 0);
    // A batch that holds no statement at all counts as success.
    EXPECT_TRUE(db.exec("  -- nothing but a comment\n"));
}

TEST(Sqlite, TransactionRollsBackUnlessCommitted) {
    Connection db = memory();
    ASSERT_TRUE(db.exec("CREATE TABLE t(v INTEGER)"));
    {
        // Leaving this block without a commit destroys the guard, which rolls back the row with 1
        // and returns the connection to autocommit.
        auto tx = Transaction::write(db);
        ASSERT_TRUE(tx);
        ASSERT_TRUE(db.run("INSERT INTO t(v) VALUES (?)", 1));
        EXPECT_FALSE(db.autocommit());
    }
    EXPECT_TRUE(db.autocommit());
    {
        auto tx = Transaction::write(db);
        ASSERT_TRUE(tx);
        ASSERT_TRUE(db.run("INSERT INTO t(v) VALUES (?)", 2));
        ASSERT_TRUE(tx->commit());
    }
    auto query = db.prepare("SELECT group_concat(v) FROM t");
    ASSERT_TRUE(query->step().value());
    EXPECT_EQ(query->text(0).value(), "2");
}

TEST(Sqlite, SavepointUndoesOnlyItsOwnWorkUnlessReleased) {
    Connection db = memory();
    ASSERT_TRUE(db.exec("CREATE TABLE t(v INTEGER)"));
    // With no transaction open the savepoint is refused, so this check has to come before the
    // write transaction begins.
    EXPECT_EQ(Savepoint::open(db).error(), "база: точка сохранения вне транзакции");
    auto tx = Transaction::write(db);
    ASSERT_TRUE(tx);
    ASSERT_TRUE(db.run("INSERT INTO t(v) VALUES (?)", 1));
    {
        auto undone = Savepoint::open(db);
        ASSERT_TRUE(undone);
        ASSERT_TRUE(db.run("INSERT INTO t(v) VALUES (?)", 2));
    }
    {
        auto kept = Savepoint::open(db);
        ASSERT_TRUE(kept);
        ASSERT_TRUE(db.run("INSERT INTO t(v) VALUES (?)", 3));
        ASSERT_TRUE(kept->release());
    }
    // Releasing the savepoint leaves the outer transaction open; the 3 becomes permanent only with
    // the commit below.
    EXPECT_FALSE(db.autocommit());
    ASSERT_TRUE(tx->commit());
    auto query = db.prepare("SELECT group_concat(v) FROM t");
    ASSERT_TRUE(query->step().value());
    EXPECT_EQ(query->text(0).value(), "1,3");
}

TEST(Sqlite, ReadOnlyOpenNeverCreatesAndNeverWrites) {
    // The process id keeps test runs going on at the same time out of each other's folder, and the
    // removal below clears what an earlier run with the same id left.
    fs::path dir = fs::temp_directory_path() / fmt::format("vornelok-sqlite-{}", ::getpid());
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::path file = dir / "x.db";

    auto missing = Connection::open(file, Mode::read_only);
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().starts_with("база: ")) << missing.error();
    EXPECT_FALSE(fs::exists(file));

    // The connection is a temporary that closes at the end of this statement, leaving a file with
    // a table for the read-only open.
    ASSERT_TRUE(Connection::open(file, Mode::read_write)->exec("CREATE TABLE t(v)"));
    auto ro = Connection::open(file, Mode::read_only);
    ASSERT_TRUE(ro);
    auto write = ro->exec("INSERT INTO t(v) VALUES (1)");
    ASSERT_FALSE(write);
    EXPECT_NE(write.error().find("readonly"), std::string::npos) << write.error();
    fs::remove_all(dir);
}

// Writers that read first and then write, on their own connections and threads: with deferred
// transactions SQLite refuses one of two at once ("database is locked", the busy timeout is not
// consulted for a lock upgrade). Write transactions wait for each other and lose no update.
TEST(Sqlite, WriteTransactionsWaitForEachOtherAndLoseNoUpdate) {
    testing::TempDir dir;
    fs::path file = dir.path() / "x.db";
    ASSERT_TRUE(Connection::open(file, Mode::read_write)->exec("CREATE TABLE n(v INTEGER); INSERT INTO n VALUES (0)"));
    constexpr int kThreads = 4, kRounds = 10;
    // Each thread writes only its own element and the vector never grows, so no mutex is needed;
    // the main thread reads it after the joins.
    std::vector<std::string> errors(kThreads);
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        writers.emplace_back([&, t] {
            auto db = Connection::open(file, Mode::read_write);
            // A failed open is carried into `done`, which skips the rounds and ends up in this
            // thread's error slot.
            Status done = db ? db->wait_within(std::make_shared<patience::Budget>()) : Status(std::unexpected(db.error()));
            for (int round = 0; done && round < kRounds; ++round) {
                done = [&]() -> Status {
                    auto tx = TRY(Transaction::write(*db));
                    auto read = TRY(db->prepare("SELECT v FROM n"));
                    TRY(read.step());
                    std::int64_t seen = TRY(read.integer(0));
                    // Ends the SELECT, so it is no longer active when the update and the commit
                    // run.
                    TRY(read.reset());
                    // Widens the gap between reading and writing: if two writers could both read 7
                    // here, both would write 8 and one increment would be lost.
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    TRY(db->run("UPDATE n SET v = ?", seen + 1));
                    return tx.commit();
                }();
            }
            if (!done) errors[t] = done.error();
        });
    }
    for (auto& writer : writers) writer.join();
    for (const auto& error : errors) EXPECT_EQ(error, "");
    auto db = Connection::open(file, Mode::read_only);
    auto total = db->prepare("SELECT v FROM n");
    ASSERT_TRUE(total->step().value());
    // Every round adds one, so 4 threads of 10 rounds must leave exactly 40; a lost update would
    // leave less.
    EXPECT_EQ(total->integer(0).value(), kThreads * kRounds);
}

// A write lock held by another connection makes a writer wait within its budget; once it is
// spent the writer answers SQLite's "database is locked".
TEST(Sqlite, WriteTransactionWaitsForAHeldLockUntilItsTimeout) {
    testing::TempDir dir;
    fs::path file = dir.path() / "x.db";
    ASSERT_TRUE(Connection::open(file, Mode::read_write)->exec("CREATE TABLE t(v INTEGER)"));
    auto holder = Connection::open(file, Mode::read_write);
    auto waiter = Connection::open(file, Mode::read_write);
    ASSERT_TRUE(holder && waiter);

    ASSERT_TRUE(waiter->wait_within(std::make_shared<patience::Budget>(patience::Milliseconds(100))));
    {
        // The guard lives only in this block, so the holder's lock is released by rollback before
        // the second half takes it again.
        auto held = Transaction::write(*holder);
        ASSERT_TRUE(held);
        auto refused = Transaction::write(*waiter);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error(), "база: database is locked");
    }

    // Replaces the 100 ms budget, which the refused attempt has used up.
    ASSERT_TRUE(waiter->wait_within(std::make_shared<patience::Budget>()));
    auto held = Transaction::write(*holder);
    ASSERT_TRUE(held);
    ASSERT_TRUE(holder->run("INSERT INTO t(v) VALUES (1)"));
    // The hold is measured from before the releasing thread starts, so the wait seen is at
    // least the hold however the threads are scheduled; the timeout is fifty times the hold.
    auto start = std::chrono::steady_clock::now();
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_TRUE(held->commit());
    });
    auto waited = Transaction::write(*waiter);
    auto elapsed = std::chrono::steady_clock::now() - start;
    // The join precedes the fatal assertion, because returning from the test with a joinable
    // thread would terminate the process.
    release.join();
    ASSERT_TRUE(waited) << waited.error();
    // The bound sits 50 ms below the 300 ms hold, yet far above what an attempt that did not wait
    // would take.
    EXPECT_GE(elapsed, std::chrono::milliseconds(250));
    ASSERT_TRUE(waiter->run("INSERT INTO t(v) VALUES (2)"));
    ASSERT_TRUE(waited->commit());
}

}  // namespace
}  // namespace vornelok::store::sqlite
