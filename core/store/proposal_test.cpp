/*
 * Follows category proposals from listing through applying, rejecting and undoing. The fixture
 * inserts one proposal for a rule and one for a single operation; edits then go through
 * `apply_undoable`, and the tests compare the inverse JSON, the status and snapshots of the
 * tables. Steps within a test build on each other, since a proposal must be new to be applied or
 * rejected and applied to be undone.
 */
#include <gtest/gtest.h>

#include "core/store/proposal.hpp"
#include "core/store/registry_edit.hpp"
#include "core/testing/db.hpp"
#include "core/testing/rows.hpp"

namespace vornelok::store::proposal {
namespace {

using registry::Edit;
using testing::TestDb;

// Rows are written by plain SQL, as the other program writes them.
class Proposals : public ::testing::Test {
protected:
    // Proposal 1 has a pattern and so suggests a rule; proposal 2 has an account and `fp` and so
    // suggests a category for one operation. Neither insert gives a status, so both rely on the
    // column's default to count as new.
    void SetUp() override {
        t.exec("INSERT INTO category(id, name, kind, position) VALUES (500, 'Кофе', 'spending', 90), "
               "(501, 'Чай', 'spending', 91)");
        t.exec(R"sql(INSERT INTO proposal(id, created, category, pattern, note)
                     VALUES (1, '2024-02-01', 500, 'ZERNO', 'кофейня у дома'))sql");
        t.exec(R"sql(INSERT INTO proposal(id, created, category, account, fp) VALUES (2, 'вчера', 501, 'sber/main', 'fp9'))sql");
    }

    std::string scalar(const std::string& sql) { return testing::scalar(t.db(), sql); }

    // Includes `proposal` itself, so an equal snapshot also proves that the status is back or
    // unchanged.
    std::string state() { return testing::tables(t.db(), {"category_rule", "op_category", "proposal"}); }

    // Gives the undo edit as JSON, "null" when there is nothing to undo, or the refusal text.
    std::string answer(const Edit& edit) {
        auto applied = registry::apply_undoable(t.db(), edit);
        return applied ? registry::write_edit(applied->inverse) : applied.error();
    }

    std::string status(std::int64_t id) { return scalar("SELECT status FROM proposal WHERE id = " + std::to_string(id)); }

