#include "core/store/schema.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/store.hpp"
#include "core/store/backup.hpp"
#include "core/store/category.hpp"
#include "core/store/patience.hpp"
#include "core/store/startup.hpp"

namespace vornelok::store::schema {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kNewerSchema =
    "база обновлена более новой версией Ворнелока (схема {}, эта версия знает до {}) — закройте "
    "это окно и откройте новую";

// Runs on every read-write connection: only the base columns, so that the columns the
// migrations add are never created twice.
constexpr std::string_view kBaseSchema = R"sql(
CREATE TABLE IF NOT EXISTS account (
    folder TEXT PRIMARY KEY,
    bank TEXT NOT NULL,
    name TEXT NOT NULL,
    kind TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS statement (
    id INTEGER PRIMARY KEY,
    account TEXT NOT NULL REFERENCES account(folder),
    contract TEXT NOT NULL,
    currency TEXT NOT NULL,
    period_from TEXT NOT NULL,
    covered_to TEXT NOT NULL,
    created TEXT,
    opening INTEGER,
    closing INTEGER,
    file_sha256 TEXT NOT NULL UNIQUE,
    file_path TEXT,
    imported_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS operation (
    id INTEGER PRIMARY KEY,
    statement_id INTEGER NOT NULL REFERENCES statement(id),
    account TEXT NOT NULL,
    contract TEXT NOT NULL,
    currency TEXT NOT NULL,
    book_date TEXT NOT NULL,
    date TEXT NOT NULL,
    time TEXT,
    amount INTEGER NOT NULL,
    op_amount INTEGER,
    op_currency TEXT,
    card TEXT,
    kind TEXT,
    doc_id TEXT,
    description TEXT NOT NULL,
    fp TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS operation_contract_day ON operation(contract, book_date);
CREATE INDEX IF NOT EXISTS operation_account_day ON operation(account, book_date);
CREATE TABLE IF NOT EXISTS snapshot (
    account TEXT NOT NULL REFERENCES account(folder),
    day TEXT NOT NULL,
    amount INTEGER NOT NULL,
    note TEXT,
    PRIMARY KEY (account, day)
);
)sql";

// The tables of an earlier registry layout that a book made before schema versions may hold;
// migration 1 drops them.
constexpr std::array<std::string_view, 4> kEarlierRegistry = {"reg_account", "reg_owner", "reg_party", "reg_card"};

constexpr std::string_view kMigration1 = R"sql(
ALTER TABLE account ADD COLUMN archived INTEGER NOT NULL DEFAULT 0;
ALTER TABLE account ADD COLUMN position INTEGER NOT NULL DEFAULT 0;
CREATE TABLE contract (
    number TEXT PRIMARY KEY,
    account TEXT NOT NULL REFERENCES account(folder)
);
CREATE TABLE party (
    id INTEGER PRIMARY KEY,
    label TEXT NOT NULL UNIQUE,
    owner INTEGER NOT NULL DEFAULT 0,
    incoming TEXT
);
CREATE UNIQUE INDEX party_owner ON party(owner) WHERE owner = 1;
CREATE TABLE alias (
    id INTEGER PRIMARY KEY,
    pattern TEXT NOT NULL,
    party INTEGER REFERENCES party(id) ON DELETE CASCADE,
    contract TEXT REFERENCES contract(number) ON DELETE CASCADE,
    CHECK ((party IS NULL) <> (contract IS NULL))
);
CREATE TABLE card (
    tail TEXT PRIMARY KEY,
    holder TEXT NOT NULL
);
DROP TABLE IF EXISTS reg_account;
DROP TABLE IF EXISTS reg_owner;
DROP TABLE IF EXISTS reg_party;
DROP TABLE IF EXISTS reg_card;
)sql";

constexpr std::string_view kMigration2 = R"sql(
CREATE TABLE cbr_rate (
    currency TEXT NOT NULL,
    day TEXT NOT NULL,
    rate TEXT NOT NULL,
    PRIMARY KEY (currency, day)
);
)sql";

constexpr std::string_view kMigration3 = R"sql(
CREATE TABLE category (
    id INTEGER PRIMARY KEY,
    code TEXT UNIQUE,
    name TEXT NOT NULL UNIQUE,
    kind TEXT NOT NULL CHECK (kind IN ('income', 'spending', 'refund', 'outside')),
    position INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE category_rule (
    id INTEGER PRIMARY KEY,
    category INTEGER NOT NULL REFERENCES category(id) ON DELETE CASCADE,
    pattern TEXT NOT NULL
);
CREATE TABLE op_category (
    account TEXT NOT NULL,
    fp TEXT NOT NULL,
    category INTEGER NOT NULL REFERENCES category(id) ON DELETE CASCADE,
    PRIMARY KEY (account, fp)
);
ALTER TABLE party ADD COLUMN category INTEGER REFERENCES category(id) ON DELETE SET NULL;
)sql";

constexpr std::string_view kMigration4 = R"sql(
DELETE FROM card WHERE tail = 'default';
)sql";

