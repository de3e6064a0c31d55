/*
 * Applies category, rule, party and operation edits to a test database and checks the outcome
 * three ways: the error text, the inverse edit that comes back, and a dump of the affected tables.
 * The fixture's helpers send each edit through apply_undoable; one expects success and hands on
 * the inverse, the other hands on the error text. Inverses are then applied as edits themselves,
 * so undoing is tested along the same path as doing. Comparing dumps taken before and after shows
 * that a refused edit changes nothing and that a delete followed by its restore loses nothing.
 */
#include <gtest/gtest.h>

#include "core/store/registry_edit.hpp"
#include "core/testing/db.hpp"
#include "core/testing/rows.hpp"

namespace vornelok::store::registry {
namespace {

using testing::TestDb;

// GoogleTest builds a new fixture for each test, so rows, ids and positions set up in one test do
// not reach another.
class CategoryEdits : public ::testing::Test {
protected:
    std::string scalar(const std::string& sql) { return testing::scalar(t.db(), sql); }

    // Only these five tables are compared. An edit that starts writing to another table needs that
    // table added here, or its side effects go unnoticed.
    std::string state() {
        return testing::tables(t.db(), {"party", "category", "category_rule", "op_category", "proposal"});
    }

    // An empty result means either that the edit failed or that it has no inverse. The expectation
    // inside tells the two apart, so EXPECT_FALSE(ok(...)) in the tests reads as "applied, and
    // cannot be undone".
    std::optional<Edit> ok(const Edit& edit) {
        auto applied = apply_undoable(t.db(), edit);
        EXPECT_TRUE(applied) << write_edit(edit) << ": " << applied.error();
        return applied ? applied->inverse : std::nullopt;
    }

    // An edit that unexpectedly succeeds yields text with a prefix no expected message has, so the
    // comparison fails and shows the inverse.
    std::string error(const Edit& edit) {
        auto applied = apply_undoable(t.db(), edit);
        return applied ? "успех: " + write_edit(applied->inverse) : applied.error();
    }

    // The name is pasted into an SQL literal, so it must contain no apostrophe. The match is
    // exact, which lets callers prove that padding was trimmed.
    std::int64_t id_of(const std::string& name) { return std::stoll(scalar("SELECT id FROM category WHERE name = '" + name + "'")); }

