#include "core/store/schema.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace vornelok::store::schema {
namespace {

namespace fs = std::filesystem;
using sqlite::Connection;

// The first column of every row as text. A value that does not read as text is read again as an
// integer, so count(*) comes back as "35"; SQL NULL becomes the word "NULL", which a stored text
// of those four letters would equal.
std::vector<std::string> column(const Connection& db, std::string_view sql) {
    std::vector<std::string> out;
    auto query = db.prepare(sql);
    EXPECT_TRUE(query) << query.error();
    // A step that fails makes value() throw, so a broken read fails the test instead of passing
    // for the end of the rows.
    while (query->step().value()) {
        auto text = query->optional_text(0);
        if (!text) text = std::optional<std::string>(std::to_string(query->integer(0).value()));
        out.push_back(text->value_or("NULL"));
    }
    return out;
}

std::string one(const Connection& db, std::string_view sql) {
    auto rows = column(db, sql);
    return rows.empty() ? std::string("<none>") : rows.front();
}

// Gives each test an empty folder and the path of a database in it that does not exist yet.
// Nothing is opened here, so a test decides whether connect(), open_readonly() or prepared() meets
// the path first.
class Schema : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name together keep tests that run at once, in one process or
        // several, out of each other's files.
        dir_ = fs::temp_directory_path() /
               fmt::format("vornelok-schema-{}-{}", ::getpid(),
                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that was killed never reached TearDown, and a process id can come round again, so
        // leftovers under the same name go first.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // The data folder is left unmade on purpose: connect() has to create it, and a read-only open
    // has to leave it absent.
    fs::path database() const { return dir_ / "data" / "vornelok.db"; }

    // A database file in an older layout, written by hand the way an earlier program left it.
    Connection prepared(std::string_view sql) const {
        // A bare open does not make folders as connect() does, so the parent is made here. It may
        // exist already, which is no error.
        fs::create_directories(database().parent_path());
        // Opened below connect(), so neither the base schema nor a migration runs and the file
        // holds just what `sql` makes. On a file that exists the SQL is added to what is there,
        // which lets a test call this twice or alter a copied book.
        auto db = Connection::open(database(), sqlite::Mode::read_write);
        EXPECT_TRUE(db) << db.error();
        auto done = db->exec(sql);
        EXPECT_TRUE(done) << done.error();
        return std::move(*db);
    }

    fs::path dir_;
};

TEST_F(Schema, NewDatabaseHasEveryTableAndIndexAtVersion15) {
    auto db = connect(database());
    ASSERT_TRUE(db) << db.error();
    // The number is stored in the file by the last migration, so equality here means that the
    // whole chain was committed.
    EXPECT_EQ(schema_version(*db).value(), kVersion);
    // SQLite sorts names by their bytes: '_' comes before 'e', which puts op_category ahead of
    // operation. A migration that adds a table needs its name in this list at that place.
    EXPECT_EQ(column(*db, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"),
              (std::vector<std::string>{
                  "account", "alias", "budget_account", "budget_item", "card", "category", "category_rule",
                  "cbr_macro", "cbr_rate", "contract", "invest_account", "invest_bond", "invest_candle",
                  "invest_coupon", "invest_event", "invest_history", "invest_instrument", "invest_operation",
                  "invest_position", "invest_value", "op_category", "operation", "party", "proposal",
                  "snapshot", "statement"}));
    // The indexes SQLite makes by itself for PRIMARY KEY and UNIQUE have a NULL sql; the condition
    // leaves them out and keeps those created by name.
    EXPECT_EQ(column(*db, "SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL ORDER BY name"),
              (std::vector<std::string>{"invest_operation_day", "operation_account_day", "operation_contract_day",
                                        "party_owner"}));
    EXPECT_EQ(one(*db, "SELECT count(*) FROM sqlite_master WHERE type IN ('trigger', 'view')"), "0");
    // AUTOINCREMENT would also bring SQLite's own sqlite_sequence table into the file, and so into
    // the table list above.
    EXPECT_EQ(one(*db, "SELECT count(*) FROM sqlite_master WHERE sql LIKE '%AUTOINCREMENT%'"), "0");
}

TEST_F(Schema, NewDatabaseIsSeededInTableOrder) {
    auto db = connect(database());
    ASSERT_TRUE(db) << db.error();
    // Positions count from 0 and ids from 1, so the category with id 10 must stand at position 9.
    EXPECT_EQ(one(*db, "SELECT count(*) FROM category WHERE id <> position + 1"), "0");
    // A count equal to the highest id shows that the ids run from 1 to 35 without a gap.
    EXPECT_EQ(one(*db, "SELECT count(*) || ' ' || max(id) FROM category"), "35 35");
    // Migrations 7 and 11 append a category only when it is missing, with the next position and a
    // higher id than any before. Since id 35 is still a category neither of them names, both found
    // theirs already seeded and added none. COALESCE is needed because joining a NULL code with ||
    // would turn the whole line into NULL.
    EXPECT_EQ(column(*db, "SELECT name || ' ' || COALESCE(code, '-') || ' ' || kind FROM category "
                          "WHERE id IN (1, 10, 13, 14, 30, 31, 35) ORDER BY id"),
              (std::vector<std::string>{"Зарплата salary income", "Свой перевод own outside",
                                        "Покупка и продажа бумаг securities outside", "Супермаркеты - spending",
                                        "Инвестиции - outside", "ЖКХ - spending", "Развлечения - spending"}));
    EXPECT_EQ(one(*db, "SELECT count(*) FROM category_rule"), "32");
    EXPECT_EQ(column(*db, "SELECT r.pattern FROM category_rule r JOIN category c ON c.id = r.category "
                          "WHERE c.name = 'Связь и подписки' ORDER BY r.id"),
              (std::vector<std::string>{
                  R"(re:\bMTS\b|\bМТС\b|BEELINE|БИЛАЙН|MEGAFON|МЕГАФОН|TELE2|ТЕЛЕ2|ROSTELECOM|РОСТЕЛЕКОМ|)"
                  R"(GOOGLE \*|SPOTIFY|NETFLIX|\bMCC(?:4814|4899|5815|5818)\b|APPLE\.COM/BILL|KINOPOISK\.RU)",
                  R"(re:YANDEX\*\d+\*PLUS)"}));
    // char(92, 92) is two backslashes, which picks the one rule whose expression starts with an
    // escaped backslash. LIKE has no escape character unless one is declared, so they match as
    // they stand.
    EXPECT_EQ(one(*db, "SELECT pattern FROM category_rule WHERE pattern LIKE 're:' || char(92, 92) || '%'"),
              R"(re:\\(?:CHN|KOR|VNM|THA|TUR|ARE|EGY|GEO|ARM|IDN|MYS|LKA|MDV|JPN|IND|UZB|SRB|MNE|GRC|ITA|ESP|FRA)\\|)"
              R"(^(?:Оплата в |Оплата товаров и услуг )?(?:CHN|KOR|VNM|THA|TUR|ARE|EGY|GEO|ARM|IDN|MYS|LKA|MDV|JPN|)"
              R"(IND|UZB|SRB|MNE|GRC|ITA|ESP|FRA), |K-ETA)");
    // A new book has no owner when migration 6 runs, so that migration puts this party in.
    EXPECT_EQ(column(*db, "SELECT label || ' ' || owner FROM party"), (std::vector<std::string>{"Личный 1"}));
}

TEST_F(Schema, ColumnsAreThoseOfVersion15InOrder) {
    auto db = connect(database());
    ASSERT_TRUE(db) << db.error();
    struct Case {
        const char* table;
        const char* columns;  // name type notnull default pk, one column after another
    };
    // ALTER TABLE appends, so a column added later stands last: in party, category came with
    // migration 3, distribute and pay_days with 6, untracked and bank with 14. The final number is
    // the column's place in the primary key, 0 outside it: snapshot has account 1 and day 2.
    // Defaults are SQL text, which is why 'all' keeps its quotes.
    for (auto [table, columns] : std::initializer_list<Case>{
             {"account", "folder TEXT 0 NULL 1|bank TEXT 1 NULL 0|name TEXT 1 NULL 0|kind TEXT 1 NULL 0|"
                         "archived INTEGER 1 0 0|position INTEGER 1 0 0"},
             {"party", "id INTEGER 0 NULL 1|label TEXT 1 NULL 0|owner INTEGER 1 0 0|incoming TEXT 0 NULL 0|"
                       "category INTEGER 0 NULL 0|distribute INTEGER 1 0 0|pay_days TEXT 0 NULL 0|"
                       "untracked INTEGER 1 0 0|bank TEXT 0 NULL 0"},
             {"snapshot", "account TEXT 1 NULL 1|day TEXT 1 NULL 2|amount INTEGER 1 NULL 0|note TEXT 0 NULL 0"},
             {"category", "id INTEGER 0 NULL 1|code TEXT 0 NULL 0|name TEXT 1 NULL 0|kind TEXT 1 NULL 0|"
                          "position INTEGER 1 0 0"},
             {"budget_account", "account TEXT 1 NULL 1|since TEXT 1 NULL 2|role TEXT 1 NULL 0|mode TEXT 0 NULL 0|"
                                "amount INTEGER 0 NULL 0|payouts TEXT 1 'all' 0"},
             {"invest_operation", "id TEXT 0 NULL 1|account TEXT 1 NULL 0|parent TEXT 0 NULL 0|time TEXT 1 NULL 0|"
                                  "day TEXT 1 NULL 0|kind TEXT 1 NULL 0|state TEXT 1 NULL 0|"
                                  "instrument TEXT 0 NULL 0|payment TEXT 1 NULL 0|currency TEXT 1 NULL 0|"
                                  "price TEXT 0 NULL 0|commission TEXT 0 NULL 0|quantity INTEGER 1 0 0|"
                                  "name TEXT 1 '' 0|description TEXT 1 '' 0|payment_unread INTEGER 1 0 0"},
             {"invest_account", "id TEXT 0 NULL 1|name TEXT 1 NULL 0|kind TEXT 1 NULL 0|opened TEXT 0 NULL 0|"
                                "closed TEXT 0 NULL 0|folder TEXT 0 NULL 0|no_history TEXT 0 NULL 0"},
             {"invest_event", "instrument TEXT 1 NULL 1|kind TEXT 1 NULL 2|number INTEGER 1 NULL 3|"
                              "day TEXT 1 NULL 4|pay TEXT 0 NULL 0|value TEXT 0 NULL 0|note TEXT 1 '' 0"},
             {"proposal", "id INTEGER 0 NULL 1|created TEXT 1 NULL 0|category INTEGER 1 NULL 0|"
                          "pattern TEXT 0 NULL 0|account TEXT 0 NULL 0|fp TEXT 0 NULL 0|note TEXT 1 '' 0|"
                          "status TEXT 1 'new' 0"},
         }) {
        SCOPED_TRACE(table);
        // group_concat folds the table's columns into a single row, so one comparison covers their
        // names, types and order. NOTNULL is also an operator in SQLite, hence the quotes around
        // that column.
        auto got = column(*db, fmt::format("SELECT group_concat(name || ' ' || type || ' ' || \"notnull\" || ' ' || "
                                           "COALESCE(dflt_value, 'NULL') || ' ' || pk, '|') FROM pragma_table_info('{}')",
                                           table));
        EXPECT_EQ(got.at(0), columns);
    }
}

TEST_F(Schema, SecondConnectChangesNothing) {
    std::vector<std::string> first;
    {
        auto db = connect(database());
        ASSERT_TRUE(db) << db.error();
        // Ordered by rowid, the listing also shows the order in which things were made. The
        // automatic indexes have no sql, and COALESCE keeps their lines from becoming NULL.
        first = column(*db, "SELECT type || ' ' || name || ' ' || COALESCE(sql, '') FROM sqlite_master ORDER BY rowid");
    }
    // At version 15 connect() still runs the base schema, whose IF NOT EXISTS makes it a no-op,
    // and skips the migrations altogether.
    auto again = connect(database());
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(column(*again, "SELECT type || ' ' || name || ' ' || COALESCE(sql, '') FROM sqlite_master ORDER BY rowid"),
              first);
    EXPECT_EQ(one(*again, "SELECT count(*) FROM category"), "35");
    EXPECT_EQ(one(*again, "SELECT count(*) FROM party"), "1");
}

TEST_F(Schema, ConnectionsHaveTheirPragmas) {
    auto rw = connect(database());
    ASSERT_TRUE(rw) << rw.error();
    // SQLite keeps this setting per connection and not in the file, so every read-write open has
    // to turn it on again; the cascades and reference checks depend on it.
    EXPECT_EQ(one(*rw, "PRAGMA foreign_keys"), "1");
    for (Threads threads : {Threads::any, Threads::one}) {
        auto ro = open_readonly(database(), threads);
        ASSERT_TRUE(ro) << ro.error();
        // Read-only connections leave the setting alone, since they write nothing it could check.
        EXPECT_EQ(one(*ro, "PRAGMA foreign_keys"), "0");
        EXPECT_FALSE(ro->exec("DELETE FROM category"));
    }
}

// A file cut short while a read is under way, by anything but SQLite (another program, a failing
// disk), answers an error: touching a mapped page past the end of the file would end the process.
TEST_F(Schema, AFileCutShortUnderAnOpenReadAnswersAnError) {
    {
        auto rw = connect(database());
        ASSERT_TRUE(rw) << rw.error();
        // About 2 MB: 4000 rows of 500 characters, as hex() writes two for each of the 250 bytes.
        // The extra table does not make the book foreign, because at a version from 1 on only
        // missing tables and columns are looked for.
        ASSERT_TRUE(rw->exec("CREATE TABLE filler (t TEXT); "
                             "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 4000) "
                             "INSERT INTO filler SELECT hex(randomblob(250)) FROM n"));
    }
    const fs::path whole = dir_ / "whole.db";
    // Each turn of the loop ruins the database, so an intact copy is kept to start the next one
    // from.
    fs::copy_file(database(), whole);
    for (Threads threads : {Threads::any, Threads::one}) {
        fs::copy_file(whole, database(), fs::copy_options::overwrite_existing);
        auto ro = open_readonly(database(), threads);
        ASSERT_TRUE(ro) << ro.error();
        // Both reads share one transaction, so the second goes on with the file as the first found
        // it. A read begun afresh would look at the shortened file anew.
        auto reading = sqlite::Transaction::read(*ro);
        ASSERT_TRUE(reading) << reading.error();
        // Nine short rows need just the first pages of the table, which leaves the later ones to
        // be fetched after the cut.
        EXPECT_EQ(one(*ro, "SELECT count(*) FROM filler WHERE rowid < 10"), "9");

        fs::resize_file(database(), fs::file_size(database()) / 2);
        // The sum has to visit every row, so it must reach pages beyond the new end of the file.
        // Preparing it still works, as the schema has been read by now; the failure belongs to the
        // step.
        auto sum = ro->prepare("SELECT sum(length(t)) FROM filler");
        ASSERT_TRUE(sum) << sum.error();
        auto row = sum->step();
        ASSERT_FALSE(row) << "a whole sum from half a file";
        EXPECT_EQ(row.error(), "база: database disk image is malformed");
    }
}

TEST_F(Schema, ReadOnlyOpenOfAMissingFileCreatesNothing) {
    auto ro = open_readonly(database());
    ASSERT_FALSE(ro);
    // Nothing was ever kept in this folder, so backup::refuse_missing lets the path through and
    // the hint to import comes instead.
    EXPECT_EQ(ro.error(), "база не создана: vrk import statement/");
    EXPECT_FALSE(fs::exists(database().parent_path()));
}

// A book at version 2 as the program of that version left it: the base tables, which every
// read-write connection makes, and the tables of migrations 1 and 2.
constexpr std::string_view kVersionTwo = R"sql(
    CREATE TABLE account (folder TEXT PRIMARY KEY, bank TEXT NOT NULL, name TEXT NOT NULL, kind TEXT NOT NULL,
                          archived INTEGER NOT NULL DEFAULT 0, position INTEGER NOT NULL DEFAULT 0);
    CREATE TABLE statement (id INTEGER PRIMARY KEY, account TEXT NOT NULL REFERENCES account(folder),
                            contract TEXT NOT NULL, currency TEXT NOT NULL, period_from TEXT NOT NULL,
                            covered_to TEXT NOT NULL, created TEXT, opening INTEGER, closing INTEGER,
                            file_sha256 TEXT NOT NULL UNIQUE, file_path TEXT, imported_at TEXT NOT NULL);
    CREATE TABLE operation (id INTEGER PRIMARY KEY, statement_id INTEGER NOT NULL REFERENCES statement(id),
                            account TEXT NOT NULL, contract TEXT NOT NULL, currency TEXT NOT NULL,
                            book_date TEXT NOT NULL, date TEXT NOT NULL, time TEXT, amount INTEGER NOT NULL,
                            op_amount INTEGER, op_currency TEXT, card TEXT, kind TEXT, doc_id TEXT,
                            description TEXT NOT NULL, fp TEXT NOT NULL);
    CREATE TABLE snapshot (account TEXT NOT NULL REFERENCES account(folder), day TEXT NOT NULL,
                           amount INTEGER NOT NULL, note TEXT, PRIMARY KEY (account, day));
    CREATE TABLE contract (number TEXT PRIMARY KEY, account TEXT NOT NULL REFERENCES account(folder));
    CREATE TABLE party (id INTEGER PRIMARY KEY, label TEXT NOT NULL UNIQUE, owner INTEGER NOT NULL DEFAULT 0,
                        incoming TEXT);
    CREATE UNIQUE INDEX party_owner ON party(owner) WHERE owner = 1;
    CREATE TABLE alias (id INTEGER PRIMARY KEY, pattern TEXT NOT NULL,
                        party INTEGER REFERENCES party(id) ON DELETE CASCADE,
                        contract TEXT REFERENCES contract(number) ON DELETE CASCADE,
                        CHECK ((party IS NULL) <> (contract IS NULL)));
    CREATE TABLE card (tail TEXT PRIMARY KEY, holder TEXT NOT NULL);
    CREATE TABLE cbr_rate (currency TEXT NOT NULL, day TEXT NOT NULL, rate TEXT NOT NULL,
                           PRIMARY KEY (currency, day));
    PRAGMA user_version = 2;
)sql";

TEST_F(Schema, ReadOnlyOpenLeavesAnOlderDatabaseUnmigrated) {
    prepared(kVersionTwo);
    auto ro = open_readonly(database());
    // Version 2 is below kVersion, so it is not refused, and the file has every table that
    // versions up to 2 call for. Migrating it is left to a read-write connection.
    ASSERT_TRUE(ro) << ro.error();
    EXPECT_EQ(schema_version(*ro).value(), 2);
    // category arrives with migration 3, so its absence shows that not even the next migration
    // ran.
    EXPECT_EQ(one(*ro, "SELECT count(*) FROM sqlite_master WHERE name = 'category'"), "0");
}

// The whole file as a string, opened in binary mode so that two moments can be compared byte for
// byte. A file that cannot be opened reads as empty.
std::string bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// A file whose tables are not a book's at its version is refused by both connections before
// anything is written into it; every older book the migrations carry forward passes, and so does
// a book at the current version with a table of the user's own beside its tables.
TEST_F(Schema, AFileThatIsNoBookIsRefusedUnwritten) {
    struct Case {
        const char* name;
        bool book;         // the SQL changes a book at the current version, else a new file
        std::string sql;
        const char* want;  // what is wrong; empty: a book
    };
    {
        // The current book is built once and copied for each case that alters it. It lies beside
        // the data folder, not inside, because every case begins by deleting that folder.
        auto made = connect(dir_ / "book.db");
        ASSERT_TRUE(made) << made.error();
    }
    // The reason depends on the version. At 0 a table that is not a book's is named first, so t is
    // reported as foreign; from 1 on a missing table is, so the same t at version 3 yields
    // account, the first in name order. Columns are checked in name order too: operation(x) lacks
    // all of its own, and account is the one reported.
    const std::vector<Case> cases = {
        {"another program's file", false, "CREATE TABLE t(x); INSERT INTO t VALUES (1);", "чужая таблица t"},
        {"a view of its own", false, "CREATE VIEW v AS SELECT 1;", "чужая таблица v"},
        {"a table operation of its own", false, "CREATE TABLE operation(x);", "в таблице operation нет столбца account"},
        {"another program's file with a version", false, "CREATE TABLE t(x); PRAGMA user_version = 3;",
         "нет таблицы account"},
        {"a book without its operations", true, "DROP TABLE operation;", "нет таблицы operation"},
        {"a book whose operations lost a column", true, "ALTER TABLE operation DROP COLUMN doc_id;",
         "в таблице operation нет столбца doc_id"},
        {"a book at version 2 without a table of migration 2", false, std::string(kVersionTwo) + "DROP TABLE cbr_rate;",
         "нет таблицы cbr_rate"},
        {"a book with a table of the user's own", true, "CREATE TABLE notes(x);", ""},
        {"a book before versions", false,
         "CREATE TABLE account (folder TEXT PRIMARY KEY, bank TEXT NOT NULL, name TEXT NOT NULL, kind TEXT NOT NULL); "
         "CREATE TABLE reg_card (tail TEXT, holder TEXT);",
         ""},
        {"a book at version 2", false, std::string(kVersionTwo), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(database().parent_path());
        if (c.book) {
            fs::create_directories(database().parent_path());
            fs::copy_file(dir_ / "book.db", database());
        }
        // Without a copied book this creates the file; with one it alters the copy.
        prepared(c.sql);
        // Taken after the case's SQL has run and before either open, so any difference later comes
        // from the opens.
        auto before = bytes(database());
        // The read-write open goes first, so for an older book the read-only one meets the
        // migrated file. A refused file must be unchanged after both.
        auto rw = connect(database());
        auto ro = open_readonly(database());
        if (std::string_view(c.want).empty()) {
            EXPECT_TRUE(ro) << ro.error();
            ASSERT_TRUE(rw) << rw.error();
            EXPECT_EQ(schema_version(*rw).value(), kVersion);
            continue;
        }
        // The ending about backups belongs to the message because this folder has none to offer.
        const std::string refusal =
            fmt::format("база не похожа на книгу: {} ({}); резервных копий нет", database().string(), c.want);
        ASSERT_FALSE(rw);
        EXPECT_EQ(rw.error(), refusal);
        ASSERT_FALSE(ro);
        EXPECT_EQ(ro.error(), refusal);
        EXPECT_EQ(bytes(database()), before) << "nothing written";
    }
}

TEST_F(Schema, NewerSchemaIsRefusedBeforeAnythingIsWritten) {
    // One above the highest known version is the nearest case to refuse, 16 while kVersion is 15.
    // The file has no tables, so the refusal can rest on the number alone.
    prepared(fmt::format("PRAGMA user_version = {};", kVersion + 1));
    const std::string refusal = fmt::format(
        "база обновлена более новой версией Ворнелока (схема {}, эта версия знает до {}) — закройте это окно и "
        "откройте новую",
        kVersion + 1, kVersion);
    auto rw = connect(database());
    ASSERT_FALSE(rw);
    EXPECT_EQ(rw.error(), refusal);
    auto ro = open_readonly(database());
    ASSERT_FALSE(ro);
    EXPECT_EQ(ro.error(), refusal);

    // connect() would refuse this file, so it is read directly. An empty sqlite_master shows that
    // the version was checked before the base schema ran, which would have left its tables here.
    auto raw = Connection::open(database(), sqlite::Mode::read_only);
    EXPECT_EQ(one(*raw, "SELECT count(*) FROM sqlite_master"), "0");
    EXPECT_EQ(one(*raw, "PRAGMA user_version"), std::to_string(kVersion + 1));
}

// An index of a book's own table under the name of a later table: in the way of that table's
// migration, though the file is a book.
void in_the_way(const Connection& db, std::string_view name) {
    // SQLite keeps tables and indexes in one namespace, so a later CREATE TABLE of the same name
    // fails. The file still passes as a book before versions: account has its base columns, and
    // the check looks at tbl_name, which for an index is the table it belongs to. A failed ASSERT
    // leaves only this function, which has to return void for it.
    ASSERT_TRUE(db.exec(fmt::format("CREATE TABLE account (folder TEXT PRIMARY KEY, bank TEXT NOT NULL, name TEXT NOT "
                                    "NULL, kind TEXT NOT NULL); CREATE INDEX {} ON account(bank);",
                                    name)));
}

TEST_F(Schema, FailedMigrationStaysAtTheLastCommittedVersionAndResumes) {
    // An index in the way of migration 9 makes it fail after migrations 1 to 8 committed.
    in_the_way(prepared(""), "invest_bond");
    // Each migration commits on its own, so the eight before the obstacle stay done. The error
    // names the ninth through the text that migrate_next() hands to exec.
    auto failed = connect(database());
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "миграция базы 9: there is already an index named invest_bond");
    {
        auto raw = Connection::open(database(), sqlite::Mode::read_write);
        EXPECT_EQ(one(*raw, "PRAGMA user_version"), "8");
        // One of the two: invest_value was made by migration 8 and stays, while invest_coupon
        // belongs to migration 9 and is absent.
        EXPECT_EQ(one(*raw, "SELECT count(*) FROM sqlite_master WHERE name IN ('invest_value', 'invest_coupon')"), "1");
        ASSERT_TRUE(raw->exec("DROP INDEX invest_bond"));
    }
    // With the index gone, the next open reads version 8 from the file and goes on with migration
    // 9; the seeds of 3 and 4 are behind it.
    auto resumed = connect(database());
    ASSERT_TRUE(resumed) << resumed.error();
    EXPECT_EQ(schema_version(*resumed).value(), kVersion);
    EXPECT_EQ(one(*resumed, "SELECT count(*) FROM category"), "35") << "seeds ran once";
}

// Connections opened at once on a new file: one migrates, the others wait for each migration
// and find it applied, so every seed runs once.
TEST_F(Schema, ConnectionsAtOnceMigrateOnce) {
    constexpr int kConnections = 4;
    // One slot for each thread, all made before the first starts: no two threads write to the same
    // string and the vector never grows meanwhile, so no lock is needed.
    std::vector<std::string> errors(kConnections);
    std::vector<std::thread> starts;
    for (int i = 0; i < kConnections; ++i) {
        // The number is captured by value because the loop changes it while the threads already
        // run; everything else is shared by reference.
        starts.emplace_back([&, i] {
            auto db = connect(database());
            if (!db) errors[i] = db.error();
        });
    }
    // The errors are read only after every thread has ended, and the checks are made on the test's
    // own thread.
    for (auto& start : starts) start.join();
    for (const auto& error : errors) EXPECT_EQ(error, "");
    auto db = open_readonly(database());
    ASSERT_TRUE(db) << db.error();
    // Migrations take the write lock one by one, and each connection reads the version under it,
    // so different threads may apply different steps. Reading the version before the lock would
    // let two of them start the same one.
    EXPECT_EQ(schema_version(*db).value(), kVersion);
    EXPECT_EQ(one(*db, "SELECT count(*) FROM category"), "35");
    EXPECT_EQ(one(*db, "SELECT count(*) FROM party WHERE owner = 1"), "1");
}

TEST_F(Schema, FailedMigrationLeavesNoneOfItsStatements) {
    // An index in the way of migration 3's third table: its first two tables go with it.
    in_the_way(prepared(""), "op_category");
    auto failed = connect(database());
    ASSERT_FALSE(failed);
    // Only the number of the migration matters here, so the rest of the message is left open.
    EXPECT_TRUE(failed.error().starts_with("миграция базы 3: ")) << failed.error();
    auto raw = Connection::open(database(), sqlite::Mode::read_only);
    // The version is raised in the same transaction as the tables, so the two cannot disagree:
    // category and category_rule were created before the third table failed, and the rollback
    // takes them back to version 2.
    EXPECT_EQ(one(*raw, "PRAGMA user_version"), "2");
    EXPECT_EQ(one(*raw, "SELECT count(*) FROM sqlite_master WHERE name IN ('category', 'category_rule')"), "0");
}

TEST_F(Schema, PreVersionedFileLosesTheLegacyRegistryTables) {
    // No user_version is set, so the file counts as version 0, the one version at which the reg_
    // tables are looked for and accepted. Migration 1 then drops them.
    prepared(R"sql(
        CREATE TABLE account (folder TEXT PRIMARY KEY, bank TEXT NOT NULL, name TEXT NOT NULL, kind TEXT NOT NULL);
        INSERT INTO account VALUES ('sber/card', 'sber', 'Карта', 'счёт физлица');
        CREATE TABLE reg_account (number TEXT PRIMARY KEY, folder TEXT);
        CREATE TABLE reg_owner (label TEXT);
        CREATE TABLE reg_party (label TEXT);
        CREATE TABLE reg_card (tail TEXT, holder TEXT);
    )sql");
    auto db = connect(database());
    ASSERT_TRUE(db) << db.error();
    // An underscore matches any character in LIKE, so it is escaped to mean itself; C++ turns the
    // doubled backslash into one.
    EXPECT_EQ(one(*db, "SELECT count(*) FROM sqlite_master WHERE name LIKE 'reg\\_%' ESCAPE '\\'"), "0");
    // The row outlives the migration and takes the defaults of the two columns added to it:
    // archived 0 and position 0.
    EXPECT_EQ(one(*db, "SELECT name || ' ' || archived || ' ' || position FROM account"), "Карта 0 0");
    EXPECT_EQ(schema_version(*db).value(), kVersion);
}

TEST_F(Schema, VersionTwoFileWithASalaryPartyIsCarriedForward) {
    prepared(kVersionTwo);
    // A second call on the same file: the rows go into the version 2 tables made just above.
    prepared(R"sql(
        INSERT INTO party(label, owner, incoming) VALUES ('Работодатель', 0, 'salary'), ('Магазин', 0, 'refund');
        INSERT INTO card(tail, holder) VALUES ('default', 'Я'), ('1234', 'Жена');
    )sql");
    auto db = connect(database());
    ASSERT_TRUE(db) << db.error();
    // The first party ends with 'salary' as its category and no longer in incoming, and migration
    // 6 goes by that category to set distribute 1 and the days 5,20. The other keeps its 'refund'
    // and has no category, so the LEFT JOIN is what keeps it listed. Neither is an owner, so
    // migration 6 adds the third.
    EXPECT_EQ(column(*db, R"sql(
        SELECT p.label || ' ' || p.owner || ' ' || COALESCE(p.incoming, '-') || ' ' || COALESCE(c.code, '-') || ' '
               || p.distribute || ' ' || COALESCE(p.pay_days, '-')
        FROM party p LEFT JOIN category c ON c.id = p.category ORDER BY p.id)sql"),
              (std::vector<std::string>{"Работодатель 0 - salary 1 5,20", "Магазин 0 refund - 0 -",
                                        "Личный 1 - - 0 -"}));
    // Migration 4 deletes the 'default' card and leaves real tails alone.
    EXPECT_EQ(column(*db, "SELECT tail FROM card"), (std::vector<std::string>{"1234"}));
}

// A book of version 14 with broker rows: its operations keep their payments, none of them marked
// unread, and its accounts hold no reason for a missing value history.
TEST_F(Schema, VersionFourteenBrokerRowsAreCarriedForwardUnmarked) {
    {
        auto made = connect(database());
        ASSERT_TRUE(made) << made.error();
        // A current book is wound back to version 14: the two columns of migration 15 are dropped
        // and the number lowered. With the columns still there, adding them again would fail as
        // duplicates.
        ASSERT_TRUE(made->exec(R"sql(
            INSERT INTO invest_account(id, name, kind) VALUES ('2000123', 'Брокерский', 'брокерский');
            INSERT INTO invest_operation(id, account, time, day, kind, state, payment, currency)
                VALUES ('1', '2000123', '2025-01-01T07:00:00+00:00', '2025-01-01', 'COUPON', 'EXECUTED', '0', 'RUB');
            ALTER TABLE invest_operation DROP COLUMN payment_unread;
            ALTER TABLE invest_account DROP COLUMN no_history;
            PRAGMA user_version = 14;
        )sql"));
    }
    auto db = connect(database());
    ASSERT_TRUE(db) << db.error();
    EXPECT_EQ(schema_version(*db).value(), 15);
    // Id 1, payment 0, unread 0: a payment that really was zero must not be taken for one that
    // could not be read.
    EXPECT_EQ(one(*db, "SELECT id || ' ' || payment || ' ' || payment_unread FROM invest_operation"), "1 0 0");
    EXPECT_EQ(one(*db, "SELECT name || ' ' || COALESCE(no_history, '-') FROM invest_account"), "Брокерский -");
}

TEST_F(Schema, ConstraintsOfVersion15) {
    auto db = connect(database());
    ASSERT_TRUE(db) << db.error();
    // The parents come first, since this connection enforces references. The new parties get ids
    // after the seeded owner, so party 1 in the cases below is that owner.
    ASSERT_TRUE(db->exec(R"sql(
        INSERT INTO account(folder, bank, name, kind) VALUES ('sber/card', 'sber', 'Карта', 'счёт физлица');
        INSERT INTO contract(number, account) VALUES ('40817810000000000001', 'sber/card');
        INSERT INTO party(label) VALUES ('Жена'), ('Мама');
        INSERT INTO statement(account, contract, currency, period_from, covered_to, file_sha256, imported_at)
            VALUES ('sber/card', '40817810000000000001', 'RUB', '2024-01-01', '2024-01-31', 'aa', '2024-02-01T10:00:00');
    )sql"));
    struct Case {
        const char* sql;
        const char* kind;  // empty: allowed
    };
    // The cases run in order on one database, and accepted rows stay. The unique index covers only
    // rows with owner = 1, so a second owner fails while owner 0 may repeat. An alias needs
    // exactly one target. A proposal needs either a pattern or an operation: 'x' with account 'a'
    // makes both sides of its CHECK false, neither makes both true, and equal sides fail.
    for (auto [sql, kind] : std::initializer_list<Case>{
             {"INSERT INTO party(label, owner) VALUES ('Второй', 1)", "UNIQUE"},
             {"INSERT INTO party(label, owner) VALUES ('Третий', 0)", ""},
             {"INSERT INTO alias(pattern, party, contract) VALUES ('x', 1, '40817810000000000001')", "CHECK"},
             {"INSERT INTO alias(pattern) VALUES ('x')", "CHECK"},
             {"INSERT INTO alias(pattern, party) VALUES ('жена', 1)", ""},
             {"INSERT INTO alias(pattern, contract) VALUES ('карта', '40817810000000000001')", ""},
             {"INSERT INTO proposal(created, category, pattern, account) VALUES ('2024-01-01', 1, 'x', 'a')", "CHECK"},
             {"INSERT INTO proposal(created, category) VALUES ('2024-01-01', 1)", "CHECK"},
             {"INSERT INTO proposal(created, category, pattern) VALUES ('2024-01-01', 1, 'x')", ""},
             {"INSERT INTO proposal(created, category, account, fp) VALUES ('2024-01-01', 2, 'sber/card', 'f')", ""},
             {"INSERT INTO proposal(created, category, pattern, status) VALUES ('2024-01-01', 1, 'x', 'done')", "CHECK"},
             {"INSERT INTO category(name, kind) VALUES ('Подарки', 'gift')", "CHECK"},
             {"INSERT INTO statement(account, contract, currency, period_from, covered_to, file_sha256, imported_at) "
              "VALUES ('sber/card', 'c', 'RUB', '2024-01-01', '2024-01-31', 'aa', '2024-02-01T10:00:00')",
              "UNIQUE"},
             {"INSERT INTO snapshot(account, day, amount) VALUES ('nobody/none', '2024-01-01', 1)", "FOREIGN KEY"},
         }) {
        SCOPED_TRACE(sql);
        auto got = db->exec(sql);
        if (*kind == '\0') {
            EXPECT_TRUE(got) << got.error();
        } else {
            ASSERT_FALSE(got);
            // SQLite's message goes on with the table, column or expression, so only the kind of
            // constraint is looked for.
            EXPECT_NE(got.error().find(kind), std::string::npos) << got.error();
        }
    }
}

TEST_F(Schema, DeletionsCascadeAsDeclared) {
    auto db = connect(database());
    ASSERT_TRUE(db) << db.error();
    // Ids 100 and 50 keep clear of the seeded rows, which take categories 1 to 35 and party 1.
    ASSERT_TRUE(db->exec(R"sql(
        INSERT INTO account(folder, bank, name, kind) VALUES ('sber/card', 'sber', 'Карта', 'счёт физлица');
        INSERT INTO contract(number, account) VALUES ('40817810000000000001', 'sber/card');
        INSERT INTO category(id, name, kind) VALUES (100, 'Подарки', 'spending');
        INSERT INTO party(id, label, category) VALUES (50, 'Жена', 100);
        INSERT INTO alias(pattern, party) VALUES ('жена', 50);
        INSERT INTO alias(pattern, contract) VALUES ('карта', '40817810000000000001');
        INSERT INTO category_rule(category, pattern) VALUES (100, 'подарок');
        INSERT INTO op_category(account, fp, category) VALUES ('sber/card', 'f', 100);
        INSERT INTO proposal(created, category, pattern) VALUES ('2024-01-01', 100, 'x');
    )sql"));
    // One delete meets both rules: the party stays and loses its category, while the rules, the
    // operation's category and the proposal go with it.
    ASSERT_TRUE(db->exec("DELETE FROM category WHERE id = 100"));
    EXPECT_EQ(one(*db, "SELECT COALESCE(category, 'NULL') FROM party WHERE id = 50"), "NULL");
    // Counted for this category alone, because the seeded rules of the others remain.
    EXPECT_EQ(one(*db, "SELECT count(*) FROM category_rule WHERE category = 100"), "0");
    EXPECT_EQ(one(*db, "SELECT count(*) FROM op_category"), "0");
    EXPECT_EQ(one(*db, "SELECT count(*) FROM proposal"), "0");
    // The two aliases hang on different parents, one on the party and one on the contract, so both
    // deletes are needed to empty the table.
    ASSERT_TRUE(db->exec("DELETE FROM party WHERE id = 50; DELETE FROM contract;"));
    EXPECT_EQ(one(*db, "SELECT count(*) FROM alias"), "0");
}

TEST_F(Schema, ParentFolderThatCannotBeMadeIsReported) {
    fs::create_directories(dir_);
    { std::FILE* f = std::fopen((dir_ / "data").c_str(), "w"); std::fclose(f); }
    // A plain file stands where the data folder should be, so the folder cannot be made and
    // connect() returns before it opens anything.
    auto db = connect(database());
    ASSERT_FALSE(db);
    // The rest of the message is the system's own wording, which differs between platforms, so
    // only the prefix is compared.
    EXPECT_TRUE(db.error().starts_with("папка базы: ")) << db.error();
}

}  // namespace
}  // namespace vornelok::store::schema