constexpr std::string_view kMigration5 = R"sql(
CREATE TABLE budget_account (
    account TEXT NOT NULL REFERENCES account(folder),
    since TEXT NOT NULL,
    role TEXT NOT NULL,
    mode TEXT,
    amount INTEGER,
    payouts TEXT NOT NULL DEFAULT 'all',
    PRIMARY KEY (account, since)
);
CREATE TABLE budget_item (
    name TEXT NOT NULL,
    since TEXT NOT NULL,
    amount INTEGER NOT NULL,
    payout TEXT NOT NULL,
    account TEXT REFERENCES account(folder),
    PRIMARY KEY (name, since)
);
)sql";

constexpr std::string_view kMigration6 = R"sql(
ALTER TABLE party ADD COLUMN distribute INTEGER NOT NULL DEFAULT 0;
ALTER TABLE party ADD COLUMN pay_days TEXT;
UPDATE party SET distribute = 1, pay_days = '5,20'
    WHERE category = (SELECT id FROM category WHERE code = 'salary');
INSERT INTO party(label, owner) SELECT 'Личный', 1
    WHERE NOT EXISTS (SELECT 1 FROM party WHERE owner = 1);
)sql";

constexpr std::string_view kMigration7 = R"sql(
UPDATE category SET code = 'people'
    WHERE name = 'Переводы людям' AND kind = 'spending' AND code IS NULL
      AND NOT EXISTS (SELECT 1 FROM category WHERE code = 'people');
INSERT INTO category(code, name, kind, position)
    SELECT 'people', 'Переводы людям', 'spending', (SELECT COALESCE(MAX(position), 0) + 1 FROM category)
    WHERE NOT EXISTS (SELECT 1 FROM category WHERE code = 'people');
UPDATE category SET code = 'own'
    WHERE name = 'Свой перевод' AND kind = 'outside' AND code IS NULL
      AND NOT EXISTS (SELECT 1 FROM category WHERE code = 'own');
INSERT INTO category(code, name, kind, position)
    SELECT 'own', 'Свой перевод', 'outside', (SELECT COALESCE(MAX(position), 0) + 1 FROM category)
    WHERE NOT EXISTS (SELECT 1 FROM category WHERE code = 'own');
)sql";

