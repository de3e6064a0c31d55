/*
 * Checks marks and untracked accounts from the refusal texts to the undo. The first test calls
 * `mark::check` directly; the others send edits through `apply_undoable` and compare the inverse
 * as JSON, then often run that inverse and compare table snapshots. Expected ids are literal, so
 * the order of the edits within a test matters: an extra insert shifts the ids that follow.
 */
#include <gtest/gtest.h>

#include "core/store/mark.hpp"
#include "core/store/registry_edit.hpp"
#include "core/testing/db.hpp"
#include "core/testing/rows.hpp"
#include "core/text.hpp"

namespace vornelok::store::registry {
namespace {

using testing::TestDb;

// gtest builds a new fixture for each test, so each has its own database. The owner "Личный" is
// party 1 there, which makes the first added party 2 and its alias 1.
class Marks : public ::testing::Test {
protected:
    std::string scalar(const std::string& sql) { return testing::scalar(t.db(), sql); }

    // Covers these two tables alone; a change elsewhere does not show in a comparison.
    std::string state() { return testing::tables(t.db(), {"party", "alias"}); }

    // Folds both outcomes into one string: the inverse edit as JSON, "null" when there is none, or
    // the refusal text.
    std::string answer(const Edit& edit) {
        auto applied = apply_undoable(t.db(), edit);
        return applied ? write_edit(applied->inverse) : applied.error();
    }

    // A text that does not parse fails the test but lets it go on, with an edit that names alias 0
    // in its place.
    Edit parsed(const std::string& json) {
        auto edit = read_edit(nlohmann::json::parse(json));
        EXPECT_TRUE(edit) << json << ": " << edit.error();
        return edit ? *edit : Edit(DeleteAlias{0});
    }

