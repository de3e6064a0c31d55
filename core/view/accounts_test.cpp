/*
 * Runs the account views against a fresh database per test, filled with accounts, statements,
 * snapshots and broker rows. The cards are checked for the day their balance belongs to,
 * staleness, rouble value and key order; the history for its number of days and its unknown
 * stretches; the archive check for its exact messages. Dates are fixed and passed in, so no result
 * depends on the clock. The last test covers the snapshot list of the neighbouring view, which
 * shares the same test data helpers.
 */
#include "core/view/accounts.hpp"

#include <gtest/gtest.h>

#include "core/testing/book.hpp"
#include "core/view/snapshots.hpp"

namespace vornelok::view::accounts {
namespace {

using testing::TestDb;
using testing::day;

// USD is left out on purpose of the cards test: the dollar account must keep its balance but get
// no rouble value.
const ledger::book::Rates kRates{{"RUB", Decimal(1)}, {"EUR", *Decimal::parse("100.5")}};

TEST(MaskNumbers, ShortensRunsOfNineDigitsOrMore) {
    struct Case {
        std::string_view text, want;
    };
    // The limit is met from both sides, with eight digits and nine. The Arabic-Indic digits form a
    // run of ten characters but are not ASCII, so they stay.
    for (auto [text, want] : std::initializer_list<Case>{
             {"12345678", "12345678"},
             {"123456789", "…6789"},
             {"a1234567890b", "a…7890b"},
             {"2024-01-01_2024-01-31.pdf", "2024-01-01_2024-01-31.pdf"},
             {"счёт 40817810000000001234.pdf", "счёт …1234.pdf"},
             {"١٢٣٤٥٦٧٨٩٠", "١٢٣٤٥٦٧٨٩٠"},
             {"", ""},
         }) {
        SCOPED_TRACE(text);
        EXPECT_EQ(mask_numbers(text), want);
    }
}

TEST(AccountCards, BalanceDayStalenessRatesAndStatements) {
    TestDb t;
    t.account("rub", "Рубли");
    t.account("eur", "Евро", "t-bank");
    t.account("usd", "Доллары");
    t.account("bare", "Без выписок");
    // Moves rub behind the other two, though it was created first; the indices below rely on this
    // order.
    t.exec("UPDATE account SET position = 2 WHERE folder = 'rub'");
    // The later period is inserted first, so the ascending order expected below must come from the
    // query.
    t.statement("rub", "r1", "2024-02-01", "2024-02-29", "100.00", "100.00");
    t.statement("rub", "r1", "2024-01-01", "2024-01-31", "0.00", "100.00");
    // Only the February row gets a file, which leaves January to show that no path gives no name.
    t.exec("UPDATE statement SET file_path = 'statement/sber/rub/40817810000000001234_2024.pdf', "
           "created = '2024-03-01' WHERE period_from = '2024-02-01'");
    // Covered through March 16, this account is exactly 15 days old on March 31 and therefore
    // stale; usd, covered one day longer, is not.
    t.statement("eur", "e1", "2024-03-01", "2024-03-16", "10.00", "10.00", "EUR");
    t.statement("usd", "u1", "2024-03-01", "2024-03-17", "5.00", "5.00", "USD");
    // A second currency on the same account: as text "USD" sorts after "RUB", so MAX names USD.
    // Its earlier end must not shorten the covered range either.
    t.statement("usd", "u2", "2024-03-01", "2024-03-02", "0.00", "0.00", "RUB");
    t.snapshot("eur", "2024-03-10", "10.00");
    t.exec("INSERT INTO invest_account (id, name, kind, folder) VALUES ('b1', 'Брокер', 'брокерский', 'eur')");
    // Dated March 1 but expected in the balance of March 31, so the last known securities value is
    // carried forward.
    t.exec("INSERT INTO invest_history (account, day, cash, securities) VALUES ('b1', '2024-03-01', '0', '1000.00')");

    auto cards = accounts(t.db(), day("2024-03-31"), kRates);
    ASSERT_TRUE(cards) << cards.error();
    // bare has no statement and so no card, which leaves three of the four accounts.
    ASSERT_EQ(cards->size(), 3u);
    const AccountView& eur = (*cards)[0];
    const AccountView& usd = (*cards)[1];
    const AccountView& rub = (*cards)[2];
    EXPECT_EQ(eur.id, "eur");
    EXPECT_EQ(eur.bank_name, "Т-Банк");
    EXPECT_EQ(eur.balance, "1010.00");  // cash 10.00 and the linked broker account's securities
    // 1010.00 × 100.5, the securities included.
    EXPECT_EQ(eur.balance_rub, "101505.00");
    EXPECT_EQ(eur.as_of, "2024-03-31");
    EXPECT_TRUE(eur.stale);  // 15 days after its last covered day
    EXPECT_TRUE(eur.has_snapshot);

    EXPECT_EQ(usd.currency, "USD");  // MAX over the statements' currencies
    EXPECT_FALSE(usd.stale);         // 14 days
    EXPECT_FALSE(usd.has_snapshot);
    ASSERT_TRUE(usd.balance);
    EXPECT_EQ(usd.balance_rub, std::nullopt);

    EXPECT_EQ(rub.data_from, "2024-01-01");
    EXPECT_EQ(rub.data_to, "2024-02-29");
    EXPECT_EQ(rub.balance, "100.00");
    // With no balance known on March 31, the card falls back to the last covered day.
    EXPECT_EQ(rub.as_of, "2024-02-29");
    ASSERT_EQ(rub.statements.size(), 2u);
    EXPECT_EQ(rub.statements[0].from, "2024-01-01");
    EXPECT_EQ(rub.statements[0].file, std::nullopt);
    EXPECT_EQ(rub.statements[0].name, std::nullopt);
    EXPECT_EQ(rub.statements[1].name, "…1234_2024.pdf");
    EXPECT_EQ(rub.statements[1].created, "2024-03-01");
    EXPECT_EQ(rub.statements[1].opening, "100.00");
    EXPECT_EQ(rub.statements[1].closing, "100.00");

    Json card = eur;
    std::vector<std::string> keys;
    for (const auto& [key, value] : card.items()) keys.push_back(key);
    // Comparing vectors checks the order of the keys as well as their names.
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "bank", "bank_name", "archived", "kind", "currency",
                                              "data_from", "data_to", "balance", "balance_rub", "as_of", "stale",
                                              "has_snapshot", "statements"}));
}

