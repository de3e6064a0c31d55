#include "core/store/sqlite.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace vornelok::store::sqlite {
namespace {

namespace fs = std::filesystem;

template <class T>
std::string error_of(const Result<T>& r) {
    return r ? std::string() : r.error();
}

Connection memory() {
    auto db = Connection::open(":memory:", Mode::read_write);
    EXPECT_TRUE(db) << db.error();
    return std::move(*db);
}

TEST(Sqlite, ColumnReadersRefuseOtherStorageClasses) {
    Connection db = memory();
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
    for (auto& [what, error] : std::initializer_list<Case>{
             {"text as integer", error_of(query->integer(1))},
             {"text digits as integer", error_of(query->integer(4))},
             {"integer as text", error_of(query->text(0))},
             {"null as integer", error_of(query->integer(2))},
             {"null as text", error_of(query->text(2))},
             {"real as integer", error_of(query->integer(3))},
             {"real as optional integer", error_of(query->optional_integer(3))},
             {"missing column", error_of(query->integer(9))},
         }) {
        SCOPED_TRACE(what);
        EXPECT_TRUE(error.starts_with("база: ")) << error;
    }
}

TEST(Sqlite, BindsPositionalAndNumberedParameters) {
    Connection db = memory();
    auto query = db.prepare("SELECT ?1 || ?1, ?2, ?3 IS NULL, ?4");
    ASSERT_TRUE(query);
    ASSERT_TRUE(query->bind_all("ab", 5, std::optional<std::string>(), std::optional<std::int64_t>(9)));
    ASSERT_TRUE(query->step().value());
    EXPECT_EQ(query->text(0).value(), "abab");
    EXPECT_EQ(query->integer(1).value(), 5);
    EXPECT_EQ(query->integer(2).value(), 1);
    EXPECT_EQ(query->integer(3).value(), 9);
    EXPECT_FALSE(query->step().value());

    ASSERT_TRUE(query->reset());
    ASSERT_TRUE(query->bind(1, std::string_view("x")));
    ASSERT_TRUE(query->step().value());
    EXPECT_EQ(query->text(0).value(), "xx");
    EXPECT_EQ(query->integer(1).value(), 5) << "bindings stay across a reset";

    auto plain = db.prepare("SELECT ?, ?");
    ASSERT_TRUE(plain);
    auto extra = plain->bind_all(1, 2, 3);
    ASSERT_FALSE(extra);
    EXPECT_TRUE(extra.error().starts_with("база: ")) << extra.error();
}

TEST(Sqlite, TextKeepsEmbeddedBytesAndQuotes) {
    Connection db = memory();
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
    EXPECT_EQ(db.last_insert_rowid(), 3);
    ASSERT_TRUE(db.run("UPDATE t SET v = v + 1 WHERE v >= ?", 2));
    EXPECT_EQ(db.changes(), 2);
}

TEST(Sqlite, BatchStopsAtTheFirstFailureWithItsPattern) {
    Connection db = memory();
    auto got = db.exec("CREATE TABLE a(x); CREATE TABLE a(x); CREATE TABLE b(x);", "миграция базы 3: {}");
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), "миграция базы 3: table a already exists");
    auto b = db.prepare("SELECT count(*) FROM sqlite_master WHERE name = 'b'");
    ASSERT_TRUE(b->step().value());
    EXPECT_EQ(b->integer(0).value(), 0);
    EXPECT_TRUE(db.exec("  -- nothing but a comment\n"));
}

TEST(Sqlite, TransactionRollsBackUnlessCommitted) {
    Connection db = memory();
    ASSERT_TRUE(db.exec("CREATE TABLE t(v INTEGER)"));
    {
        auto tx = Transaction::begin(db);
        ASSERT_TRUE(tx);
        ASSERT_TRUE(db.run("INSERT INTO t(v) VALUES (?)", 1));
        EXPECT_FALSE(db.autocommit());
    }
    EXPECT_TRUE(db.autocommit());
    {
        auto tx = Transaction::begin(db, "BEGIN IMMEDIATE");
        ASSERT_TRUE(tx);
        ASSERT_TRUE(db.run("INSERT INTO t(v) VALUES (?)", 2));
        ASSERT_TRUE(tx->commit());
    }
    auto query = db.prepare("SELECT group_concat(v) FROM t");
    ASSERT_TRUE(query->step().value());
    EXPECT_EQ(query->text(0).value(), "2");
}

TEST(Sqlite, ReadOnlyOpenNeverCreatesAndNeverWrites) {
    fs::path dir = fs::temp_directory_path() / fmt::format("vornelok-sqlite-{}", ::getpid());
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::path file = dir / "x.db";

    auto missing = Connection::open(file, Mode::read_only);
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().starts_with("база: ")) << missing.error();
    EXPECT_FALSE(fs::exists(file));

    ASSERT_TRUE(Connection::open(file, Mode::read_write)->exec("CREATE TABLE t(v)"));
    auto ro = Connection::open(file, Mode::read_only);
    ASSERT_TRUE(ro);
    auto write = ro->exec("INSERT INTO t(v) VALUES (1)");
    ASSERT_FALSE(write);
    EXPECT_NE(write.error().find("readonly"), std::string::npos) << write.error();
    fs::remove_all(dir);
}

}  // namespace
}  // namespace vornelok::store::sqlite