    TestDb t;
};

// Row 3 has an account but no `fp`, and row 4 holds its pattern as a blob. Both are left out of
// the list yet still counted as waiting: rows 1 to 4 make 4, while the rejected row 5 counts
// nowhere.
TEST_F(Proposals, ListAndCount) {
    t.exec("INSERT INTO proposal(id, created, category, account, note) VALUES (3, 'x', 500, 'sber/main', 'без fp')");
    t.exec("INSERT INTO proposal(id, created, category, pattern) VALUES (4, 'x', 500, x'5A45524E4F')");
    t.exec("INSERT INTO proposal(id, created, category, pattern, status) VALUES (5, 'x', 500, 'OLD', 'rejected')");
    auto list = proposal::list(t.db());
    ASSERT_TRUE(list) << list.error();
    ASSERT_EQ(list->size(), 2u);
    EXPECT_EQ((*list)[0], (Proposal{1, "2024-02-01", 500, Rule{"ZERNO"}, "кофейня у дома"}));
    EXPECT_EQ((*list)[1], (Proposal{2, "вчера", 501, Operation{"sber/main", "fp9"}, ""}));
    EXPECT_EQ(*pending(t.db()), 4);
    EXPECT_EQ(*count(t.db()), 4);

    // A damaged proposal can be neither applied nor rejected.
    EXPECT_EQ(answer(registry::ApplyProposal{3}), "предложение повреждено");
    EXPECT_EQ(answer(registry::ApplyProposal{4}), "предложение повреждено");
    EXPECT_EQ(answer(registry::RejectProposal{3}), "предложение повреждено");

    // Without the table the count is 0, while the list reports the database error.
    t.exec("DROP TABLE proposal");
    EXPECT_EQ(*count(t.db()), 0);
    auto gone = proposal::list(t.db());
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error(), "база: no such table: proposal");
}

TEST_F(Proposals, RuleLifecycle) {
    std::string before = state();
    // `remove_rule` is true because applying inserted the rule itself.
    std::string undo = answer(registry::ApplyProposal{1});
    EXPECT_EQ(undo, R"({"op":"unapply_proposal","id":1,"remove_rule":true,"previous":null})");
    EXPECT_EQ(status(1), "applied");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM category_rule WHERE category = 500 AND pattern = 'ZERNO'"), "1");
    EXPECT_EQ(answer(registry::ApplyProposal{1}), "предложения нет — его уже применили или отклонили");
    EXPECT_EQ(answer(registry::RejectProposal{1}), "предложения нет — его уже применили или отклонили");

    // the user deleted the rule and added the same pattern again: the newest one goes
    std::int64_t first = std::stoll(scalar("SELECT id FROM category_rule WHERE pattern = 'ZERNO'"));
    // The gap of 10 makes this row the newest by id. Undo must take it and keep `first`, although
    // both match the proposal's category and pattern.
    t.exec("INSERT INTO category_rule(id, category, pattern) VALUES (" + std::to_string(first + 10) + ", 500, 'ZERNO')");
    EXPECT_EQ(answer(registry::UnapplyProposal{1, true, std::nullopt}), "null");
    EXPECT_EQ(scalar("SELECT group_concat(id) FROM category_rule WHERE pattern = 'ZERNO'"), std::to_string(first));
    EXPECT_EQ(status(1), "new");
    EXPECT_EQ(answer(registry::UnapplyProposal{1, true, std::nullopt}), "предложение не применено — отменять нечего");
    // The undo left the older rule behind, so it is deleted by hand before comparing with the
    // starting state.
    t.exec("DELETE FROM category_rule WHERE pattern = 'ZERNO'");
    EXPECT_EQ(state(), before);

    // an identical rule already there: nothing is added, and undo keeps it
    t.exec("INSERT INTO category_rule(category, pattern) VALUES (500, 'ZERNO')");
    // The rule was there before, so the inverse says false and the undo below leaves it in place.
    EXPECT_EQ(answer(registry::ApplyProposal{1}), R"({"op":"unapply_proposal","id":1,"remove_rule":false,"previous":null})");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM category_rule WHERE pattern = 'ZERNO'"), "1");
    EXPECT_EQ(answer(registry::UnapplyProposal{1, false, std::nullopt}), "null");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM category_rule WHERE pattern = 'ZERNO'"), "1");

    // Undoing made the proposal new again, which is why it can be rejected now. Once rejected, it
    // cannot be undone as if it had been applied.
    EXPECT_EQ(answer(registry::RejectProposal{1}), "null");
    EXPECT_EQ(status(1), "rejected");
    EXPECT_EQ(answer(registry::UnapplyProposal{1, false, std::nullopt}), "предложение не применено — отменять нечего");
    // An id that does not exist gets the same text as a proposal already dealt with.
    EXPECT_EQ(answer(registry::ApplyProposal{99}), "предложения нет — его уже применили или отклонили");
}

// The pattern is an unclosed group. The refusal must leave no rule behind and keep the proposal
// new, so that it can still be rejected.
TEST_F(Proposals, RefusedRuleStaysNew) {
    t.exec("INSERT INTO proposal(id, created, category, pattern) VALUES (6, 'x', 500, 're:(')");
    std::string before = state();
    EXPECT_TRUE(answer(registry::ApplyProposal{6}).starts_with("правило категории не разобран"));
    EXPECT_EQ(state(), before);
}

TEST_F(Proposals, OperationLifecycle) {
    // no manual choice before: undo removes the choice
    std::string before = state();
    std::string undo = answer(registry::ApplyProposal{2});
    EXPECT_EQ(undo, R"({"op":"unapply_proposal","id":2,"remove_rule":false,"previous":null})");
    EXPECT_EQ(scalar("SELECT category FROM op_category WHERE account = 'sber/main' AND fp = 'fp9'"), "501");
    // The undo goes through its JSON text and back, which shows that the written form holds enough
    // to reverse the edit.
    auto read = registry::read_edit(nlohmann::json::parse(undo));
    ASSERT_TRUE(read);
    EXPECT_EQ(answer(*read), "null");
    EXPECT_EQ(state(), before);

    // a previous manual category comes back
    t.exec("INSERT INTO op_category(account, fp, category) VALUES ('sber/main', 'fp9', 500)");
    // Taken again because the manual choice just inserted is now part of the state to return to.
    before = state();
    // Applying replaces category 500 with 501 and keeps 500 in the inverse, from where the undo
    // puts it back.
    EXPECT_EQ(answer(registry::ApplyProposal{2}), R"({"op":"unapply_proposal","id":2,"remove_rule":false,"previous":500})");
    EXPECT_EQ(answer(registry::UnapplyProposal{2, false, 500}), "null");
    EXPECT_EQ(state(), before);

    // the previous category was deleted meanwhile: nothing changes
    EXPECT_EQ(answer(registry::ApplyProposal{2}), R"({"op":"unapply_proposal","id":2,"remove_rule":false,"previous":500})");
    // Taken after applying, so the refused undo must leave both the choice 501 and the applied
    // status. Category 999 does not exist and plays the deleted one.
    before = state();
    EXPECT_EQ(answer(registry::UnapplyProposal{2, false, 999}), "прежней категории операции уже нет");
    EXPECT_EQ(state(), before);
}

}  // namespace
}  // namespace vornelok::store::proposal