constexpr std::string_view kMigration8 = R"sql(
CREATE TABLE invest_account (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    kind TEXT NOT NULL,
    opened TEXT,
    closed TEXT,
    folder TEXT REFERENCES account(folder) ON DELETE SET NULL
);
CREATE TABLE invest_instrument (
    uid TEXT PRIMARY KEY,
    figi TEXT,
    ticker TEXT,
    class_code TEXT,
    name TEXT NOT NULL,
    kind TEXT NOT NULL,
    currency TEXT,
    nominal TEXT,
    maturity TEXT
);
CREATE TABLE invest_operation (
    id TEXT PRIMARY KEY,
    account TEXT NOT NULL REFERENCES invest_account(id),
    parent TEXT,
    time TEXT NOT NULL,
    day TEXT NOT NULL,
    kind TEXT NOT NULL,
    state TEXT NOT NULL,
    instrument TEXT,
    payment TEXT NOT NULL,
    currency TEXT NOT NULL,
    price TEXT,
    commission TEXT,
    quantity INTEGER NOT NULL DEFAULT 0,
    name TEXT NOT NULL DEFAULT '',
    description TEXT NOT NULL DEFAULT ''
);
CREATE INDEX invest_operation_day ON invest_operation(account, day);
CREATE TABLE invest_position (
    account TEXT NOT NULL REFERENCES invest_account(id),
    day TEXT NOT NULL,
    instrument TEXT NOT NULL,
    kind TEXT NOT NULL,
    quantity TEXT NOT NULL,
    average TEXT,
    price TEXT,
    nkd TEXT,
    currency TEXT NOT NULL,
    yield TEXT,
    PRIMARY KEY (account, day, instrument)
);
CREATE TABLE invest_value (
    account TEXT NOT NULL REFERENCES invest_account(id),
    day TEXT NOT NULL,
    total TEXT NOT NULL,
    currency TEXT NOT NULL,
    synced TEXT NOT NULL,
    PRIMARY KEY (account, day)
);
)sql";

constexpr std::string_view kMigration9 = R"sql(
CREATE TABLE invest_bond (
    uid TEXT PRIMARY KEY REFERENCES invest_instrument(uid),
    coupons_per_year INTEGER NOT NULL DEFAULT 0,
    floating INTEGER NOT NULL DEFAULT 0,
    amortization INTEGER NOT NULL DEFAULT 0,
    perpetual INTEGER NOT NULL DEFAULT 0,
    subordinated INTEGER NOT NULL DEFAULT 0,
    call_date TEXT,
    risk TEXT NOT NULL DEFAULT '',
    sector TEXT NOT NULL DEFAULT '',
    rating TEXT NOT NULL DEFAULT '',
    qualified INTEGER NOT NULL DEFAULT 0,
    nominal TEXT,
    maturity TEXT
);
CREATE TABLE invest_coupon (
    instrument TEXT NOT NULL,
    number INTEGER NOT NULL,
    day TEXT NOT NULL,
    pay TEXT NOT NULL,
    currency TEXT NOT NULL,
    kind TEXT NOT NULL,
    period INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (instrument, number)
);
CREATE TABLE invest_event (
    instrument TEXT NOT NULL,
    kind TEXT NOT NULL,
    number INTEGER NOT NULL,
    day TEXT NOT NULL,
    pay TEXT,
    value TEXT,
    note TEXT NOT NULL DEFAULT '',
    PRIMARY KEY (instrument, kind, number, day)
);
)sql";

constexpr std::string_view kMigration10 = R"sql(
CREATE TABLE cbr_macro (
    month TEXT PRIMARY KEY,
    key_rate TEXT NOT NULL,
    inflation TEXT NOT NULL
);
)sql";

// The code is given to a same-named category only while no category holds it yet: UNIQUE on
// `code` would otherwise fail this migration at every start.
constexpr std::string_view kMigration11 = R"sql(
INSERT INTO category(code, name, kind, position)
    SELECT 'coupons', 'Купоны', 'income', (SELECT COALESCE(MAX(position), 0) + 1 FROM category)
    WHERE NOT EXISTS (SELECT 1 FROM category WHERE code = 'coupons')
      AND NOT EXISTS (SELECT 1 FROM category WHERE name = 'Купоны');