TEST(BalanceHistory, DaysBalancesAndUnexplainedStretches) {
    TestDb t;
    t.account("a", "Счёт");
    // Nothing explains the rise from 100.00 to 300.00, so the days between the two snapshots must
    // come out unknown.
    t.snapshot("a", "2024-03-01", "100.00");
    t.snapshot("a", "2024-03-10", "300.00");
    struct Case {
        const char* from;
        const char* to;
        std::size_t points;
    };
    // Both ends count: a reversed period has no points and a single day has one. The longest takes
    // February 28 and 29, 2024 being a leap year, and eleven days of March: 13.
    for (auto [from, to, points] : std::initializer_list<Case>{
             {"2024-03-05", "2024-03-04", 0}, {"2024-03-05", "2024-03-05", 1}, {"2024-02-28", "2024-03-11", 13}}) {
        auto got = history(t.db(), "a", day(from), day(to));
        ASSERT_TRUE(got) << got.error();
        EXPECT_EQ(got->size(), points) << from << ".." << to;
    }
    // Ten points, index 0 for March 1 and index 9 for March 10; the eight between them are
    // unknown.
    auto got = history(t.db(), "a", day("2024-03-01"), day("2024-03-10"));
    ASSERT_TRUE(got) << got.error();
    for (const Point& p : *got) {
        bool inside = p.day != "2024-03-01" && p.day != "2024-03-10";
        EXPECT_EQ(p.unknown, inside) << p.day;
    }
    EXPECT_EQ((*got)[0].balance, "100.00");
    EXPECT_EQ((*got)[9].balance, "300.00");

    // A hundred years with 25 leap days make 36,525 days, exactly the longest period allowed.
    auto longest = history(t.db(), "a", day("2000-01-01"), day("2099-12-31"));
    EXPECT_TRUE(longest) << longest.error();
    auto too_long = history(t.db(), "a", day("0001-01-01"), day("9999-12-31"));
    ASSERT_FALSE(too_long);
    EXPECT_EQ(too_long.error(), "период длиннее 100 лет");
}

