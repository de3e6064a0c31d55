/*
 * Checks how the registry moves between its legacy JSON form and the database tables, and the
 * queries around that. import_json writes a value into the tables, to_json reads one back, and
 * load builds the directory the program works with. ensure joins the steps: while the tables are
 * empty it imports the legacy file and renames it, and otherwise it leaves the file alone and just
 * loads. The tests compare the stored value or selected rows before and after each step, also when
 * an import fails.
 */
#include "core/store/registry.hpp"

#include <fstream>
#include <initializer_list>

#include <gtest/gtest.h>

#include "core/testing/db.hpp"

namespace vornelok::store::registry {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using sqlite::Connection;

// A household's registry value as the legacy file holds it.
constexpr std::string_view kHousehold = R"({
    "owner": {"label": "Личный", "aliases": ["Иванов И.", "phone:79160000000"]},
    "parties": [
        {"label": "Жена", "aliases": ["Иванова Мария"]},
        {"label": "Магазин", "aliases": ["PYATEROCHKA", "re:пят[её]рочка"], "incoming": "refund"},
        {"label": "Копилка", "aliases": [], "untracked": true, "bank": "t-bank"},
        {"label": "Брокер", "aliases": ["broker"], "untracked": true, "bank": ""}
    ],
    "accounts": [
        {"bank": "alfa", "number": "40817810000000000002", "folder": "alfa/card", "name": "Альфа",
         "archived": true, "aliases": []},
        {"bank": "sber", "number": "40817810000000000001", "folder": "sber/main", "name": "Основная",
         "archived": false, "aliases": ["сбер онлайн", "re:sber\\s*online"]},
        {"bank": "sber", "number": "42307810000000000003", "folder": "sber/main", "name": "Основная",
         "archived": false, "aliases": ["вклад"]}
    ],
    "cards": {"1234": "карта Жена", "5678": "Личный"}
})";

// Fixture with a new database for each test and a legacy file path in that database's directory.
// Nothing creates the legacy file unless a test does.
class RegistryStore : public ::testing::Test {
protected:
    const Connection& db() const { return test_db_.db(); }

    void exec(std::string_view sql) const {
        auto done = db().exec(sql);
        // ASSERT leaves only this helper, not the test that called it, so a test goes on after a
        // failed statement.
        ASSERT_TRUE(done) << done.error();
    }

    // Reads only the first column, with NULL as the text "NULL". Tests that need several columns
    // join them with || in the SQL, where one NULL makes the whole result NULL, hence the COALESCE
    // calls.
    std::vector<std::string> rows(std::string_view sql) const {
        std::vector<std::string> out;
        auto q = db().prepare(sql);
        EXPECT_TRUE(q) << q.error();
        if (!q) return out;
        while (q->step().value()) out.push_back(q->optional_text(0).value().value_or("NULL"));
        return out;
    }

    json stored() const {
        auto value = to_json(db());
        EXPECT_TRUE(value) << value.error();
        // On failure a null value is returned, so the caller's comparison goes on without touching
        // a result that is not there.
        return value ? *value : json();
    }

    fs::path legacy() const { return dir_ / "registry.json"; }

    // The stream is a temporary that closes at the end of the statement, so the content is on disk
    // before ensure reads it. An existing file is overwritten.
    void write_legacy(std::string_view content) const { std::ofstream(legacy()) << content; }

    // Must stay above dir_: members are initialised in the order they are declared, and dir_ is
    // taken from this one.
    vornelok::testing::TestDb test_db_;
    const fs::path& dir_ = test_db_.dir();
};

TEST_F(RegistryStore, ImportedValueComesBackFromTheTables) {
    json value = json::parse(kHousehold);
    auto done = import_json(db(), value);
    ASSERT_TRUE(done) << done.error();
    EXPECT_EQ(stored(), value);
    // the reader cuts the legacy card prefix; the table keeps it
    EXPECT_EQ(rows("SELECT holder FROM card WHERE tail = '1234'"), std::vector<std::string>{"карта Жена"});
    auto r = load(db());
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->cards.at("1234"), "Жена");
    EXPECT_EQ(r->owner, "Личный");
    // The text holds both the number of the "Альфа" contract and an alias of the shop. With
    // "Альфа" passed as the second argument, the shop is the party answered.
    EXPECT_EQ(r->anonymize("Перевод 40817810000000000002 PYATEROCHKA", "Альфа").party, "Магазин");
}