UPDATE category SET code = 'coupons'
    WHERE name = 'Купоны' AND code IS NULL AND kind = 'income'
      AND NOT EXISTS (SELECT 1 FROM category WHERE code = 'coupons');
INSERT INTO category(code, name, kind, position)
    SELECT 'dividends', 'Дивиденды', 'income', (SELECT COALESCE(MAX(position), 0) + 1 FROM category)
    WHERE NOT EXISTS (SELECT 1 FROM category WHERE code = 'dividends')
      AND NOT EXISTS (SELECT 1 FROM category WHERE name = 'Дивиденды');
UPDATE category SET code = 'dividends'
    WHERE name = 'Дивиденды' AND code IS NULL AND kind = 'income'
      AND NOT EXISTS (SELECT 1 FROM category WHERE code = 'dividends');
INSERT INTO category(code, name, kind, position)
    SELECT 'securities', 'Покупка и продажа бумаг', 'outside',
           (SELECT COALESCE(MAX(position), 0) + 1 FROM category)
    WHERE NOT EXISTS (SELECT 1 FROM category WHERE code = 'securities')
      AND NOT EXISTS (SELECT 1 FROM category WHERE name = 'Покупка и продажа бумаг');
UPDATE category SET code = 'securities'
    WHERE name = 'Покупка и продажа бумаг' AND code IS NULL AND kind = 'outside'
      AND NOT EXISTS (SELECT 1 FROM category WHERE code = 'securities');
)sql";

constexpr std::string_view kMigration12 = R"sql(
DELETE FROM invest_operation;
CREATE TABLE invest_candle (
    instrument TEXT NOT NULL,
    day TEXT NOT NULL,
    close TEXT NOT NULL,
    PRIMARY KEY (instrument, day)
);
CREATE TABLE invest_history (
    account TEXT NOT NULL REFERENCES invest_account(id),
    day TEXT NOT NULL,
    cash TEXT NOT NULL,
    securities TEXT NOT NULL,
    PRIMARY KEY (account, day)
);
)sql";

constexpr std::string_view kMigration13 = R"sql(
CREATE TABLE proposal (
    id INTEGER PRIMARY KEY,
    created TEXT NOT NULL,
    category INTEGER NOT NULL REFERENCES category(id) ON DELETE CASCADE,
    pattern TEXT,
    account TEXT,
    fp TEXT,
    note TEXT NOT NULL DEFAULT '',
    status TEXT NOT NULL DEFAULT 'new' CHECK (status IN ('new', 'applied', 'rejected')),
    CHECK ((pattern IS NULL) <> (account IS NULL AND fp IS NULL))
);
)sql";

constexpr std::string_view kMigration14 = R"sql(
ALTER TABLE party ADD COLUMN untracked INTEGER NOT NULL DEFAULT 0;
ALTER TABLE party ADD COLUMN bank TEXT;
)sql";

// A broker payment that does not read is stored as 0: the flag keeps it apart from a true zero.
// An account's value history that could not be computed is kept with why.
constexpr std::string_view kMigration15 = R"sql(
ALTER TABLE invest_operation ADD COLUMN payment_unread INTEGER NOT NULL DEFAULT 0;
ALTER TABLE invest_account ADD COLUMN no_history TEXT;
)sql";

// A hook runs right after its migration's SQL, inside the same transaction.
using Hook = Status (*)(const sqlite::Connection&);

struct Migration {
    std::string_view sql;
    Hook hook;
};

constexpr std::array<Migration, kVersion> kMigrations = {{
    {kMigration1, nullptr},
    {kMigration2, nullptr},
    {kMigration3, &category::seed},
    {kMigration4, &category::seed_v4},
    {kMigration5, nullptr},
    {kMigration6, nullptr},
    {kMigration7, nullptr},
    {kMigration8, nullptr},
    {kMigration9, nullptr},
    {kMigration10, nullptr},
    {kMigration11, nullptr},
    {kMigration12, nullptr},
    {kMigration13, nullptr},
    {kMigration14, nullptr},
    {kMigration15, nullptr},
}};

