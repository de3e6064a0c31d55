/*
 * Runs the dashboard against small test databases and compares the result with exact text. Most
 * cases fill a TestDb, load a book from it and call overview with a fixed today and period, so
 * nothing depends on the clock. The book is loaded after the rows are in place, as it is read from
 * the database at that point. The last case needs no database: it builds a report and a book by
 * hand and calls categories directly.
 */
#include "core/view/overview.hpp"

#include <gtest/gtest.h>

#include "core/testing/book.hpp"

namespace vornelok::view::overview {
namespace {

using testing::TestDb;
using testing::day;

// Pins the reply with no data at all: sums are "0.00", lists are empty, optional values are null,
// and the capital counts as complete because no card lacks a balance.
TEST(Overview, EmptyDatabase) {
    TestDb t;
    auto got = overview(t.db(), testing::load_book(t), day("2024-05-10"), day("2024-05-01"), day("2024-05-31"));
    ASSERT_TRUE(got) << got.error();
    // Comparing the dumped text checks the order of the keys as well as their values.
    EXPECT_EQ(Json(*got).dump(),
              R"({"today":"2024-05-10","rates":{},"rates_day":null,"capital_rub":"0.00","capital_complete":true,)"
              R"("by_currency":[],"accounts":[],"period":{"start":"2024-05-01","end":"2024-05-31","income_rub":"0.00",)"
              R"("spending_rub":"0.00","income":[],"spending":[],"outside_rub":"0.00","outside":[],"unmatched":0,)"
              R"("untracked":{"count":0,"in_rub":"0.00","out_rub":"0.00","accounts":[]}},"unmatched_total":null,"warnings":[]})");
}

// One account per warning kind, each with its statements of April 2024; today is 20 April. The
// account with a gap has an old statement without balances, so it also has no balance.
struct Dashboard {
    TestDb t;
    Dashboard() {
        t.account("usd", "Доллары", "sber", "валютный");
        t.statement("usd", "usd", "2024-04-01", "2024-04-19", "0.00", "10.00", "USD");
        // Statement 1 is the first one inserted, so the usd statement has to stay ahead of the
        // others. The operation of 10.00 also explains its move from 0.00 to 10.00.
        t.op({.folder = "usd", .date = "2024-04-03", .amount = "10.00", .description = "Зачисление", .statement = 1});
        t.account("nobal", "Без остатка");
        // No balances are passed, which is what brings the no_balance warning.
        t.statement("nobal", "nobal", "2024-04-01", "2024-04-19");
        t.account("arch", "Закрытый");
        t.statement("arch", "arch", "2024-04-01", "2024-04-19");
        // Set up like nobal but archived, so its missing balance must bring no warning.
        t.exec("UPDATE account SET archived = 1 WHERE folder = 'arch'");
        t.account("snap", "Касса");
        t.statement("snap", "snap", "2024-04-01", "2024-04-19", "300.00", "300.00");
        // Two entered balances with no statements between them: 300.00 less 100.00 leaves 200.00
        // unaccounted for. The second equals the opening 300.00 of the April statement, so no
        // further mismatch arises.
        t.snapshot("snap", "2024-03-01", "100.00");
        t.snapshot("snap", "2024-03-10", "300.00");
        t.account("old", "Старый");
        // The data ends on 1 April, 19 days before today. The other statements run to 19 April, so
        // this account alone is stale.
        t.statement("old", "old", "2024-03-01", "2024-04-01", "5.00", "5.00");
        t.account("gap", "Дыра");
        // The two statements leave 6 to 10 April uncovered, the stretch the gap warning names. The
        // id is kept for the operation below.
        std::int64_t first = t.statement("gap", "gap", "2024-04-01", "2024-04-05", "100.00", "0.00");
        t.statement("gap", "gap", "2024-04-11", "2024-04-19", "0.00", "0.00");
        t.op({.folder = "gap", .date = "2024-04-02", .amount = "-100.00", .kind = "transfer_from_other_bank",
              .description = "Перевод в другой банк", .statement = first});
        // Lies before the period, so it raises the count over all time to 2 and moves its first
        // day to 10 February, while the period's own count stays 1.
        t.op({.folder = "gap", .date = "2024-02-10", .amount = "-7.00", .kind = "transfer_from_other_bank",
              .description = "Перевод в другой банк", .contract = "gap-old"});
        // The same label as the account snap, which makes the name ambiguous between an account
        // and a party.
        t.exec("INSERT INTO party (label) VALUES ('Касса')");
        // Inserts one proposal per selected category, two in all, matching the 2 in the expected
        // text.
        t.exec("INSERT INTO proposal (created, category, pattern) SELECT '2024-04-01', id, 'аптека' FROM category LIMIT 2");
        // A rate for a currency no account holds. USD is left without one, so no_rate must name
        // USD alone.
        t.rate("EUR", "2024-04-10", "99.123456");
    }
};

TEST(Overview, EveryWarningKindInTheFixedOrder) {
    Dashboard d;
    auto got = overview(d.t.db(), testing::load_book(d.t), day("2024-04-20"), day("2024-04-01"), day("2024-04-30"));
    ASSERT_TRUE(got) << got.error();
    std::vector<std::string> warnings;
    for (const Warning& w : got->warnings) warnings.push_back(Json(w).dump());
    // The sequence follows the calls inside overview, and within one kind the order of the cards,
    // so moving a call there breaks this comparison.
    EXPECT_EQ(warnings, (std::vector<std::string>{
        R"({"kind":"no_balance","text":"Дыра: в выписках нет остатков — введите текущий остаток","account":"gap","from":null,"to":null})",
        R"({"kind":"no_balance","text":"Без остатка: в выписках нет остатков — введите текущий остаток","account":"nobal","from":null,"to":null})",
        R"({"kind":"snapshot","text":"Касса: с 02.03 по 10.03.2024 нет выписок — не учтено 200.00 RUB","account":"snap","from":null,"to":null})",
        R"({"kind":"stale","text":"Старый: выписки по 01.04.2024","account":"old","from":null,"to":null})",
        R"({"kind":"no_rate","text":"Нет курса ЦБ: USD — курсы загружаются с www.cbr.ru при запуске окна, нужна сеть","account":null,"from":null,"to":null})",
        R"({"kind":"gap","text":"Дыра: нет выписок за 06.04–10.04.2024","account":"gap","from":"2024-04-06","to":"2024-04-10"})",
        R"({"kind":"label_conflict","text":"«Касса» — название и счёта, и стороны: платежи этой стороне считаются своими переводами без пары. Переименуйте одно из них в справочнике","account":null,"from":null,"to":null})",
        R"({"kind":"proposals","text":"Агент предложил категории: 2 — примените или отклоните в справочнике","account":null,"from":null,"to":null})",
        R"({"kind":"unmatched","text":"Свои переводы без второй стороны: 1 за период, 2 с 10.02.2024 — не хватает выписок другого счёта","account":null,"from":null,"to":null})",
    }));
    EXPECT_EQ(nullable(got->unmatched_total).dump(), R"({"count":2,"since":"2024-02-10"})");
    EXPECT_EQ(got->period.unmatched, 1u);
    // False for two reasons: the USD balance has no rate, and two open accounts have no balance.
    EXPECT_FALSE(got->capital_complete);
    std::vector<std::string> currencies;
    for (const CurrencyTotal& c : got->by_currency) currencies.push_back(Json(c).dump());
    // The 305.00 is 300.00 from snap and 5.00 from old. The 10.00 USD is listed but adds nothing
    // to the rouble capital.
    EXPECT_EQ(currencies, (std::vector<std::string>{R"({"currency":"RUB","amount":"305.00","rub":"305.00"})",
                                                    R"({"currency":"USD","amount":"10.00","rub":null})"}));
    EXPECT_EQ(got->capital_rub, "305.00");
}

// A stored rule and a stored alias that run away on more than a handful of the book's texts are
// set aside: neither names any operation, not even one it would match at once, and the warnings
// name each once.
TEST(Overview, RunawayRuleAndAliasAreSetAsideAndNamed) {
    TestDb t;
    t.account("a", "Карта");
    t.statement("a", "a", "2024-04-01", "2024-04-30");
    // Ends in a digit, so the rule would match it if it were applied; the next text ends in "!"
    // and would match the alias. They show that a pattern set aside is off for easy texts too.
    t.op({.folder = "a", .date = "2024-04-01", .amount = "-20.00", .description = "Оплата 5", .statement = 1});
    t.op({.folder = "a", .date = "2024-04-01", .amount = "-30.00", .description = "оплата!", .statement = 1});
    // Each text holds a long run of letters that the nested repeats can split in very many ways,
    // and its closing "!" denies the rule the final digit it wants. Thirty of them go past the
    // handful that is tolerated.
    for (int i = 0; i < 30; ++i)
        t.op({.folder = "a", .date = "2024-04-02", .amount = "-10.00",
              .description = fmt::format("Покупкапродуктовнадомупоадресуулица {} !", i), .statement = 1});
    t.category_rule("cash", R"(re:^(\w+\s?)+\d$)");
    std::string runaway_alias = R"(re:([а-я]+)*!)";
    // The alias arrives through the registry JSON and the rule through the database, so both
    // sources are covered.
    auto book = testing::load_book(t, nlohmann::json({{"parties", {{{"label", "Магазин"}, {"aliases", {runaway_alias}}}}}}).dump());
    const std::vector<std::string> both{runaway_alias, R"(re:^(\w+\s?)+\d$)"};
    // The alias comes before the rule, and the warnings checked below keep that order.
    EXPECT_EQ(book.set_aside(), both);
    for (const auto& op : book.ops) EXPECT_EQ(op.party(), "") << op.stored_description();
    // masked on several threads, the texts met before the alias was set aside are masked again
    auto registry = registry::Registry::from_json({{"parties", {{{"label", "Магазин"}, {"aliases", {runaway_alias}}}}}});
    ASSERT_TRUE(registry) << registry.error();
    // Loads the same data with four threads, which must reach the same verdict as the first load.
    auto threaded = ledger::book::Book::load(t.db(), *registry, 4);
    ASSERT_TRUE(threaded) << threaded.error();
    EXPECT_EQ(threaded->set_aside(), both);
    for (const auto& op : threaded->ops) EXPECT_EQ(op.party(), "") << op.stored_description();

    auto got = overview(t.db(), book, day("2024-04-20"), day("2024-04-01"), day("2024-04-30"));
    ASSERT_TRUE(got) << got.error();
    std::vector<std::string> named;
    for (const Warning& w : got->warnings)
        if (w.kind == kSetAside) named.push_back(w.text);
    EXPECT_EQ(named, (std::vector<std::string>{"шаблон «re:([а-я]+)*!» слишком сложный и не применяется",
                                               R"(шаблон «re:^(\w+\s?)+\d$» слишком сложный и не применяется)"}));
    // The cash rule would have put "Оплата 5" into this category.
    for (const Category& c : got->period.spending) EXPECT_NE(c.name, "Наличные");

    // the verdict stands for the rest of the load: another classification agrees
    std::vector<ledger::book::Op> ops = book.ops;
    // Classifies a copy, so the operations inside the book stay as they were loaded.
    book.classify_with(ops, book.categories);
    for (const auto& op : ops) EXPECT_NE(op.category, "Наличные") << op.stored_description();
}

TEST(Overview, RatesShowFourPlacesAndTheirEarliestDay) {
    TestDb t;
    t.account("e", "Евро");
    t.account("u", "Доллары");
    t.op({.folder = "e", .date = "2024-04-01", .amount = "1.00", .currency = "EUR"});
    t.op({.folder = "u", .date = "2024-04-01", .amount = "1.00", .currency = "USD"});
    // The two rates have different days, and the older must be the one reported. EUR has six
    // decimals to show the rounding, USD one to show that nothing is padded.
    t.rate("USD", "2024-04-10", "90.5");
    t.rate("EUR", "2024-04-12", "99.123456");
    auto got = overview(t.db(), testing::load_book(t), day("2024-04-13"), day("2024-04-01"), day("2024-04-30"));
    ASSERT_TRUE(got) << got.error();
    Json reply = *got;
    EXPECT_EQ(reply["rates"].dump(), R"({"EUR":"99.1235","USD":"90.5"})");
    EXPECT_EQ(reply["rates_day"], "2024-04-10");
}

TEST(OverviewCategories, MergesCurrenciesAndSortsByAbsoluteAmount) {
    ledger::report::Report report;
    report.totals.resize(2);
    report.totals[0].first = "RUB";
    report.totals[0].second.spending_rub.add("Продукты", *Decimal::parse("100.00"));
    // A negative amount with the largest absolute value, so it has to come first. A sort by signed
    // value would put it last.
    report.totals[0].second.spending_rub.add("Возврат", *Decimal::parse("-300.00"));
    report.totals[0].second.spending_rub.add("Иван", *Decimal::parse("200.00"));
    report.totals[1].first = "USD";
    // Merges with the 100.00 under RUB into 120.00, which ranks below the 200.00 row.
    report.totals[1].second.spending_rub.add("Продукты", *Decimal::parse("20.00"));
    ledger::book::Op by_party;
    // This operation ties the name to a party, which sets by_party on its row. The name is no
    // category of the book, so its code is null.
    by_party.category = "Иван";
    by_party.from_party = true;
    report.ops.push_back(by_party);
    ledger::book::Book book;
    book.categories = category::Categories::seeded();
    book.categories.list.push_back({.id = 99, .code = "groceries", .name = "Продукты", .kind = category::Kind::spending});
    std::vector<std::string> rows;
    for (const Category& c : categories(report, book, List::spending)) rows.push_back(Json(c).dump());
    EXPECT_EQ(rows, (std::vector<std::string>{R"({"name":"Возврат","code":"refund","by_party":false,"rub":"-300.00"})",
                                              R"({"name":"Иван","code":null,"by_party":true,"rub":"200.00"})",
                                              R"({"name":"Продукты","code":"groceries","by_party":false,"rub":"120.00"})"}));
    // Only the spending tallies were filled, so another list must come back empty and not borrow
    // their rows.
    EXPECT_TRUE(categories(report, book, List::income).empty());
}

}  // namespace
}  // namespace vornelok::view::overview
