/*
 * Runs the analytics view over hand-written books and over generated ones of 9000 operations, and
 * feeds hand-built Acc values straight to series() where only the ranking of counterparties
 * matters. The end-to-end cases store their rows first, then load a Book from them and pass it to
 * analytics() along with the same database. Results are compared as the money strings or the JSON
 * that a client receives. The generated books are checked against the period report, or spoilt in
 * one stored value to see which error comes back.
 */
#include "core/view/analytics.hpp"

#include <gtest/gtest.h>

#include <map>

#include "core/ledger/report.hpp"
#include "core/store.hpp"
#include "core/store/registry.hpp"
#include "core/store/schema.hpp"
#include "core/testing/book.hpp"
#include "core/view.hpp"
#include "tools/book_data.hpp"

namespace vornelok::view::analytics {
namespace {

using testing::TestDb;
using testing::day;

// The 500.00 that comes from this untracked party in April shows in none of the month's five sums:
// income stays 1000.00 and unmatched incoming stays 70.00.
constexpr const char* kRegistry = R"({
    "parties": [{"label": "Брат", "untracked": true, "aliases": ["брат"]}]
})";

// Puts all the months in one string, so that a single comparison also covers their order and
// number. The signs are labels: + income, - spending, ~ outside the totals, > and < transfers in
// and out without a pair. Spending itself is a positive string, "100.00" for March.
std::string months_of(const Analytics& a) {
    std::string out;
    for (const MonthView& m : a.months)
        out += fmt::format("{} {}..{}{} +{} -{} ~{} >{} <{};", m.month, m.start, m.end, m.partial ? " partial" : "",
                           m.income_rub, m.spending_rub, m.outside_rub, m.unmatched_in_rub, m.unmatched_out_rub);
    return out;
}

TEST(Analytics, MonthsSidesAndMissingRates) {
    TestDb t;
    t.account("a", "Карта");
    t.account("u", "Доллары");
    auto op = [&](const char* date, const char* amount, const char* text, const char* kind = "",
                  const char* folder = "a", const char* currency = "RUB") {
        t.op({.folder = folder, .date = date, .amount = amount, .kind = kind, .description = text, .currency = currency});
    };
    // The earliest operation of the book. The period asked for starts in January, so its start
    // moves here and March becomes a partial month.
    op("2024-03-15", "-100.00", "PYATEROCHKA 1");
    op("2024-04-10", "-300.00", "PYATEROCHKA 2");
    // A refund lowers the spending of its category and is not income: April has 300.00 - 40.00 =
    // 260.00.
    op("2024-04-12", "40.00", "Возврат PYATEROCHKA", "refund");
    op("2024-05-10", "-50.00", "PYATEROCHKA 3");
    op("2024-04-20", "1000.00", "Зарплата", "salary");
    op("2024-04-21", "500.00", "Перевод от брат", "transfer_in");
    // This operation and the next share one kind, so the sign of the amount decides the side:
    // 200.00 goes out and 70.00 comes in.
    op("2024-04-22", "-200.00", "Перевод в другой банк", "transfer_from_other_bank");
    op("2024-04-23", "70.00", "Перевод из другого банка", "transfer_from_other_bank");
    // No rate for USD is stored. The two purchases add nothing to April's 260.00, and together
    // they name the currency once in missing_rates.
    op("2024-04-24", "-5.00", "STARBUCKS", "", "u", "USD");
    op("2024-04-25", "-6.00", "STARBUCKS", "", "u", "USD");
    auto book = testing::load_book(t, kRegistry);
    auto got = analytics(t.db(), book, day("2024-01-01"), day("2024-05-10"), false);
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(got->start, "2024-03-15");  // the earliest operation
    EXPECT_EQ(months_of(*got),
              "2024-03 2024-03-15..2024-03-31 partial +0.00 -100.00 ~0.00 >0.00 <0.00;"
              "2024-04 2024-04-01..2024-04-30 +1000.00 -260.00 ~0.00 >70.00 <200.00;"
              "2024-05 2024-05-01..2024-05-10 partial +0.00 -50.00 ~0.00 >0.00 <0.00;");
    EXPECT_EQ(got->missing_rates, std::vector<std::string>{"USD"});
    ASSERT_FALSE(got->spending.empty());
    const CategorySeries& first = got->spending.front();
    EXPECT_EQ(first.months, (std::vector<std::string>{"100.00", "260.00", "50.00"}));
    EXPECT_EQ(first.total, "410.00");
    EXPECT_EQ(first.average, "260.00");  // April alone is a full month
    // 15 March to 10 May is 56 days apart, short enough for a point on each day, both ends
    // included.
    EXPECT_EQ(got->capital.size(), 57u);

    // A period inside April holds no full month to average over, and the average is then expected
    // to equal the total.
    auto one = analytics(t.db(), book, day("2024-04-05"), day("2024-04-15"), false);
    ASSERT_TRUE(one) << one.error();
    ASSERT_EQ(one->months.size(), 1u);
    EXPECT_EQ(one->spending.front().average, one->spending.front().total);
}