Status refuse_newer(std::int64_t version) {
    if (version > kVersion) return fail(fmt::runtime(kNewerSchema), version, kVersion);
    return {};
}

// Applies the next migration the database still needs; false when it needs none. The version
// is read under the write lock, so a connection that waited for another one's migration finds it
// applied instead of running it again.
Result<bool> migrate_next(const sqlite::Connection& db) {
    auto tx = TRY(sqlite::Transaction::write(db));
    std::int64_t version = TRY(schema_version(db));
    TRY(refuse_newer(version));
    if (version >= kVersion) return false;
    std::int64_t number = version + 1;
    const Migration& migration = kMigrations[static_cast<std::size_t>(version)];
    TRY(db.exec(migration.sql, fmt::format("миграция базы {}: {{}}", number)));
    if (migration.hook) TRY(migration.hook(db));
    TRY(db.exec(fmt::format("PRAGMA user_version = {}", number)));
    TRY(tx.commit());
    return true;
}

// Each table of a database with the names of its columns (SQLite's own tables left out).
using Shape = std::map<std::string, std::set<std::string>, std::less<>>;

Result<Shape> shape_of(const sqlite::Connection& db) {
    auto columns = TRY(db.prepare(
        "SELECT m.name, c.name FROM sqlite_master AS m, pragma_table_info(m.name) AS c "
        "WHERE m.type = 'table' AND m.name NOT LIKE 'sqlite\\_%' ESCAPE '\\'"));
    Shape shape;
    while (TRY(columns.step())) shape[TRY(columns.text(0))].insert(TRY(columns.text(1)));
    return shape;
}

// The shape of a book at each version from 0 to kVersion, as the base schema and the migrations
// make it; worked out once, in memory.
const Result<std::vector<Shape>>& book_shapes() {
    static const Result<std::vector<Shape>> shapes = []() -> Result<std::vector<Shape>> {
        auto db = TRY(sqlite::Connection::open(":memory:", sqlite::Mode::read_write));
        TRY(db.exec(kBaseSchema));
        std::vector<Shape> all{TRY(shape_of(db))};
        for (const Migration& migration : kMigrations) {
            TRY(db.exec(migration.sql));
            if (migration.hook) TRY(migration.hook(db));
            all.push_back(TRY(shape_of(db)));
        }
        return all;
    }();
    return shapes;
}

// The first table of `book` that `shape` lacks, or lacks a column of; absent when none.
std::optional<std::string> missing_from(const Shape& shape, const Shape& book) {
    for (const auto& [table, columns] : book) {
        auto found = shape.find(table);
        if (found == shape.end()) return fmt::format("нет таблицы {}", table);
        for (const auto& column : columns)
            if (!found->second.contains(column)) return fmt::format("в таблице {} нет столбца {}", table, column);
    }
    return std::nullopt;
}

// Before versions a book holds its base tables, or some of them when its first start was cut
// short, and perhaps the tables of the earlier registry layout: anything else (a view included)
// is another program's.
Result<std::optional<std::string>> unversioned_problem(const sqlite::Connection& db, const Shape& shape,
                                                       const Shape& base) {
    auto owners = TRY(db.prepare("SELECT DISTINCT tbl_name FROM sqlite_master "
                                 "WHERE tbl_name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY tbl_name"));
    while (TRY(owners.step())) {
        std::string table = TRY(owners.text(0));
        if (!base.contains(table) && std::ranges::find(kEarlierRegistry, table) == kEarlierRegistry.end())
            return fmt::format("чужая таблица {}", table);
    }
    Shape present;
    for (const auto& [table, columns] : base)
        if (shape.contains(table)) present.emplace(table, columns);
    return missing_from(shape, present);
}