    TestDb t;
};

TEST_F(Marks, CheckOrderAndTexts) {
    t.account("sber/main", "Основной");
    std::string long_label;
    // 501 letters, one over the limit of 500.
    for (int i = 0; i < 501; ++i) long_label += "я";
    struct Case {
        std::string_view label, pattern, want;
    };
    // Several rows break two rules at once, and the expected text shows which one is tested first.
    // " re:ab " is trimmed to "re:ab" and measured as "ab", two characters, so the length refusal
    // comes before the one for the account name.
    for (auto [label, pattern, want] : std::initializer_list<Case>{
             {" \u00a0", "ab", "пустая метка"},
             {long_label, "ab", "слишком длинное поле: метка — не больше 500 знаков"},
             {"<организация>", "ab", "метки в угловых скобках — служебные (<организация>, <ФИО>)"},
             // the owner's label with a short pattern gets the length message
             {"Личный", "ab", "правило короче 3 знаков совпадёт со случайными операциями"},
             {"Основной", " re:ab ", "правило короче 3 знаков совпадёт со случайными операциями"},
             {"Зерно", "phone:12", "правило короче 3 знаков совпадёт со случайными операциями"},
             {"Зерно", "", "правило короче 3 знаков совпадёт со случайными операциями"},
             {" Личный ", "ZERNO", "это метка владельца — его операции и так узнаются"},
             {"Основной", "ZERNO", "так называется свой счёт — выберите другую метку"},
         }) {
        SCOPED_TRACE(label);
        auto got = mark::check(t.db(), label, pattern);
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error(), want);
    }
    // Accepted at the boundary: "abc", "123" and "Кот" are bodies of exactly three characters.
    // "Re:ab" has no recognised prefix and counts as five.
    for (auto [label, pattern] : std::initializer_list<std::pair<std::string_view, std::string_view>>{
             {" Зерно ", " re:abc "}, {"Зерно", "phone:123"}, {"Зерно", "abc"}, {"Зерно", "Кот"}, {"Зерно", "Re:ab"}}) {
        auto got = mark::check(t.db(), label, pattern);
        ASSERT_TRUE(got) << got.error();
        EXPECT_EQ(got->label, "Зерно");
        EXPECT_EQ(got->pattern, std::string(text::trim(pattern)));
    }
    // With the owner row gone, its former label is free to use.
    t.exec("DELETE FROM party WHERE owner = 1");
    EXPECT_TRUE(mark::check(t.db(), "Личный", "abc"));
}

TEST_F(Marks, MarkAndItsUndo) {
    std::string empty = state();
    EXPECT_EQ(answer(Mark{" Зерно ", " ZERNO COFFEE "}), R"({"op":"delete_party","id":2,"alias":1})");
    EXPECT_EQ(scalar("SELECT pattern FROM alias WHERE party = 2"), "ZERNO COFFEE");
    std::string one = state();
    // The party exists by now, so the undo removes just the new alias.
    EXPECT_EQ(answer(Mark{"Зерно", "ZERNO KOFE"}), R"({"op":"delete_alias","id":2})");
    EXPECT_EQ(answer(Mark{"Зерно", "ZERNO KOFE"}), "это правило у метки уже есть");
    // The inverse of a deletion carries the whole alias row, enough to restore it under the same
    // id.
    EXPECT_EQ(answer(parsed(R"({"op":"delete_alias","id":2})")), R"({"op":"restore_alias","id":2,"party":2,"contract":null,"pattern":"ZERNO KOFE"})");
    EXPECT_EQ(state(), one);
    // Alias 1 is the party's last one, so the party goes with it, and this step has no undo of its
    // own.
    EXPECT_EQ(answer(parsed(R"({"op":"delete_party","id":2,"alias":1})")), "null");
    EXPECT_EQ(state(), empty);

    // after a later addition the undo of the creating mark keeps the party
    EXPECT_EQ(answer(Mark{"Зерно", "ZERNO COFFEE"}), R"({"op":"delete_party","id":2,"alias":1})");
    // The party now holds aliases 1 and 2. Undoing the mark takes alias 1 away and leaves "ZERNO
    // BAR" with its party.
    EXPECT_EQ(answer(AddAlias{2, std::nullopt, "ZERNO BAR"}), "null");
    EXPECT_EQ(answer(parsed(R"({"op":"delete_party","id":2,"alias":1})")), "null");
    EXPECT_EQ(scalar("SELECT group_concat(pattern) FROM alias WHERE party = 2"), "ZERNO BAR");

    // a pattern that does not compile is rolled back by the rebuild check
    std::string before = state();
    // The body "(abc" is long enough for `check`, so the refusal comes later, and the snapshot
    // must show neither the new party nor its alias.
    EXPECT_TRUE(answer(Mark{"Чашка", "re:(abc"}).starts_with("справочник не собирается: "));
    EXPECT_EQ(state(), before);
}

TEST_F(Marks, UntrackedAccounts) {
    // Explicit ids fix what follows: the next party is 6 and the next alias 41.
    t.exec("INSERT INTO party(id, label, bank) VALUES (5, 'Вклад', 'Дом')");
    t.exec("INSERT INTO alias(id, pattern, party) VALUES (40, 'VKLAD', 5)");
    std::string before = state();

    // a plain mark with the same pattern becomes untracked without a second alias
    EXPECT_EQ(answer(MarkUntracked{"Вклад", " Альфа ", "VKLAD"}),
              R"({"op":"set_untracked","party":5,"untracked":false,"bank":"Дом","drop_alias":null})");
    EXPECT_EQ(scalar("SELECT untracked || '/' || bank FROM party WHERE id = 5"), "1/Альфа");
    // The refused repeat also leaves the bank alone: the next inverse still reports "Альфа", not
    // the empty bank passed here.
    EXPECT_EQ(answer(MarkUntracked{"Вклад", "", "VKLAD"}), "это правило у счёта уже есть");
    EXPECT_EQ(answer(parsed(R"({"op":"set_untracked","party":5,"untracked":false,"bank":"Дом","drop_alias":null})")),
              R"({"op":"set_untracked","party":5,"untracked":true,"bank":"Альфа","drop_alias":null})");
    EXPECT_EQ(state(), before);

    // a new pattern on an existing party: the undo drops exactly that alias; an empty bank clears
    std::string inverse = answer(MarkUntracked{"Вклад", "", "VKLAD 2"});
    EXPECT_EQ(inverse, R"({"op":"set_untracked","party":5,"untracked":false,"bank":"Дом","drop_alias":41})");
    // COALESCE is needed because joining a NULL bank would turn the whole result into NULL.
    EXPECT_EQ(scalar("SELECT untracked || '/' || COALESCE(bank, 'NULL') FROM party WHERE id = 5"), "1/NULL");
    std::string redo = answer(parsed(inverse));
    // A NULL bank is written as an empty string in the edit.
    EXPECT_EQ(redo, R"({"op":"set_untracked","party":5,"untracked":true,"bank":"","drop_alias":null})");
    EXPECT_EQ(state(), before);
    // undoing the undo sets flag and bank again but does not bring the alias back
    EXPECT_EQ(answer(parsed(redo)), R"({"op":"set_untracked","party":5,"untracked":false,"bank":"Дом","drop_alias":null})");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM alias WHERE party = 5"), "1");

    // a new party: undone by deleting it
    EXPECT_EQ(answer(MarkUntracked{"Копилка", "Т-Банк", "KOPILKA"}), R"({"op":"delete_party","id":6,"alias":41})");
    // Alias id 41 is free again after the undo above, so the new party's alias gets it.
    EXPECT_EQ(scalar("SELECT untracked || '/' || bank FROM party WHERE id = 6"), "1/Т-Банк");
    EXPECT_EQ(answer(parsed(R"({"op":"delete_party","id":6,"alias":41})")), "null");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM party WHERE id = 6"), "0");

    // set_untracked drops only an alias of that party
    t.exec("INSERT INTO party(id, label) VALUES (7, 'Другой')");
    t.exec("INSERT INTO alias(id, pattern, party) VALUES (50, 'OTHER', 7)");
    // Alias 50 belongs to party 7: the flag and bank of party 5 are still set, and the alias
    // stays.
    EXPECT_EQ(answer(SetUntracked{5, true, " Сбер ", 50}),
              R"({"op":"set_untracked","party":5,"untracked":true,"bank":"","drop_alias":null})");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM alias WHERE id = 50"), "1");
    EXPECT_EQ(scalar("SELECT bank FROM party WHERE id = 5"), "Сбер");

    EXPECT_EQ(answer(SetUntracked{99, true, "", std::nullopt}), "стороны нет в справочнике");
    EXPECT_EQ(answer(SetUntracked{1, true, "", std::nullopt}), "владелец — не счёт: его переводы и так свои");
    // Clearing the flag on the owner is accepted; setting it is what gets refused.
    EXPECT_EQ(answer(SetUntracked{1, false, "", std::nullopt}),
              R"({"op":"set_untracked","party":1,"untracked":false,"bank":"","drop_alias":null})");
    EXPECT_EQ(answer(MarkUntracked{"Личный", "", "SELF"}), "это метка владельца — его операции и так узнаются");
}

}  // namespace
}  // namespace vornelok::store::registry