TEST(BalanceHistory, SecuritiesAloneMakeNoBalance) {
    TestDb t;
    t.account("a", "Счёт");
    t.exec("INSERT INTO invest_account (id, name, kind, folder) VALUES ('b1', 'Брокер', 'брокерский', 'a')");
    t.exec("INSERT INTO invest_history (account, day, cash, securities) VALUES ('b1', '2024-03-01', '0', '7.50')");
    // The broker value exists on both days, yet neither point may show 7.50 as if it were the
    // account's balance.
    auto got = history(t.db(), "a", day("2024-03-01"), day("2024-03-02"));
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ((*got)[0].balance, std::nullopt);
    EXPECT_EQ((*got)[1].balance, std::nullopt);
    // Once a balance is known, the securities of the day before join it: 1.00 + 7.50 = 8.50.
    t.snapshot("a", "2024-03-02", "1.00");
    got = history(t.db(), "a", day("2024-03-02"), day("2024-03-02"));
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ((*got)[0].balance, "8.50");
}

TEST(ArchiveCheck, PassesOnlyAnEmptyOrStatementlessAccount) {
    struct Case {
        const char* name;
        std::optional<std::string> balance;  // entered on the day of the check; none: no balance at all
        bool statements;
        const char* want;  // "" passes
    };
    // The first and last cases both lack a balance but differ in outcome: without statements there
    // is no card to object, with one the user is asked to enter the balance.
    for (const Case& c : std::vector<Case>{
             {"no statements", std::nullopt, false, ""},
             {"zero", "0.00", true, ""},
             {"a kopeck short", "-0.01", true, "Счёт: на счёте -0.01 RUB — в архив можно только пустой счёт"},
             {"no balance", std::nullopt, true,
              "Счёт: остаток неизвестен — введите остаток (0 на день закрытия), затем архивируйте"},
         }) {
        SCOPED_TRACE(c.name);
        TestDb t;
        t.account("a", "Счёт");
        if (c.statements) t.statement("a", "c", "2024-03-01", "2024-03-31");
        // Entered on the day of the check, one day after the statement ends, so the card needs no
        // fallback.
        if (c.balance) t.snapshot("a", "2024-04-01", *c.balance);
        auto got = archive_check(t.db(), testing::load_book(t), "a", day("2024-04-01"));
        // A pass is compared as an empty string, so one expectation serves both outcomes.
        EXPECT_EQ(got ? "" : got.error(), c.want);
    }
}

TEST(Snapshots, NewestFirstWithTheStatementsBalance) {
    TestDb t;
    t.account("a", "Счёт");
    t.statement("a", "c", "2024-03-01", "2024-03-31", "0.00", "50.00");
    // Puts the statements' balance at 50.00 from March 5, between the two snapshots.
    t.op({.folder = "a", .date = "2024-03-05", .amount = "50.00", .contract = "c", .statement = 1});
    t.snapshot("a", "2024-03-01", "0.00", "остаток из выписки");
    t.snapshot("a", "2024-03-15", "70.00", "касса");
    auto got = snapshots::snapshots(t.db(), "a");
    ASSERT_TRUE(got) << got.error();
    ASSERT_EQ(got->size(), 2u);
    Json reply = *got;
    // On March 15 the entered 70.00 exceeds the statements' 50.00 by the mismatch of 20.00; on
    // March 1 both are 0.00 and the mismatch is null. Comparing the dumped text also fixes the
    // order of the keys.
    EXPECT_EQ(reply.dump(),
              R"([{"day":"2024-03-15","amount":"70.00","note":"касса","from_statement":false,"statements":"50.00","mismatch":"20.00"},)"
              R"({"day":"2024-03-01","amount":"0.00","note":"остаток из выписки","from_statement":true,"statements":"0.00","mismatch":null}])");
}

}  // namespace
}  // namespace vornelok::view::accounts