Status create_parent(const fs::path& database) {
    fs::path parent = database.parent_path();
    if (parent.empty()) return {};
    std::error_code ec;
    fs::create_directories(parent, ec);
    if (ec) return fail("папка базы: {}", ec.message());
    return {};
}

}  // namespace

Result<std::int64_t> schema_version(const sqlite::Connection& db) {
    auto query = TRY(db.prepare("PRAGMA user_version"));
    if (!TRY(query.step())) return fail(db_err("нет user_version"));
    std::int64_t version = TRY(query.integer(0));
    if (version < 0) return fail(db_err(fmt::format("user_version {} меньше нуля", version)));
    return version;
}

Result<std::optional<std::string>> foreign_shape(const sqlite::Connection& db) {
    const auto& books = book_shapes();
    if (!books) return std::unexpected(books.error());
    std::int64_t version = TRY(schema_version(db));
    if (version > kVersion) return std::nullopt;
    Shape shape = TRY(shape_of(db));
    if (version == 0) return unversioned_problem(db, shape, books->front());
    return missing_from(shape, (*books)[static_cast<std::size_t>(version)]);
}

Result<sqlite::Connection> connect(const fs::path& database) {
    TRY(create_parent(database));
    std::error_code ec;
    bool existed = fs::exists(database, ec);
    if (!existed) TRY(backup::refuse_missing(database));
    auto db = TRY(sqlite::Connection::open(database, sqlite::Mode::read_write));
    TRY(db.wait_within(patience::current()));
    TRY(db.exec("PRAGMA foreign_keys = ON;"));
    // The version is read before the base schema runs, so a newer database, one this process may
    // not migrate or one that is no book of ours is refused before anything is written into it.
    std::int64_t version = TRY(schema_version(db));
    TRY(refuse_newer(version));
    if (existed) TRY(backup::refuse_lost(database, db));
    if (existed && version < kVersion) TRY(startup::may_migrate(database));
    TRY(db.exec(kBaseSchema));
    if (version < kVersion) {
        while (TRY(migrate_next(db))) {
        }
    }
    return db;
}

namespace {

Result<sqlite::Connection> reading_connection(const fs::path& database, Threads threads) {
    auto mode = threads == Threads::one ? sqlite::Mode::read_only_one_thread : sqlite::Mode::read_only;
    auto db = TRY(sqlite::Connection::open(database, mode));
    TRY(db.wait_within(patience::current()));
    // The file is read through system calls and never mapped into memory: touching a mapped page
    // that a failing disk or another program took away ends the process instead of the read, and
    // a fresh mapping reads a whole table no faster.
    return db;
}

}  // namespace

Result<sqlite::Connection> open_reading(const fs::path& database, Threads threads) {
    auto db = TRY(reading_connection(database, threads));
    // The first read meets the journal of a writer that died inside its transaction; any other
    // failure is left to the caller's own first read.
    if (!schema_version(db) && db.met_hot_journal()) {
        TRY(recover(database));
        db = TRY(reading_connection(database, threads));
    }
    return db;
}

Result<sqlite::Connection> open_readonly(const fs::path& database, Threads threads) {
    std::error_code ec;
    (void)fs::status(database, ec);
    if (ec || !fs::exists(database, ec)) {
        TRY(backup::refuse_missing(database));
        return fail("база не создана: vrk import statement/");
    }
    auto db = TRY(open_reading(database, threads));
    TRY(refuse_newer(TRY(schema_version(db))));
    TRY(backup::refuse_lost(database, db));
    return db;
}

Status recover(const fs::path& database) {
    std::error_code ec;
    if (!fs::exists(database, ec) || ec) return {};
    auto db = TRY(sqlite::Connection::open(database, sqlite::Mode::read_write));
    TRY(db.wait_within(patience::current()));
    // Any read takes the shared lock, and taking it rolls a hot journal back.
    TRY(schema_version(db));
    return {};
}

}  // namespace vornelok::store::schema
