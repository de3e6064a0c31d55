// `vrk call registry_edit` end to end on a fresh data directory: edits, the inverses they answer
// and the inverses sent back unchanged, as the interface does to undo.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "core/category/seeds.hpp"
#include "core/store/schema.hpp"
#include "core/sys/process.hpp"
#include "core/testing/child_leaks.hpp"
#include "core/testing/db.hpp"
#include "core/testing/pattern_shapes.hpp"
#include "core/testing/rows.hpp"

namespace vornelok {
namespace {

namespace fs = std::filesystem;

// Every edit is a separate run of the binary on the test's own data directory, so whatever one
// edit leaves for the next has passed through the database file.
class VrkRegistryEdit : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("VORNELOK_DATA", (dir_.path() / "data-dir").c_str(), 1);
        ::unsetenv("VORNELOK_ANON");
    }
    // Clears the variable even when a failed assertion leaves a test early, so the anonymised mode
    // cannot leak into the next test.
    void TearDown() override { ::unsetenv("VORNELOK_ANON"); }

    // The printed answer of one edit, or "error: " and its text.
    std::string edit(const std::string& edit) {
        // The edit is spliced in as raw JSON, so it must be a complete object. That lets an
        // inverse answered by one call be sent back exactly as it was printed.
        std::string args = R"({"edit":)" + edit + "}";
        auto out = sys::run(sys::Command{fs::path(std::getenv("VORNELOK_BIN")) / "vrk", {"call", "registry_edit", args}});
        EXPECT_TRUE(out) << out.error();
        if (!out) return "";
        // The error text keeps its newline, which is why expected errors end in "\n"; a successful
        // answer has its newlines stripped below.
        if (out->exit.code != 0) return "error: " + out->err;
        // For empty output find_last_not_of gives npos, and npos + 1 wraps to 0, so the result is
        // an empty string.
        return out->out.substr(0, out->out.find_last_not_of('\n') + 1);
    }

    // Reads the database directly, not through `vrk`, and returns text, so counts are compared
    // with strings such as "0".
    std::string scalar(std::string_view sql) {
        auto db = store::schema::connect(dir_.path() / "data-dir" / "data" / "vornelok.db");
        EXPECT_TRUE(db) << db.error();
        return db ? testing::scalar(*db, sql) : "";
    }

    // A book of one account holding `texts`: the save check judges a pattern over them.
    void holding(const std::vector<std::string>& texts) {
        edit(R"({"op":"delete_card","tail":"0000"})");  // the data directory is made on first call
        auto db = store::schema::connect(dir_.path() / "data-dir" / "data" / "vornelok.db");
        ASSERT_TRUE(db) << db.error();
        // On a new database this statement gets id 1, which the operations below refer to.
        ASSERT_TRUE(db->exec(R"sql(
            INSERT INTO account (folder, bank, name, kind) VALUES ('sber/card', 'sber', 'Карта', 'текущий');
            INSERT INTO statement (account, contract, currency, period_from, covered_to, file_sha256, imported_at)
            VALUES ('sber/card', 'sber/card', 'RUB', '2024-01-01', '2024-12-31', 'sha', '2024-01-01T00:00:00');)sql"));
        // Each text becomes one operation with its own fp, "fp0", "fp1" and so on, so repeated
        // texts still differ there. The texts are bound as parameters, so quotes in them cannot
        // break the SQL.
        for (std::size_t i = 0; i < texts.size(); ++i)
            ASSERT_TRUE(db->run(R"sql(
                INSERT INTO operation (statement_id, account, contract, currency, book_date, date, amount, description, fp)
                VALUES (1, 'sber/card', 'sber/card', 'RUB', '2024-03-01', '2024-03-01', -1000, ?, ?))sql",
                                texts[i], "fp" + std::to_string(i)));
    }

    testing::TempDir dir_;
};