TEST(Analytics, CounterpartiesBeyondEightAreSummedIntoTheRest) {
    struct Case {
        int parties;
        std::size_t top;
        std::optional<std::string> rest;
    };
    // The sums run down from the number of parties to 1, so the rest is easy to check: of twelve,
    // the last four give 4 + 3 + 2 + 1 = 10. With exactly eight there must be no rest at all, not
    // one with a zero sum.
    for (auto [parties, top, rest] : std::initializer_list<Case>{
             {12, 8, R"js({"name":"остальные (4)","rub":"10.00","count":4})js"},
             {9, 8, R"js({"name":"остальные (1)","rub":"1.00","count":1})js"},
             {8, 8, std::nullopt}}) {
        // The only month is zero while the parties have sums: the ranking reads the parties alone,
        // and a category with a zero total is still returned.
        Acc acc{.name = "Еда", .months = {Decimal::from_minor(0)}};
        for (int i = 0; i < parties; ++i) acc.parties.push_back({fmt::format("p{}", i), Decimal(parties - i), 1});
        auto got = series({acc}, ledger::book::Book{}, {true}, {});
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].top.size(), top);
        EXPECT_EQ(got[0].top[0].name, "p0");
        EXPECT_EQ(got[0].rest ? std::optional(Json(*got[0].rest).dump()) : std::nullopt, rest);
    }
}

TEST(Analytics, TopCounterpartiesByLargestSumTiesInFirstMetOrder) {
    Acc acc{.name = "Еда", .months = {Decimal::from_minor(0)}};
    // The two sevens stay as p4, p7 and the three fives as p1, p2, p5, the order they were added
    // in. The smallest two, p6 with 2 and p3 with 1, make the rest of 3.00.
    const int sums[] = {3, 5, 5, 1, 7, 5, 2, 7, 4, 6};
    for (int i = 0; i < 10; ++i) acc.parties.push_back({fmt::format("p{}", i), Decimal(sums[i]), 1});
    auto got = series({acc}, ledger::book::Book{}, {true}, {});
    ASSERT_EQ(got.size(), 1u);
    std::vector<std::string> names;
    for (const Merchant& m : got[0].top) names.push_back(m.name);
    EXPECT_EQ(names, (std::vector<std::string>{"p4", "p7", "p9", "p1", "p2", "p5", "p8", "p0"}));
    ASSERT_TRUE(got[0].rest);
    EXPECT_EQ(Json(*got[0].rest).dump(), R"js({"name":"остальные (2)","rub":"3.00","count":2})js");
}