TEST_F(RegistryStore, ImportKeepsWhatTheFileDoesNotName) {
    json value = json::parse(R"({
        "parties": [{"label": "Кафе", "category": "Еда", "incoming": "income", "aliases": ["", "coffee"]}],
        "accounts": [{"bank": "sber", "number": "", "folder": "sber/empty", "name": "Пустой", "aliases": ["x"]},
                     {"bank": "sber", "number": "123", "folder": "sber/odd", "name": "Другой", "aliases": [""]}]
    })");
    auto done = import_json(db(), value);
    ASSERT_TRUE(done) << done.error();
    // no owner in the file: none afterwards; the legacy category is not read; empty patterns and
    // empty contract numbers are not stored; an account without a contract is not in the value
    EXPECT_EQ(stored(), json::parse(R"({
        "owner": null,
        "parties": [{"label": "Кафе", "aliases": ["coffee"], "incoming": "income"}],
        "accounts": [{"bank": "sber", "number": "123", "folder": "sber/odd", "name": "Другой", "archived": false,
                      "aliases": []}],
        "cards": {}
    })"));
    // Checked on the table, because to_json leaves out "sber/empty", which has no contract.
    // Neither number says more about the account, so both get the plain kind.
    EXPECT_EQ(rows("SELECT folder || ' ' || kind FROM account ORDER BY folder"),
              (std::vector<std::string>{"sber/empty счёт", "sber/odd счёт"}));
}

// The old "salary" kind of incoming turns into a payout source: incoming becomes NULL, the
// category is the one with code "salary", distribute is 1 and the pay days are "5,20". A "refund"
// party passes through unchanged.
TEST_F(RegistryStore, LegacySalaryPartyBecomesSalaryPayoutSource) {
    auto done = import_json(db(), json::parse(R"({"parties": [
        {"label": "Работа", "incoming": "salary", "aliases": ["ООО Работа"]},
        {"label": "Магазин", "incoming": "refund"}]})"));
    ASSERT_TRUE(done) << done.error();
    // The LEFT JOIN keeps the shop in the list although it has no category.
    EXPECT_EQ(rows(R"(SELECT p.label || '|' || COALESCE(p.incoming, 'NULL') || '|' || COALESCE(c.code, 'NULL') || '|' ||
                             p.distribute || '|' || COALESCE(p.pay_days, 'NULL')
                      FROM party p LEFT JOIN category c ON c.id = p.category ORDER BY p.id)"),
              (std::vector<std::string>{"Работа|NULL|salary|1|5,20", "Магазин|refund|NULL|0|NULL"}));
    json parties = stored()["parties"];
    // The value written out carries the category by its name, not its code, and no longer has an
    // incoming field.
    EXPECT_EQ(parties[0], json::parse(R"({"label": "Работа", "aliases": ["ООО Работа"], "category": "Зарплата"})"));
}

