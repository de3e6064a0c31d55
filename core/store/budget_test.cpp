/*
 * Checks the budget changes from JSON text to stored rows and back. The reader is tested on JSON
 * alone; the BudgetStore tests send changes through read_edit and apply into a test database, then
 * compare the raw rows or what load returns. Many refused inputs are wrong in several ways at
 * once, which fixes the order of the checks as well as their texts. Within one test the steps
 * build on the rows left by earlier ones, so their order matters.
 */
#include "core/store/budget.hpp"

#include <gtest/gtest.h>

#include "core/testing/db.hpp"

namespace vornelok::store::budget {
namespace {

using nlohmann::json;
using testing::TestDb;
namespace plan = ::vornelok::budget;

// The parse result is dereferenced unchecked, so the text must be a valid date.
Date day(const char* text) { return *date::parse_ymd(text); }

// The table mixes good and bad input: a change that reads is expected to give the name of its
// alternative, a refused one its full error text.
TEST(BudgetEditReader, RefusesMalformedChanges) {
    struct Case {
        const char* json;
        std::string want;
    };
    for (const auto& [text, want] : std::vector<Case>{
             {R"({"kind":"account","account":"a","role":"income","payouts":"all"})", "account"},
             {R"({"kind":"item","name":"x","amount":"1","payout":"5","account":null})", "item"},
             {R"({"kind":"remove_item","name":"x"})", "remove_item"},
             {R"({"kind":"account","role":"income","payouts":"all"})", "missing field `account`"},
             {R"({"kind":"item","name":"x","amount":100,"payout":"5"})",
              "invalid type: a number, expected a string for field `amount`"},
             {R"({"kind":"account","account":"a","role":"income","payouts":"all","amount":5})",
              "invalid type: a number, expected a string or null for field `amount`"},
             {R"({"kind":"other"})", "unknown variant `other`, expected one of `account`, `item`, `remove_item`"},
             {R"({"name":"x"})", "missing field `kind`"},
             {R"([])", "invalid type: a sequence, expected a map"},
         }) {
        SCOPED_TRACE(text);
        auto got = read_edit(json::parse(text));
        // Folds both outcomes into one string, so a single comparison also catches a change that
        // reads when it should be refused.
        std::string kind = !got ? got.error()
                           : std::holds_alternative<AccountEdit>(*got) ? "account"
                           : std::holds_alternative<ItemEdit>(*got)    ? "item"
                                                                       : "remove_item";
        EXPECT_EQ(kind, want);
    }
}

class BudgetStore : public ::testing::Test {
protected:
    // Budget rows refer to accounts by foreign key, so the accounts used below must exist first;
    // "nowhere" is left out on purpose of the refusal cases.
    BudgetStore() {
        t.account("sber/card");
        t.account("sber/save");
    }

    // Refusals by the reader and by apply come back the same way, as their text. Calls that give
    // no date share one day, so a second change to the same key replaces the first.
    std::string apply_json(const char* text, const char* on = "2024-03-10") {
        auto edit = read_edit(json::parse(text));
        if (!edit) return edit.error();
        auto done = apply(t.db(), *edit, day(on));
        return done ? "ok" : done.error();
    }

    // The rows of `sql` as "a|b;…", integers in decimal, NULL as "null".
    std::string rows(const char* sql, int columns) {
        // `columns` must equal the number of columns the query selects, since the loop reads
        // exactly that many.
        auto query = t.db().prepare(sql);
        EXPECT_TRUE(query) << query.error();
        std::string out;
        while (*query->step()) {
            for (int c = 0; c < columns; ++c) {
                auto text = query->text(c);
                // NULL is tested first, then text; a value that does not read as text is taken as
                // an integer.
                out += query->is_null(c) ? "null" : text ? *text : std::to_string(*query->integer(c));
                out += c + 1 < columns ? "|" : ";";
            }
        }
        return out;
    }