// A book long enough to be summed in stretches on several threads: each category's total is
// the period report's, and its counterparties' sums and counts add up to it.
TEST(Analytics, StretchesSumAsThePeriodReport) {
    testing::TempDir dir;
    auto made = tools::book_data::generate(dir.path() / "book.db", "", {.operations = 9000});
    ASSERT_TRUE(made) << made.error();
    auto db = store::schema::open_readonly(dir.path() / "book.db");
    ASSERT_TRUE(db) << db.error();
    auto directory = store::registry::load(*db);
    ASSERT_TRUE(directory) << directory.error();
    auto book = ledger::book::Book::load(*db, *directory);
    ASSERT_TRUE(book) << book.error();
    auto got = analytics(*db, *book, day("2000-01-01"), day("2030-12-31"), false);
    ASSERT_TRUE(got) << got.error();
    // The report starts from the day analytics() moved its start to, so both sides cover the same
    // period.
    auto report = ledger::report::period_report(*db, *book, *store::parse_iso(got->start), day("2030-12-31"), {});
    ASSERT_TRUE(report) << report.error();

    std::map<std::string, Decimal> want_sums;
    std::map<std::string, std::uint64_t> want_counts;
    // The report splits its totals by currency, so one category can turn up several times. Each
    // starts from zero once and then accumulates.
    for (const auto& [currency, totals] : report->totals)
        for (const auto& [category, sum] : totals.spending_rub.entries)
            want_sums.try_emplace(std::string(category), Decimal::from_minor(0)).first->second += sum;
    // Operations without a rouble value are left out, because the view's counterparties count just
    // those that add to a sum.
    for (const ledger::book::Op& op : report->ops)
        if (op.flow == ledger::book::Flow::spending && *book->rub(op, {})) ++want_counts[std::string(op.category)];
    // The loop below walks the view's categories alone, so a category missing from the view would
    // be noticed only here.
    ASSERT_EQ(got->spending.size(), want_sums.size());
    for (const CategorySeries& series : got->spending) {
        SCOPED_TRACE(series.name);
        EXPECT_EQ(series.total, money(want_sums.at(series.name)));
        Decimal parties = Decimal::from_minor(0);
        std::uint64_t count = 0;
        for (const Merchant& m : series.top) {
            parties += *Decimal::parse(m.rub);
            count += m.count;
        }
        if (series.rest) {
            parties += *Decimal::parse(series.rest->rub);
            count += series.rest->count;
        }
        EXPECT_EQ(money(parties), series.total);
        EXPECT_EQ(count, want_counts.at(series.name));
    }
}

TEST(Analytics, TheFlagNamesUnlabelledCounterpartiesByTheProcessedText) {
    TestDb t;
    t.account("a", "Карта");
    // The book is loaded without a registry, so this counterparty has no label and its name has to
    // come from the text, which carries an account number.
    t.op({.folder = "a", .date = "2024-04-02", .amount = "-10.00", .description = "Оплата на счёт 40817810000000001234"});
    auto book = testing::load_book(t);
    auto plain = analytics(t.db(), book, day("2024-04-01"), day("2024-04-30"), false);
    auto anonymised = analytics(t.db(), book, day("2024-04-01"), day("2024-04-30"), true);
    ASSERT_TRUE(plain && anonymised);
    std::string shown = Json(*anonymised).dump();
    EXPECT_EQ(shown.find("40817810000000001234"), std::string::npos) << shown;
    // Without the flag the number must be there. Otherwise the check above would also pass if the
    // counterparty were not shown at all.
    EXPECT_NE(Json(*plain).dump().find("40817810000000001234"), std::string::npos);
}