// An import replaces what the tables hold, so these seeded rows would be lost if a failed one were
// not rolled back.
TEST_F(RegistryStore, FailedImportWritesNothing) {
    exec(R"(INSERT INTO party(label) VALUES ('Старая');
            INSERT INTO alias(pattern, party) VALUES ('old', (SELECT id FROM party WHERE label = 'Старая'));
            INSERT INTO card(tail, holder) VALUES ('0000', 'Старая');)");
    json before = stored();
    struct Case { std::string_view value, error; };
    // One case fails on a pattern, the others on a uniqueness rule: a label used twice, a label
    // shared by the owner and a party, and a contract number under two folders. Only the start of
    // each message is compared, as the rest comes from the library that reported it.
    for (auto [value, error] : std::initializer_list<Case>{
             {R"({"parties": [{"label": "A", "aliases": ["re:(unclosed"]}]})", "псевдоним справочника не разобран: "},
             {R"({"parties": [{"label": "A"}, {"label": "A"}]})", "база: "},
             {R"({"owner": {"label": "A"}, "parties": [{"label": "A"}]})", "база: "},
             {R"({"accounts": [{"number": "1", "folder": "a/x"}, {"number": "1", "folder": "a/y"}]})", "база: "},
         }) {
        SCOPED_TRACE(value);
        auto done = import_json(db(), json::parse(value));
        ASSERT_FALSE(done);
        EXPECT_TRUE(done.error().starts_with(error)) << done.error();
        EXPECT_EQ(stored(), before);
        // The stored value cannot show an account that has no contract, so the account table is
        // checked directly. None was seeded, so none may be there.
        EXPECT_EQ(rows("SELECT folder FROM account"), std::vector<std::string>{});
    }
}

// For a known folder the bank, name and archived flag are overwritten, while kind and position
// stay: "sber/dep" keeps its deposit kind and position 3 in spite of the new number. For a new
// folder the kind follows from the number and the position is 0.
TEST_F(RegistryStore, UpsertKeepsKindAndPositionOfAnExistingFolder) {
    exec(R"(INSERT INTO account(folder, bank, name, kind, position) VALUES ('sber/dep', 'sber', 'Вклад', 'вклад физлица', 3))");
    struct Case { std::string_view folder, number, want; };
    for (auto [folder, number, want] : std::initializer_list<Case>{
             {"sber/dep", "123", "sber/dep|alfa|Новое имя|вклад физлица|1|3"},
             {"sber/new", "40817810000000000001", "sber/new|alfa|Новое имя|счёт физлица|1|0"},
             {"sber/odd", "KZ86125KZT5004100100", "sber/odd|alfa|Новое имя|счёт|1|0"},
         }) {
        SCOPED_TRACE(folder);
        // The bank is stored as passed, not read from the folder: "alfa" ends up on folders that
        // begin with "sber".
        auto done = upsert_account(db(), folder, "alfa", "Новое имя", number, true);
        ASSERT_TRUE(done) << done.error();
        EXPECT_EQ(rows(fmt::format("SELECT folder || '|' || bank || '|' || name || '|' || kind || '|' || archived || '|' "
                                   "|| position FROM account WHERE folder = '{}'",
                                   folder)),
                  std::vector<std::string>{std::string(want)});
    }
}

TEST_F(RegistryStore, EmptinessCountsContractsPartiesAliasesAndCards) {
    auto empty = is_empty(db());
    ASSERT_TRUE(empty) << empty.error();
    EXPECT_TRUE(*empty) << "a new database holds only the owner";
    // The first two strings have no comma between them, so they form one entry that adds an
    // account together with its contract.
    for (std::string_view sql : {
             "INSERT INTO account(folder, bank, name, kind) VALUES ('a/x', 'a', 'X', 'счёт');"
             "INSERT INTO contract(number, account) VALUES ('1', 'a/x')",
             "INSERT INTO party(label) VALUES ('Жена')",
             "INSERT INTO alias(pattern, party) VALUES ('me', (SELECT id FROM party WHERE owner = 1))",
             "INSERT INTO card(tail, holder) VALUES ('1234', 'Личный')",
         }) {
        SCOPED_TRACE(sql);
        // Each entry is tried alone on an empty registry. Without the savepoint the first insert
        // would make every later check pass for the wrong reason.
        exec("SAVEPOINT probe");
        exec(sql);
        auto now = is_empty(db());
        ASSERT_TRUE(now) << now.error();
        EXPECT_FALSE(*now);
        // ROLLBACK TO undoes the insert but leaves the savepoint open; RELEASE closes it, so the
        // next pass starts outside a transaction.
        exec("ROLLBACK TO probe; RELEASE probe");
    }
}

TEST_F(RegistryStore, EnsureImportsTheLegacyFileOnce) {
    write_legacy(kHousehold);
    auto r = ensure(db(), legacy());
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->owner, "Личный");
    // There is one entry for each contract, not for each folder: "sber/main" has two contracts and
    // "alfa/card" one.
    EXPECT_EQ(r->accounts.size(), 3u);
    EXPECT_FALSE(fs::exists(legacy()));
    EXPECT_TRUE(fs::exists(dir_ / "registry.json.migrated"));

    // Puts a different file at the old path. Importing it would replace the household, so the
    // unchanged tables below prove that it was not read in.
    write_legacy(R"({"parties": [{"label": "Другая"}]})");
    r = ensure(db(), legacy());
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->accounts.size(), 3u);
    EXPECT_TRUE(fs::exists(legacy())) << "a file beside filled tables is left alone";
    EXPECT_EQ(stored(), json::parse(kHousehold));
}

TEST_F(RegistryStore, EnsureWithoutLegacyFileLoads) {
    // Even the directory of this path does not exist. That counts as having no legacy file and is
    // not an error.
    auto r = ensure(db(), dir_ / "missing" / "registry.json");
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->owner, "Личный");
    EXPECT_TRUE(r->accounts.empty());
}

// A single card is enough to make the registry count as filled, so the file's own cards, 1234 and
// 5678, must not appear.
TEST_F(RegistryStore, EnsureDoesNotImportOverACardEnteredFirst) {
    exec("INSERT INTO card(tail, holder) VALUES ('4321', 'Личный')");
    write_legacy(kHousehold);
    auto r = ensure(db(), legacy());
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->cards, (std::map<std::string, std::string>{{"4321", "Личный"}}));
    EXPECT_TRUE(fs::exists(legacy()));
}