TEST_F(VrkRegistryEdit, CategoryAddedUndoneAndRestored) {
    // The name is sent with spaces around it and must be stored trimmed, as the next query shows
    // by finding it without them.
    std::string undo = edit(R"({"op":"add_category","name":" Кофе ","kind":"spending"})");
    // The id and position are read back, not written into the test, because they depend on the
    // categories already in the database.
    std::string id = scalar("SELECT id FROM category WHERE name = 'Кофе'");
    std::string position = scalar("SELECT position FROM category WHERE name = 'Кофе'");
    EXPECT_EQ(undo, R"({"op":"delete_category","id":)" + id + "}");
    // Deleting answers with the whole category, including its empty lists, which is what lets the
    // restore bring it back under the same id and position.
    std::string restore = edit(undo);
    EXPECT_EQ(restore, R"({"op":"restore_category","category":{"id":)" + id + R"(,"name":"Кофе","kind":"spending","position":)" +
                           position + R"(,"rules":[],"ops":[],"parties":[],"proposals":[]}})");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM category WHERE name = 'Кофе'"), "0");
    // A restore answers "null", so it offers no inverse of its own. Sending it again must fail,
    // because the category is there already.
    EXPECT_EQ(edit(restore), "null");
    EXPECT_EQ(scalar("SELECT id FROM category WHERE name = 'Кофе'"), id);
    EXPECT_EQ(edit(restore), "error: категорию уже возвращено или занято\n");
}

TEST_F(VrkRegistryEdit, MarksAndTheirUndo) {
    // A new label creates a party and its first alias. The party gets id 2 because a new book
    // already holds one, and the undo removes the party.
    EXPECT_EQ(edit(R"({"op":"mark","label":"Зерно","pattern":"ZERNO COFFEE"})"), R"({"op":"delete_party","id":2,"alias":1})");
    // The label exists by now, so only an alias is added and the undo removes just that alias.
    EXPECT_EQ(edit(R"({"op":"mark","label":"Зерно","pattern":"ZERNO KOFE"})"), R"({"op":"delete_alias","id":2})");
    EXPECT_EQ(edit(R"({"op":"add_contract","bank":"sber","number":"1","folder":null,"name":"Карта"})"),
              "error: договор добавляется только из выписки\n");
    ::setenv("VORNELOK_ANON", "1", 1);
    // The variable is read by each child as it starts, so it affects only the calls from here on.
    // The edit is refused and no party is left behind.
    EXPECT_EQ(edit(R"({"op":"mark","label":"Чашка","pattern":"CHASHKA"})"),
              "error: в обезличенном показе правила замаскированы — метка не записывается\n");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM party WHERE label = 'Чашка'"), "0");
}

TEST_F(VrkRegistryEdit, ProposalAppliedAndUndone) {
    testing::ChildLeakChecks leaks;  // this scenario's calls end with a leak scan
    // A successful inverse starts with these six characters, while a refusal starts with "error:".
    ASSERT_EQ(edit(R"({"op":"add_category","name":"Кофе","kind":"spending"})").substr(0, 6), R"({"op":)");
    std::string coffee = scalar("SELECT id FROM category WHERE name = 'Кофе'");
    // The proposal is inserted directly, and only after the first edit has created the database.
    // It commits at once, so the next child process sees it.
    auto db = store::schema::connect(dir_.path() / "data-dir" / "data" / "vornelok.db");
    ASSERT_TRUE(db);
    ASSERT_TRUE(db->exec("INSERT INTO proposal(id, created, category, pattern, note) VALUES (7, '2024-05-01', " + coffee +
                         ", 'ZERNO', 'кофейня')"));
    std::string undo = edit(R"({"op":"apply_proposal","id":7})");
    // The inverse carries remove_rule, so undoing has to delete the rule as well as set the
    // proposal back to "new"; both are checked below.
    EXPECT_EQ(undo, R"({"op":"unapply_proposal","id":7,"remove_rule":true,"previous":null})");
    EXPECT_EQ(scalar("SELECT status FROM proposal WHERE id = 7"), "applied");
    EXPECT_EQ(edit(undo), "null");
    EXPECT_EQ(scalar("SELECT status FROM proposal WHERE id = 7"), "new");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM category_rule WHERE pattern = 'ZERNO'"), "0");
}

// The book's texts decide: a shape that hits its limit on one of them is not stored by a mark; a
// shape that only a text no statement holds would make costly (a run of forty "a") is stored.
TEST_F(VrkRegistryEdit, RunawayPatternsAreNotStored) {
    holding({testing::shapes::costly()[0].costly, "Покупка продуктов на дому по адресу улица 12 !"});
    for (std::string_view pattern : {R"(re:^(\w+\s?)+\d$)", R"(re:ЗЗ\s+(\w+\s?)+!)"}) {
        // Dumping the pattern as JSON doubles its backslashes, so that \w survives parsing on the
        // other side.
        EXPECT_EQ(edit(fmt::format(R"({{"op":"mark","label":"Зерно","pattern":{}}})", nlohmann::json(pattern).dump())),
                  fmt::format("error: шаблон слишком сложный: {}\n", pattern));
    }
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM alias"), "0");
    // A refused mark must not leave its label behind: only the party the book began with remains.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM party"), "1");
    // The ids 2 and 1 also show that the refused marks used none up.
    EXPECT_EQ(edit(R"({"op":"mark","label":"Зерно","pattern":"re:(a|aa)+$"})"), R"({"op":"delete_party","id":2,"alias":1})");
}