    TestDb t;
};

TEST_F(BudgetStore, AccountChangesStoreTheirVersionOrRefuseInCheckOrder) {
    struct Case {
        const char* json;
        const char* want;
    };
    // The first case has a bad role, schedule and sum, and only the role is reported. The limit
    // case without an amount ends in "не сумма: " with nothing after it, because the absent sum is
    // read as empty text. The last case passes every check in the code and is stopped by the
    // database.
    for (const auto& [text, want] : std::vector<Case>{
             {R"({"kind":"account","account":"sber/card","role":"boss","payouts":"x","amount":"-1"})", "неизвестная роль"},
             {R"({"kind":"account","account":"sber/card","role":"expense","payouts":"32"})", "график: «all» или число месяца 1–31"},
             {R"({"kind":"account","account":"sber/card","role":"expense","payouts":"5","amount":"x"})", "у расходного счёта нужен режим"},
             {R"({"kind":"account","account":"sber/card","role":"expense","mode":"cap","payouts":"5"})", "у расходного счёта нужен режим"},
             {R"({"kind":"account","account":"sber/card","role":"expense","mode":"limit","payouts":"5"})", "не сумма: "},
             {R"({"kind":"account","account":"sber/card","role":"income","payouts":"all","amount":"−100"})", "сумма не может быть отрицательной"},
             {R"({"kind":"account","account":"sber/card","role":"income","payouts":"all","amount":"10.123"})", "больше двух знаков после запятой"},
             {R"({"kind":"account","account":"sber/card","role":"income","payouts":"all","amount":"999999999999999999"})", "сумма в пределах i64"},
             {R"({"kind":"account","account":"nowhere","role":"savings","payouts":"all"})", "база: FOREIGN KEY constraint failed"},
         })
        EXPECT_EQ(apply_json(text), want) << text;
    // None of the refused changes may leave a row behind.
    EXPECT_EQ(rows("SELECT * FROM budget_account", 6), "");

    // The sum 500 is typed but must not be stored, since an on_demand account keeps no amount;
    // "05" must be stored as typed.
    EXPECT_EQ(apply_json(R"({"kind":"account","account":"sber/card","role":"expense","mode":"on_demand","amount":"500","payouts":"05"})"), "ok");
    // A savings account drops both the mode and the sum it was sent with.
    EXPECT_EQ(apply_json(R"({"kind":"account","account":"sber/save","role":"savings","mode":"limit","amount":"500","payouts":"all"})"), "ok");
    EXPECT_EQ(rows("SELECT account, since, role, mode, amount, payouts FROM budget_account ORDER BY rowid", 6),
              "sber/card|2024-03-10|expense|on_demand|null|05;sber/save|2024-03-10|savings|null|null|all;");
    // the same day replaces its version; another day adds one
    EXPECT_EQ(apply_json(R"({"kind":"account","account":"sber/card","role":"expense","mode":"limit","amount":"10.100","payouts":"+5"})"), "ok");
    EXPECT_EQ(apply_json(R"({"kind":"account","account":"sber/card","role":"income","amount":"1 000","payouts":"all"})", "2024-03-11"), "ok");
    // "10.100" has three typed places but equals 10.10, so it is accepted and stored as 1010
    // kopecks; "1 000" becomes 100000. The row of 10 March now holds limit in place of on_demand,
    // and 11 March has its own row.
    EXPECT_EQ(rows("SELECT account, since, role, mode, amount, payouts FROM budget_account WHERE account = 'sber/card' ORDER BY since", 6),
              "sber/card|2024-03-10|expense|limit|1010|+5;sber/card|2024-03-11|income|null|100000|all;");
}

TEST_F(BudgetStore, ItemChangesAndRemovals) {
    struct Case {
        const char* json;
        const char* want;
    };
    // The cases lose one fault at a time: first the sum is reported, then the blank name, then the
    // zero sum, then the schedule, and finally the unknown account.
    for (const auto& [text, want] : std::vector<Case>{
             {R"({"kind":"item","name":"  ","amount":"x","payout":"99"})", "не сумма: x"},
             {R"({"kind":"item","name":"  ","amount":"5","payout":"99"})", "у статьи нужны название и сумма больше нуля"},
             {R"({"kind":"item","name":"Кредит","amount":"0","payout":"99"})", "у статьи нужны название и сумма больше нуля"},
             {R"({"kind":"item","name":"Кредит","amount":"5","payout":"99"})", "график: «all» или число месяца 1–31"},
             {R"({"kind":"item","name":"Кредит","amount":"5","payout":"1","account":"nowhere"})", "база: FOREIGN KEY constraint failed"},
             {R"({"kind":"remove_item","name":"Кредит"})", "база: статьи «Кредит» нет"},
         })
        EXPECT_EQ(apply_json(text), want) << text;
    EXPECT_EQ(apply_json(R"({"kind":"item","name":" Кредит ","amount":"100","payout":"15"})"), "ok");
    // The previous change was sent as " Кредит " and trimmed, so this one hits the same key on the
    // same day and replaces it.
    EXPECT_EQ(apply_json(R"({"kind":"item","name":"Кредит","amount":"200","payout":"16","account":"sber/save"})"), "ok");
    // Removal does not trim the name, so the padded form finds nothing.
    EXPECT_EQ(apply_json(R"({"kind":"remove_item","name":" Кредит "})", "2024-03-12"), "база: статьи « Кредит » нет");
    EXPECT_EQ(apply_json(R"({"kind":"remove_item","name":"Кредит"})", "2024-03-12"), "ok");
    // Two rows remain: 200 roubles as 20000 kopecks, and the removal with amount 0, which copies
    // payout 16 from the last version and clears the account.
    EXPECT_EQ(rows("SELECT name, since, amount, payout, account FROM budget_item ORDER BY since", 5),
              "Кредит|2024-03-10|20000|16|sber/save;Кредит|2024-03-12|0|16|null;");

    auto params = load(t.db());
    ASSERT_TRUE(params) << params.error();
    // On 11 March the version of the 10th is still in force; from the 12th the removal hides the
    // item.
    EXPECT_EQ(params->items_on(day("2024-03-11")).size(), 1u);
    EXPECT_EQ(params->items_on(day("2024-03-11"))[0].amount.to_string(), "200.00");
    EXPECT_TRUE(params->items_on(day("2024-03-12")).empty());
}

TEST_F(BudgetStore, LoadReadsVersionsAndNamesABadStoredWord) {
    // Rows are inserted directly, past the checks of apply. "sber/save" goes in first although it
    // sorts after "sber/card", so the order checked below can only come from the order of storing.
    t.exec(R"sql(INSERT INTO budget_account VALUES ('sber/save', '2024-03-10', 'savings', NULL, NULL, 'all');
                 INSERT INTO budget_account VALUES ('sber/card', '2024-03-10', 'expense', 'limit', 150050, '05');)sql");
    auto params = load(t.db());
    ASSERT_TRUE(params) << params.error();
    ASSERT_EQ(params->accounts.size(), 2u);
    EXPECT_EQ(params->accounts[0].account, "sber/save");  // same day: the order they were stored in
    const plan::AccountParam& card = params->accounts[1];
    EXPECT_EQ(card.mode, plan::Mode::limit);
    EXPECT_EQ(card.amount->to_string(), "1500.50");
    // The stored text is "05", but the parsed schedule gives its code without the leading zero.
    EXPECT_EQ(card.payouts.code(), "5");

    struct Case {
        const char* sql;
        const char* want;
    };
    // Each statement spoils one value, and load must fail and quote it. A leading space in a
    // schedule is refused, although "+5" is accepted elsewhere.
    for (const auto& [sql, want] : std::vector<Case>{
             {"UPDATE budget_account SET role = 'boss' WHERE account = 'sber/card'", "параметры бюджета: роль \"boss\""},
             {"UPDATE budget_account SET mode = 'cap' WHERE account = 'sber/card'", "параметры бюджета: режим \"cap\""},
             {"UPDATE budget_account SET payouts = ' 5' WHERE account = 'sber/card'", "параметры бюджета: график \" 5\""},
             {"INSERT INTO budget_item VALUES ('x', '2024-03-10', 100, '0', NULL)", "параметры бюджета: график \"0\""},
             {"UPDATE budget_account SET since = '2024-3-1' WHERE account = 'sber/card'", "не дата \"2024-3-1\": "},
         }) {
        // The savepoint undoes each damaged row, so every case starts again from the two good
        // accounts.
        t.exec("SAVEPOINT s");
        t.exec(sql);
        auto bad = load(t.db());
        ASSERT_FALSE(bad) << sql;
        // Only the beginning is compared, because the date error goes on with further detail after
        // the colon.
        EXPECT_TRUE(bad.error().starts_with(want)) << bad.error();
        t.exec("ROLLBACK TO s");
        // ROLLBACK TO undoes the changes but leaves the savepoint open; RELEASE closes it before
        // the next round.
        t.exec("RELEASE s");
    }
}

}  // namespace
}  // namespace vornelok::store::budget