// A stored value the period report or the capital curve cannot take ends the view with its error,
// on every try: the report fails while the period's counterparties are named on other threads.
TEST(Analytics, AFailingReadAnswersItsErrorEveryTime) {
    testing::TempDir dir;
    auto generated = dir.path() / "book.db";
    auto made = tools::book_data::generate(generated, "", {.operations = 9000});
    ASSERT_TRUE(made) << made.error();
    struct Case {
        const char* spoil;
        const char* want;
    };
    // Each case spoils one stored value. SQLite turns the text '12.50' into a REAL in an INTEGER
    // column, hence the type named in that message, while a blob is stored as it is. Foreign keys
    // are switched off for the blob since it matches no account.
    for (const auto& [spoil, want] : std::initializer_list<Case>{
             {"UPDATE statement SET period_from = 'garbage' WHERE id = 1", "не дата \"garbage\": ожидается ГГГГ-ММ-ДД"},
             {"UPDATE statement SET covered_to = '2024-02-30' WHERE id = 1",
              "не дата \"2024-02-30\": такого дня нет в календаре"},
             {"UPDATE statement SET period_from = '' WHERE id = 1", "не дата \"\": ожидается ГГГГ-ММ-ДД"},
             {"UPDATE statement SET opening = '12.50' WHERE id = 1", "база: столбец 3 (opening): ожидался INTEGER, а не REAL"},
             {"PRAGMA foreign_keys = OFF; UPDATE statement SET account = X'FF' WHERE id = 1",
              "база: столбец 0 (account): ожидался TEXT, а не BLOB"},
             {"UPDATE cbr_rate SET rate = '99999999999999999.99999999999999999999' "
              "WHERE currency = 'USD' AND day = (SELECT MAX(day) FROM cbr_rate WHERE currency = 'USD')",
              "число слишком велико"},
         }) {
        SCOPED_TRACE(spoil);
        auto file = dir.path() / "spoilt.db";
        // Each case starts from a fresh copy, so that the damage of one case does not reach the
        // next, and the book is generated only once.
        std::filesystem::copy_file(generated, file, std::filesystem::copy_options::overwrite_existing);
        {
            // The block closes the writing connection before the file is opened again for reading.
            auto writer = store::schema::connect(file);
            ASSERT_TRUE(writer) << writer.error();
            auto done = writer->exec(spoil);
            ASSERT_TRUE(done) << done.error();
        }
        auto db = store::schema::open_readonly(file);
        ASSERT_TRUE(db) << db.error();
        auto directory = store::registry::load(*db);
        ASSERT_TRUE(directory) << directory.error();
        auto book = ledger::book::Book::load(*db, *directory);
        // Loading the book must succeed in every case: the spoilt value is met only inside
        // analytics().
        ASSERT_TRUE(book) << book.error();
        // Threads may finish in a different order on each run. The repeats check that the same
        // error wins, and that a failed run leaves the connection and the book usable.
        for (int run = 0; run < 4; ++run) {
            auto got = analytics(*db, *book, day("2000-01-01"), day("2030-12-31"), false);
            ASSERT_FALSE(got);
            EXPECT_EQ(got.error(), want);
        }
    }
}

TEST(Analytics, EmptyAndRefusedPeriods) {
    TestDb t;
    t.account("a", "Карта");
    t.op({.folder = "a", .date = "2024-04-02", .amount = "-10.00"});
    auto book = testing::load_book(t);
    // An end before the start is an empty result, not an error, and the dates come back as they
    // were asked for.
    auto after = analytics(t.db(), book, day("2024-05-01"), day("2024-04-01"), false);
    ASSERT_TRUE(after) << after.error();
    EXPECT_EQ(Json(*after).dump(),
              R"({"start":"2024-05-01","end":"2024-04-01","months":[],"spending":[],"income":[],"capital":[],"missing_rates":[]})");
    // The start moves to the only operation, 2 April, which is past the end of the period, so this
    // too becomes an empty period.
    auto clamped_after = analytics(t.db(), book, day("2024-01-01"), day("2024-03-01"), false);
    ASSERT_TRUE(clamped_after) << clamped_after.error();
    EXPECT_TRUE(clamped_after->months.empty());
    // Moving the start to 2024 does not help here: from there to the year 9999 is still over a
    // hundred years, and the period is refused.
    auto long_ago = analytics(t.db(), book, day("0001-01-01"), day("9999-12-31"), false);
    ASSERT_FALSE(long_ago);
    EXPECT_EQ(long_ago.error(), "период длиннее 100 лет");
}

}  // namespace
}  // namespace vornelok::view::analytics