TEST_F(RegistryStore, EnsureRefusesABrokenLegacyFileAndKeepsIt) {
    struct Case { std::string_view content, error; };
    // The three files fail at different stages: as JSON, on an alias pattern, and on writing a
    // repeated label. Each time the file must stay under its own name, so that the import can be
    // tried again once it is corrected.
    for (auto [content, error] : std::initializer_list<Case>{
             {R"({"parties": [)", "справочник не разобран: "},
             {R"({"parties": [{"label": "A", "aliases": ["re:[a-"]}]})", "псевдоним справочника не разобран: "},
             {R"({"parties": [{"label": "A"}, {"label": "A"}]})", "база: "},
         }) {
        SCOPED_TRACE(content);
        write_legacy(content);
        auto r = ensure(db(), legacy());
        ASSERT_FALSE(r);
        EXPECT_TRUE(r.error().starts_with(error)) << r.error();
        EXPECT_TRUE(fs::exists(legacy()));
        // Only the owner of a new database is left, so the rejected import also did not remove
        // that row.
        EXPECT_EQ(rows("SELECT label FROM party"), std::vector<std::string>{"Личный"});
    }
}

TEST_F(RegistryStore, EnsureReportsAnUnreadableLegacyFile) {
    // A directory placed at the file's path exists but cannot be read as a file, which gives a
    // read error without depending on permissions.
    fs::create_directories(legacy());
    auto r = ensure(db(), legacy());
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().starts_with("справочник не прочитан: ")) << r.error();
}

TEST_F(RegistryStore, ReadsAliasesByPartyOrContract) {
    ASSERT_TRUE(import_json(db(), json::parse(kHousehold)));
    // A party is looked up by its numeric id and a contract by its number as text, so the id has
    // to be fetched first.
    auto shop = rows("SELECT CAST(id AS TEXT) FROM party WHERE label = 'Магазин'");
    ASSERT_EQ(shop.size(), 1u);
    auto party = aliases(db(), AliasOf::party, std::stoll(shop[0]));
    ASSERT_TRUE(party) << party.error();
    EXPECT_EQ(*party, json::parse(R"(["PYATEROCHKA", "re:пят[её]рочка"])"));
    auto contract = aliases(db(), AliasOf::contract, std::string("40817810000000000001"));
    ASSERT_TRUE(contract) << contract.error();
    EXPECT_EQ(*contract, json::parse(R"(["сбер онлайн", "re:sber\\s*online"])"));
    // The key is compared as a value. Were it part of the SQL text, this condition would hold for
    // each row and the list would not be empty.
    auto none = aliases(db(), AliasOf::contract, std::string("1 OR 1=1"));
    ASSERT_TRUE(none) << none.error();
    EXPECT_EQ(*none, json::array());
}

// "Жена" names two accounts but is listed once, and the owner's label counts as well. "Вклад" has
// no party and "Магазин" no account, so neither is listed.
TEST_F(RegistryStore, ListsLabelsThatAreAlsoAccountNames) {
    exec(R"(INSERT INTO account(folder, bank, name, kind) VALUES ('a/1', 'a', 'Жена', 'счёт'), ('a/2', 'a', 'Жена', 'счёт'),
                                                                 ('a/3', 'a', 'Личный', 'счёт'), ('a/4', 'a', 'Вклад', 'счёт');
            INSERT INTO party(label) VALUES ('Жена'), ('Магазин');)");
    auto labels = label_conflicts(db());
    ASSERT_TRUE(labels) << labels.error();
    EXPECT_EQ(*labels, (std::vector<std::string>{"Жена", "Личный"}));
}

TEST_F(RegistryStore, QueryJsonChecksParametersAndMapsRows) {
    // Turns one row into JSON. TRY passes a failed column read on as the error of the whole query.
    auto reader = [](const sqlite::Query& q) -> Result<json> { return json(TRY(q.text(0))); };
    auto labels = query_json(db(), "SELECT label FROM party WHERE owner = ? AND label <> ?", {std::int64_t{1}, std::string("x")},
                             reader);
    ASSERT_TRUE(labels) << labels.error();
    EXPECT_EQ(*labels, std::vector<json>{json("Личный")});
    // No parameters and then three, for a statement with two places. SQLite reads an unbound place
    // as NULL and would run the first case without complaint, so the count has to be checked
    // before the query runs.
    for (std::vector<Param> params : {std::vector<Param>{}, std::vector<Param>{std::int64_t{1}, std::string("x"), sqlite::null}}) {
        auto wrong = query_json(db(), "SELECT label FROM party WHERE owner = ? AND label <> ?", params, reader);
        ASSERT_FALSE(wrong);
        EXPECT_TRUE(wrong.error().starts_with("база: ")) << wrong.error();
    }
}

}  // namespace
}  // namespace vornelok::store::registry
