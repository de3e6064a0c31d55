/*
 * Checks the currency rates of a book, the category names taken from counterparties, and the row
 * reader `query`. The rate and query tests each work on a `TestDb` filled in the test itself,
 * while the category test builds its operations in memory.
 */
#include "core/view/rates.hpp"

#include <gtest/gtest.h>

#include "core/testing/book.hpp"
#include "core/view/query.hpp"

namespace vornelok::view::rates_test {
namespace {

using testing::TestDb;
using testing::day;

// One string for the whole map, such as "EUR=100.5;RUB=1;", so a single comparison covers codes,
// order, values and unwanted extra entries.
std::string show(const ledger::book::Rates& rates) {
    std::string out;
    for (const auto& [code, rate] : rates) out += code + "=" + rate.to_string() + ";";
    return out;
}

TEST(RatesOn, HoldsRoubleAndEveryBookCurrencyWithARateOnOrBeforeTheDay) {
    struct Case {
        const char* name;
        std::vector<const char*> currencies;
        const char* day;
        const char* want;
    };
    for (const Case& c : std::vector<Case>{
             {"empty book", {}, "2024-03-12", "RUB=1;"},
             {"before the first rate", {"USD"}, "2024-03-09", "RUB=1;"},
             {"latest rate before the day", {"EUR"}, "2024-03-12", "EUR=100.5;RUB=1;"},
             {"rate of the day", {"EUR"}, "2024-03-14", "EUR=101.25;RUB=1;"},
             {"code order", {"RUB", "USD", "RUB", "CNY"}, "2024-03-14", "CNY=12.3456;RUB=1;USD=90.1234567;"},
         }) {
        // Names the table row in a failure message, as the cases share one expectation.
        SCOPED_TRACE(c.name);
        TestDb t;
        t.account("a");
        for (const char* currency : c.currencies)
            t.op({.folder = "a", .date = "2024-03-01", .amount = "-1.00", .currency = currency});
        // The same four rates are stored in each case, so a currency absent from `want` shows that
        // a rate alone is not enough. On 2024-03-12 EUR must give the 100.5 of the 10th and not
        // the later 101.25; on 2024-03-09 USD has no rate yet.
        t.rate("EUR", "2024-03-10", "100.5");
        t.rate("EUR", "2024-03-14", "101.25");
        t.rate("USD", "2024-03-10", "90.1234567");
        t.rate("CNY", "2024-03-10", "12.3456");
        EXPECT_EQ(show(rates_on(testing::load_book(t), day(c.day))), c.want);
    }
}

TEST(PartyCategories, NamesTakenFromACounterpartyByAnyOperation) {
    std::vector<ledger::book::Op> ops(3);
    ops[0].category = "Иван";
    ops[0].from_party = true;
    // The same name without the flag: one flagged operation is enough to put it in the set.
    ops[1].category = "Иван";
    ops[2].category = "Продукты";
    EXPECT_EQ(party_categories(ops), (std::set<std::string_view>{"Иван"}));
    EXPECT_TRUE(party_categories({}).empty());
}

TEST(Query, ReadsRowsAndFailsWholeOnAWrongCountOrANull) {
    TestDb t;
    t.account("a", "Счёт А");
    t.account("b", "Счёт Б");
    auto names = query(t.db(), "SELECT name FROM account WHERE folder <> ? ORDER BY folder", {std::string("b")},
                       [](const store::sqlite::Query& q) { return q.text(0); });
    ASSERT_TRUE(names) << names.error();
    EXPECT_EQ(*names, std::vector<std::string>{"Счёт А"});

    // Reads the column as required text, so the NULL selected below has to fail; the later
    // `optional_text` reader accepts it.
    auto text = [](const store::sqlite::Query& q) { return q.text(0); };
    auto missing = query(t.db(), "SELECT name FROM account WHERE folder = ?", {}, text);
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().starts_with("база: ")) << missing.error();

    auto null = query(t.db(), "SELECT NULL FROM account", {}, text);
    ASSERT_FALSE(null);
    EXPECT_TRUE(null.error().starts_with("база: ")) << null.error();

    auto optional = query(t.db(), "SELECT NULL FROM account", {},
                          [](const store::sqlite::Query& q) { return q.optional_text(0); });
    ASSERT_TRUE(optional) << optional.error();
    // Two accounts were added, hence two empty values: a NULL row is kept, not skipped.
    EXPECT_EQ(*optional, (std::vector<std::optional<std::string>>{std::nullopt, std::nullopt}));
}

}  // namespace
}  // namespace vornelok::view::rates_test