    TestDb t;
};

TEST_F(CategoryEdits, Refusals) {
    std::int64_t salary = id_of("Зарплата");
    // The explicit id lets the cases below name this category directly, while 600 stays free for
    // restores and 999 stands for a missing row.
    t.exec("INSERT INTO category(id, name, kind, position) VALUES (500, 'Кофе', 'spending', 99)");
    t.exec("INSERT INTO category_rule(category, pattern) VALUES (500, 'ZERNO')");
    t.exec("INSERT INTO party(id, label) VALUES (2, 'Иван')");
    t.account("sber/main");
    t.op({.folder = "sber/main", .date = "2024-01-05", .amount = "-10.00"});
    struct Case {
        Edit edit;
        std::string want;
    };
    // Several rows fix more than a message. " Кофе " as income still collides, so names are
    // compared trimmed and regardless of kind. Category 999 with the pattern "re:(" reports the
    // category, so that check comes before the pattern's. Party 1 exists, yet giving it a category
    // is answered as if it did not. The last row has a free id and name but a taken rule id: the
    // whole restore must be refused, leaving no category 600 behind.
    for (const auto& [edit, want] : std::vector<Case>{
             {AddCategory{" ", "spending"}, "пустое поле: название"},
             {AddCategory{std::string(501, 'a'), "spending"}, "слишком длинное поле: название — не больше 500 знаков"},
             {UpdateCategory{500, std::string(501, 'a'), "spending"}, "слишком длинное поле: название — не больше 500 знаков"},
             {AddCategory{"Чай", "Spending"}, "неизвестный вид категории: Spending"},
             {AddCategory{" Кофе ", "income"}, "такая категория уже есть"},
             {UpdateCategory{999, "Чай", "spending"}, "категории нет в справочнике"},
             {UpdateCategory{500, "Зарплата", "spending"}, "такая категория уже есть"},
             {UpdateCategory{salary, "Оклад", "spending"}, "вид системной категории не меняется"},
             {UpdateCategory{500, "\t", "spending"}, "пустое поле: название"},
             {DeleteCategory{999}, "категории нет в справочнике"},
             {DeleteCategory{salary}, "системную категорию удалить нельзя — её можно переименовать"},
             {AddCategoryRule{500, " \n"}, "пустое поле: правило"},
             {AddCategoryRule{999, "re:("}, "категории нет в справочнике"},
             {AddCategoryRule{500, "mcc:54x"}, "mcc: — четыре цифры, например mcc:5411"},
             {AddCategoryRule{500, " ZERNO "}, "такое правило уже есть"},
             {DeleteCategoryRule{999}, "правила нет в справочнике"},
             {SetPartyCategory{1, 500}, "стороны нет в справочнике"},
             {SetPartyCategory{99, std::nullopt}, "стороны нет в справочнике"},
             {SetPartyCategory{1, 999}, "категории нет в справочнике"},
             {SetOpCategory{999, 500}, "операции нет в базе"},
             {SetOpCategory{1, 999}, "категории нет в справочнике"},
             {SetSource{99, false, ""}, "стороны нет в справочнике"},
             {SetSource{1, true, "5"}, "свои переводы не распределяются"},
             {SetSource{2, true, "5, 32"}, "день выплаты 1–31: 32"},
             {RestoreCategoryRule{900, 999, "x"}, "правило не вернуть: то, к чему оно относилось, уже удалено"},
             {RestoreCategoryRule{1, 500, "x"}, "правило уже возвращено или занято"},
             {RestoreCategory{{600, "Чай", "tea", 1, {}, {}, {}, {}}}, "неизвестный вид категории: tea"},
             {RestoreCategory{{500, "Чай", "spending", 1, {}, {}, {}, {}}}, "категорию уже возвращено или занято"},
             {RestoreCategory{{600, "Кофе", "spending", 1, {}, {}, {}, {}}}, "категорию уже возвращено или занято"},
             {RestoreCategory{{600, "Чай", "spending", 1, {{1, "x"}}, {}, {}, {}}}, "правило уже возвращено или занято"},
         }) {
        SCOPED_TRACE(write_edit(edit));
        // Taken anew for each case, so a stray write is blamed on the edit that made it and not on
        // those after it.
        std::string before = state();
        EXPECT_EQ(error(edit), want);
        EXPECT_EQ(state(), before);
    }
}

TEST_F(CategoryEdits, AddAndUpdate) {
    // With the table empty the appended categories get positions 1, 2 and 3; the seeded rows would
    // shift these numbers.
    t.exec("DELETE FROM category");
    auto inverse = ok(AddCategory{" Кофе ", "spending"});
    std::int64_t coffee = id_of("Кофе");
    EXPECT_EQ(scalar("SELECT position FROM category WHERE name = 'Кофе'"), "1");
    EXPECT_EQ(inverse, Edit(DeleteCategory{coffee}));
    ok(AddCategory{"Чай", "spending"});
    EXPECT_EQ(scalar("SELECT position FROM category WHERE name = 'Чай'"), "2");
    // the longest name counts characters, not bytes
    std::string longest;
    // This letter takes two bytes in UTF-8, so the name is 500 characters but 1000 bytes, and a
    // limit counted in bytes would refuse it.
    for (int i = 0; i < 500; ++i) longest += "ю";
    ok(AddCategory{longest, "spending"});
    EXPECT_EQ(scalar("SELECT length(name) FROM category WHERE position = 3"), "500");

    // The code is what makes a category a system one. Such a category may be renamed while its
    // kind stays the same, and the code must survive the renaming.
    t.exec("INSERT INTO category(code, name, kind, position) VALUES ('salary', 'Зарплата', 'income', 0)");
    EXPECT_FALSE(ok(UpdateCategory{id_of("Зарплата"), " Оклад ", "income"}));
    EXPECT_EQ(scalar("SELECT name || '/' || code FROM category WHERE kind = 'income'"), "Оклад/salary");
    EXPECT_FALSE(ok(UpdateCategory{coffee, "Кофе", "outside"}));
    EXPECT_EQ(scalar("SELECT kind FROM category WHERE name = 'Кофе'"), "outside");

    // the same pattern on another category is another rule
    auto rule = ok(AddCategoryRule{coffee, " ZERNO "});
    ASSERT_TRUE(rule);
    // MAX(id) is the new rule only until another is added, so this check has to precede the next
    // insert.
    EXPECT_EQ(*rule, Edit(DeleteCategoryRule{std::stoll(scalar("SELECT MAX(id) FROM category_rule"))}));
    EXPECT_TRUE(ok(AddCategoryRule{id_of("Чай"), "ZERNO"}));
    auto restore = ok(*rule);
    ASSERT_TRUE(restore);
    // The restore carries the old id and the trimmed pattern. Because the id is reused, applying
    // the same restore a second time finds it taken.
    EXPECT_EQ(write_edit(restore), fmt::format(R"({{"op":"restore_category_rule","id":{},"category":{},"pattern":"ZERNO"}})",
                                               std::get<DeleteCategoryRule>(*rule).id, coffee));
    EXPECT_FALSE(ok(*restore));
    EXPECT_EQ(error(*restore), "правило уже возвращено или занято");
}

TEST_F(CategoryEdits, DeleteAndRestoreBringEverythingBack) {
    t.exec("INSERT INTO category(id, name, kind, position) VALUES (500, 'Кофе', 'spending', 42)");
    t.exec("INSERT INTO category_rule(id, category, pattern) VALUES (70, 500, 'ZERNO'), (71, 500, 're:KOFE\\d')");
    // Party 4 has no category and must not appear among the parties the inverse lists.
    t.exec("INSERT INTO party(id, label, category) VALUES (2, 'Зерно', 500), (3, 'Чашка', 500), (4, 'Иной', NULL)");
    t.account("sber/main");
    std::int64_t op = t.op({.folder = "sber/main", .date = "2024-01-05", .amount = "-10.00"});
    EXPECT_FALSE(ok(SetOpCategory{op, 500}));
    t.exec(R"sql(INSERT INTO proposal(id, created, category, pattern, note, status)
                 VALUES (9, '2024-02-01', 500, 'CAFE', 'кофейни', 'applied'))sql");
    // Note and status are left to their defaults, which the inverse must spell out as "" and
    // "new". This proposal points at an operation, the other one at a pattern.
    t.exec(R"sql(INSERT INTO proposal(id, created, category, account, fp) VALUES (10, '2024-02-02', 500, 'sber/main', 'fp1'))sql");
    std::string before = state();

    auto inverse = ok(DeleteCategory{500});
    ASSERT_TRUE(inverse);
    // The operation is recorded by account and fingerprint, not by its row id. The doubled
    // backslash is JSON escaping of the single one in the stored pattern.
    EXPECT_EQ(write_edit(inverse),
              R"({"op":"restore_category","category":{"id":500,"name":"Кофе","kind":"spending","position":42,)"
              R"("rules":[[70,"ZERNO"],[71,"re:KOFE\\d"]],"ops":[{"account":"sber/main","fp":"fp1"}],"parties":[2,3],)"
              R"("proposals":[{"id":9,"created":"2024-02-01","pattern":"CAFE","account":null,"fp":null,"note":"кофейни","status":"applied"},)"
              R"({"id":10,"created":"2024-02-02","pattern":null,"account":"sber/main","fp":"fp1","note":"","status":"new"}]}})");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM proposal"), "0");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM party WHERE category IS NOT NULL"), "0");