// The shapes that hit their limit on the book's texts are refused by every edit that stores a
// pattern, and nothing is stored; the seeded rules and ordinary patterns are stored by each.
TEST_F(VrkRegistryEdit, PatternsJudgedAlikeByEveryEditThatStoresOne) {
    std::vector<testing::shapes::Shape> costly = testing::shapes::costly();
    costly.resize(6);
    std::vector<std::string> texts = testing::shapes::ordinary_texts();
    // Each shape's own costly text goes into the book, since a pattern is judged on the texts the
    // book holds; without them these shapes would have nothing to fail on.
    for (const testing::shapes::Shape& shape : costly) texts.push_back(shape.costly);
    holding(texts);
    // A category of its own keeps the rules added here apart from the seeded ones, so they can be
    // counted at the end.
    std::string category = edit(R"({"op":"add_category","name":"Проверка","kind":"spending"})");
    ASSERT_EQ(category.substr(0, 6), R"({"op":)");
    std::string checks = scalar("SELECT id FROM category WHERE name = 'Проверка'");
    // Works only while the book has a single party, so it must come before any mark adds another.
    std::string owner = scalar("SELECT id FROM party");
    // Builds the same pattern into the four edits that store one. The order matters: index 1, the
    // category rule, is picked out by the seed loops below.
    auto edits = [&](std::string_view pattern) {
        std::string text = nlohmann::json(pattern).dump();
        return std::vector<std::string>{
            fmt::format(R"({{"op":"add_alias","party":{},"pattern":{}}})", owner, text),
            fmt::format(R"({{"op":"add_category_rule","category":{},"pattern":{}}})", checks, text),
            fmt::format(R"({{"op":"mark","label":"Зерно","pattern":{}}})", text),
            fmt::format(R"({{"op":"mark_untracked","label":"Вклад","bank":"Банк","pattern":{}}})", text)};
    };
    // Joins the three counts into one string, so a single comparison shows whether any of the
    // tables grew.
    auto stored = [&] { return scalar("SELECT (SELECT COUNT(*) FROM alias) || '/' || (SELECT COUNT(*) FROM category_rule) || '/' || (SELECT COUNT(*) FROM party)"); };
    std::string before = stored();
    for (const testing::shapes::Shape& shape : costly) {
        for (const std::string& e : edits(shape.pattern)) {
            SCOPED_TRACE(e);
            EXPECT_EQ(edit(e), fmt::format("error: шаблон слишком сложный: {}\n", shape.pattern));
        }
    }
    EXPECT_EQ(stored(), before);

    std::vector<std::string> accepted = {"ZERNO COFFEE", "Иванов Иван", R"(re:^ООО\s+Ромашка)", "phone:+7 900 123-45-67",
                                         "phone:89001234567", R"(re:(?<=Перевод )Иванов)", R"(re:(?<!\d)(?:\d{4}\s?){4})",
                                         R"(re:(?:\d{4}\s?){4})"};
    // The shared ordinary shapes join the list, and each entry then goes through all four edits.
    for (const testing::shapes::Shape& shape : testing::shapes::ordinary()) accepted.push_back(shape.pattern);
    for (const std::string& pattern : accepted) {
        for (const std::string& e : edits(pattern)) {
            SCOPED_TRACE(e);
            EXPECT_EQ(edit(e).find("error"), std::string::npos);
        }
    }
    for (const category::seeds::Base& row : category::seeds::base()) {
        // A base row may have no rule, and there is then no pattern to check.
        if (!row.rule) continue;
        SCOPED_TRACE(*row.rule);
        // Seeded rules are tried only as category rules, the form in which they are used, so they
        // add nothing to the alias count.
        EXPECT_EQ(edit(edits(*row.rule)[1]).find("error"), std::string::npos);
    }
    for (const category::seeds::Addition& row : category::seeds::additions()) {
        SCOPED_TRACE(row.rule);
        EXPECT_EQ(edit(edits(row.rule)[1]).find("error"), std::string::npos);
    }
    // Both totals are exact: this one covers the accepted patterns and the rules from both seed
    // lists, so a new seed rule or accepted pattern changes it.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM category_rule WHERE category = " + checks), "44");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM alias"), "36");
}

}  // namespace
}  // namespace vornelok