    // meanwhile one party and the operation got other categories: they keep them
    t.exec("UPDATE party SET category = (SELECT id FROM category WHERE code = 'other') WHERE id = 3");
    EXPECT_FALSE(ok(SetOpCategory{op, 1}));
    EXPECT_FALSE(ok(*inverse));
    std::string after = state();
    EXPECT_NE(after, before);
    // Putting the two diverted links back by hand must give exactly the first dump, which proves
    // that everything else was already restored, ids and position 42 included.
    t.exec("UPDATE party SET category = 500 WHERE id = 3");
    EXPECT_FALSE(ok(SetOpCategory{op, 500}));
    EXPECT_EQ(state(), before);

    EXPECT_EQ(error(*inverse), "категорию уже возвращено или занято");
    // sent back unchanged through JSON as the interface does
    ASSERT_TRUE(ok(DeleteCategory{500}));
    // The category has to be deleted again first, since a restore is refused while its id is in
    // use. The inverse from the first deletion still fits because the state was brought back in
    // full.
    auto read_back = read_edit(nlohmann::json::parse(write_edit(inverse)));
    ASSERT_TRUE(read_back) << read_back.error();
    EXPECT_FALSE(ok(*read_back));
    EXPECT_EQ(state(), before);
}

TEST_F(CategoryEdits, PartyOperationAndSource) {
    t.exec("INSERT INTO party(id, label) VALUES (2, 'Иван')");
    t.account("sber/main");
    std::int64_t op = t.op({.folder = "sber/main", .date = "2024-01-05", .amount = "-10.00"});
    std::int64_t other = id_of("Прочее");

    EXPECT_FALSE(ok(SetPartyCategory{2, other}));
    EXPECT_EQ(scalar("SELECT category FROM party WHERE id = 2"), std::to_string(other));
    EXPECT_FALSE(ok(SetPartyCategory{2, std::nullopt}));
    EXPECT_EQ(scalar("SELECT category FROM party WHERE id = 2"), "NULL");

    // Clearing a category that was never set is accepted, and so is setting the same one twice
    // below.
    EXPECT_FALSE(ok(SetOpCategory{op, std::nullopt}));
    EXPECT_FALSE(ok(SetOpCategory{op, other}));
    EXPECT_FALSE(ok(SetOpCategory{op, other}));
    EXPECT_EQ(scalar("SELECT account || '/' || fp || '/' || category FROM op_category"),
              fmt::format("sber/main/fp1/{}", other));
    EXPECT_FALSE(ok(SetOpCategory{op, std::nullopt}));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM op_category"), "0");

    // Days may be split by semicolons or commas and carry a plus sign; they are stored sorted and
    // without repeats, so 20, +5 and 5 become "5,20".
    EXPECT_FALSE(ok(SetSource{2, true, " 20; +5,5 "}));
    EXPECT_EQ(scalar("SELECT distribute || '/' || pay_days FROM party WHERE id = 2"), "1/5,20");
    EXPECT_FALSE(ok(SetSource{2, false, ""}));
    // COALESCE is needed because joining NULL with || makes the whole SQL result NULL. An empty
    // list is stored as NULL, not as empty text.
    EXPECT_EQ(scalar("SELECT distribute || '/' || COALESCE(pay_days, 'NULL') FROM party WHERE id = 2"), "0/NULL");
    // Party 1 may hold pay days as long as distribution is off; turning it on is what the refusal
    // cases reject.
    EXPECT_FALSE(ok(SetSource{1, false, "10"}));
    EXPECT_EQ(scalar("SELECT pay_days FROM party WHERE id = 1"), "10");

    // only a missing party is "стороны нет в справочнике": a row that cannot be read keeps its own text
    t.exec("INSERT INTO party(id, label, owner) VALUES (3, 'Пётр', 'да')");
    std::string unreadable = error(SetSource{3, true, "5"});
    // Only the prefix is pinned, so the database's own wording after it may vary.
    EXPECT_TRUE(unreadable.starts_with("база: ")) << unreadable;
    EXPECT_EQ(scalar("SELECT distribute FROM party WHERE id = 3"), "0");
}

}  // namespace
}  // namespace vornelok::store::registry
