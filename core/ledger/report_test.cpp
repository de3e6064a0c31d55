/*
 * Checks coverage_gaps and period_report against small databases built row by row. The gap cases
 * render the result to one string and compare it whole. The report cases write accounts and
 * operations first, then load a Book from that database and ask for a period. A fresh TestDb per
 * case keeps the rows of one case out of the next.
 */
#include "core/ledger/report.hpp"

#include <algorithm>

#include <gtest/gtest.h>

#include "core/registry.hpp"
#include "core/testing/db.hpp"

namespace vornelok::ledger::report {
namespace {

using testing::TestDb;

// The parse result is dereferenced directly, so the text must be a valid year-month-day date.
Date day(const char* text) { return *date::parse_ymd(text); }

// A failed result becomes text too, so it shows up as a mismatch against the wanted string. No
// gaps at all gives an empty string, which is what the fully covered cases want.
std::string show(const Result<Gaps>& gaps) {
    if (!gaps) return "error: " + gaps.error();
    std::string out;
    for (const auto& [account, spans] : *gaps) {
        out += account + ":";
        for (auto [first, last] : spans) out += " " + date::ymd(first) + ".." + date::ymd(last);
        out += ";";
    }
    return out;
}

TEST(CoverageGaps, ListsUncoveredStretchesPerAccount) {
    struct Statement {
        const char* account;
        const char* from;
        const char* to;
        std::optional<std::string> opening;
    };
    struct Case {
        const char* name;
        std::vector<Statement> statements;
        const char* start;
        const char* end;
        const char* want;
    };
    // An opening balance of 0.00 stands for no earlier history, so a statement starting on 1 March
    // leaves January and February without a gap; an opening of 0.01 makes 2024-01-01..2024-02-29 a
    // gap. Both ends of a span are inclusive: statements ending 31 January and starting 10
    // February leave 1 to 9 February.
    for (const Case& c : std::vector<Case>{
             {"hole and tail", {{"a", "2024-01-01", "2024-01-31", "5.00"}, {"a", "2024-02-10", "2024-02-29", "1.00"}},
              "2024-01-01", "2024-03-31", "a: 2024-02-01..2024-02-09 2024-03-01..2024-03-31;"},
             {"opened with zero", {{"a", "2024-03-01", "2024-03-31", "0.00"}}, "2024-01-01", "2024-03-31", ""},
             {"opened with a kopeck", {{"a", "2024-03-01", "2024-03-31", "0.01"}}, "2024-01-01", "2024-03-31",
              "a: 2024-01-01..2024-02-29;"},
             {"overlap", {{"a", "2024-01-01", "2024-02-15", "0.00"}, {"a", "2024-02-01", "2024-03-31", "3.00"}},
              "2024-01-01", "2024-03-31", ""},
             {"ended before start", {{"a", "2023-01-01", "2023-12-31", "0.00"}, {"a", "2024-01-01", "2024-03-31", "1.00"}},
              "2024-01-01", "2024-03-31", ""},
             {"leap february", {{"a", "2024-01-01", "2024-02-28", std::nullopt}}, "2024-01-01", "2024-03-01",
              "a: 2024-02-29..2024-03-01;"},
             {"two accounts", {{"a", "2024-01-01", "2024-03-31", "1.00"}, {"b", "2024-01-05", "2024-03-31", "1.00"}},
              "2024-01-01", "2024-03-31", "b: 2024-01-01..2024-01-04;"},
         }) {
        SCOPED_TRACE(c.name);
        TestDb t;
        t.account("a");
        t.account("b");
        // This account never gets a statement, and no wanted string names it: an account without
        // statements is left out instead of being listed as one long gap.
        t.account("none");
        for (const Statement& s : c.statements) t.statement(s.account, s.account, s.from, s.to, s.opening);
        EXPECT_EQ(show(coverage_gaps(t.db(), day(c.start), day(c.end))), c.want);
    }
}

}  // namespace
}  // namespace vornelok::ledger::report

namespace vornelok::ledger::report {
namespace {

// Entries are joined in their stored order, so a comparison also pins that order. An empty tally
// gives an empty string.
std::string tally(const Tally& t) {
    std::string out;
    for (const auto& [name, sum] : t.entries) out += std::string(name) + "=" + sum.to_string() + ";";
    return out;
}

Result<Report> march(const TestDb& t) {
    auto registry = registry::Registry::from_json(nlohmann::json::object());
    // EXPECT is used here because the fatal ASSERT macros return without a value and so cannot
    // stand in a function that returns a Result.
    EXPECT_TRUE(registry);
    auto book = book::Book::load(t.db(), *registry);
    EXPECT_TRUE(book) << (book ? "" : book.error());
    return period_report(t.db(), *book, day("2024-03-01"), day("2024-03-31"), {});
}

TEST(PeriodReport, TotalsTransfersRefundsSweepsAndUnpricedCurrencies) {
    TestDb t;
    t.account("sber/a");
    t.account("tbank/b");
    t.account("sber/usd");
    // Performed on 29 February and booked on 1 March: it stays out of March, because the period
    // goes by the operation's date, not its booking date.
    t.op({.folder = "sber/a", .date = "2024-02-29", .amount = "-1.00", .book_date = "2024-03-01"});
    t.op({.folder = "sber/a", .date = "2024-03-05", .amount = "-1000.00", .description = "PYATEROCHKA 123"});
    t.op({.folder = "sber/a", .date = "2024-03-10", .amount = "200.00", .description = "ВОЗВРАТ PYATEROCHKA 123"});
    // A sweep counts among the period's operations but enters neither spending nor net.
    t.op({.folder = "sber/a", .date = "2024-03-12", .amount = "-100.00", .kind = "sweep_to_deposit"});
    t.op({.folder = "sber/usd", .date = "2024-03-15", .amount = "-10.00", .description = "PYATEROCHKA", .currency = "USD"});
    // Out on the last day, in two days later: paired, but its other leg lies outside the period.
    t.op({.folder = "sber/a", .date = "2024-03-31", .amount = "-5000.00", .kind = "transfer_out"});
    t.op({.folder = "tbank/b", .date = "2024-04-02", .amount = "5000.00", .kind = "transfer_in"});
    // Performed in March but booked three weeks later, next to its other leg.
    t.op({.folder = "sber/a", .date = "2024-03-20", .amount = "-3000.00", .book_date = "2024-04-10", .kind = "transfer_out"});
    t.op({.folder = "tbank/b", .date = "2024-04-09", .amount = "3000.00", .kind = "transfer_in"});

    auto report = march(t);
    ASSERT_TRUE(report) << report.error();
    ASSERT_EQ(report->totals.size(), 2u);
    const auto& [rub_code, rub] = report->totals[0];
    const auto& [usd_code, usd] = report->totals[1];
    EXPECT_EQ(rub_code, "RUB");
    // 1000.00 spent less the 200.00 refund in the same category.
    EXPECT_EQ(tally(rub.spending), "Супермаркеты=800.00;");
    EXPECT_EQ(tally(rub.spending_rub), "Супермаркеты=800.00;");
    // -5000.00 and -3000.00, the two March legs whose other legs are dated April.
    EXPECT_EQ(rub.unpaired.to_string(), "-8000.00");
    // -1000.00 + 200.00 - 5000.00 - 3000.00; the sweep's 100.00 is left out.
    EXPECT_EQ(rub.net.to_string(), "-8800.00");
    EXPECT_EQ(usd_code, "USD");
    EXPECT_EQ(tally(usd.spending), "Супермаркеты=10.00;");
    // The dollars have no rouble value here, so this tally stays empty and the currency is listed
    // in missing.
    EXPECT_EQ(tally(usd.spending_rub), "");
    EXPECT_EQ(report->missing, std::vector<std::string>{"USD"});
    EXPECT_EQ(report->rates.size(), 1u);
    // Nine operations are stored; the February one and the two April legs fall outside.
    EXPECT_EQ(report->ops.size(), 6u);
    ASSERT_EQ(report->unmatched.size(), 2u);
    for (const book::Op& op : report->unmatched) {
        EXPECT_EQ(op.flow, book::Flow::transfer);
        // The pair is known even so; these two are listed because the other leg is outside the
        // period.
        EXPECT_TRUE(op.pair);
    }
    EXPECT_EQ((report->net.at({"sber/a", "RUB"}).to_string()), "-8800.00");
    EXPECT_TRUE(report->gaps.contains("sber/a"));
}

// A rule's fate is the whole book's: its limit texts are counted over every distinct text of the
// book, in both directions and whether or not a newer rule matched them first, whatever period
// is asked. With 1, 8, 9 and 16 limit texts, half of them in 2024 and every other one incoming,
// and one also matched by a newer plain rule, a plain operation of 2024 falls in the same
// category for the year as for all time: the rule's own while it is kept, "Прочее" once it is set
// aside past the handful.
TEST(PeriodReport, ARulesVerdictIsTheWholeBooksWhateverThePeriod) {
    struct Row {
        std::size_t limit_texts;
        const char* category;
    };
    // Eight is the most the rule survives, and nine sets it aside. With nine texts just five lie
    // in 2024 and just five are outgoing, and leaving out the one taken by the newer rule gives
    // eight, so each of these narrower counts would keep the rule and fail the case.
    for (auto [limit_texts, category] :
         {Row{1, "Развлечения"}, Row{8, "Развлечения"}, Row{9, "Прочее"}, Row{16, "Прочее"}}) {
        SCOPED_TRACE(limit_texts);
        TestDb t;
        t.account("a");
        std::int64_t statement = t.statement("a", "a", "2023-01-01", "2024-12-31");
        // The nested repetition can split a run of а in exponentially many ways, so a text with a
        // long run and no б right after it drives a backtracking matcher into its limit, while
        // ЮЮЮааб matches at once.
        t.exec(R"sql(INSERT INTO category_rule (category, pattern)
                     SELECT id, 're:ЮЮЮ(а+а+)+б' FROM category WHERE name = 'Развлечения')sql");
        // Added second, this is the newer rule; of the texts below it matches just the one with k
        // = 0.
        t.exec(R"sql(INSERT INTO category_rule (category, pattern)
                     SELECT id, 're:в0 б' FROM category WHERE name = 'Кафе и рестораны')sql");
        std::string run;
        for (int i = 0; i < 30; ++i) run += "а";
        // k alternates between 2024 and 2023 and goes through two outgoing and two incoming
        // amounts in turn; the number in the text keeps the texts distinct.
        for (std::size_t k = 0; k < limit_texts; ++k)
            t.op({.folder = "a", .date = k % 2 == 0 ? "2024-05-01" : "2023-05-01",
                  .amount = k % 4 < 2 ? "-10.00" : "10.00", .description = "ЮЮЮ" + run + "в" + std::to_string(k) + " б",
                  .statement = statement});
        std::int64_t plain = t.op({.folder = "a", .date = "2024-06-01", .amount = "-10.00", .description = "ЮЮЮааб",
                                   .statement = statement});
        auto registry = registry::Registry::from_json(nlohmann::json::object());
        auto book = book::Book::load(t.db(), *registry);
        ASSERT_TRUE(book) << book.error();
        // Both periods are asked of the same loaded book. The longer span takes in all the limit
        // texts, the year 2024 just those with even k.
        for (auto [start, end] : {std::pair{"2024-01-01", "2024-12-31"}, std::pair{"2015-01-01", "2025-12-31"}}) {
            SCOPED_TRACE(start);
            auto report = period_report(t.db(), *book, day(start), day(end), {});
            ASSERT_TRUE(report) << report.error();
            auto op = std::ranges::find(report->ops, plain, &book::Op::id);
            // Stops before the iterator is dereferenced if the operation is not in the report.
            ASSERT_NE(op, report->ops.end());
            EXPECT_EQ(op->category.view(), category);
        }
    }
}

TEST(PeriodReport, StartAfterEndIsEmpty) {
    TestDb t;
    t.account("a");
    // 5 March lies between the two bounds, so the report would not be empty if they were swapped
    // into order.
    t.op({.folder = "a", .date = "2024-03-05", .amount = "-1.00"});
    auto registry = registry::Registry::from_json(nlohmann::json::object());
    auto book = book::Book::load(t.db(), *registry);
    ASSERT_TRUE(book);
    auto report = period_report(t.db(), *book, day("2024-03-10"), day("2024-03-01"), {});
    // A reversed period is a successful, empty report, not an error.
    ASSERT_TRUE(report) << report.error();
    EXPECT_TRUE(report->ops.empty());
    EXPECT_TRUE(report->totals.empty());
    EXPECT_TRUE(report->gaps.empty());
    EXPECT_TRUE(report->missing.empty());
}

}  // namespace
}  // namespace vornelok::ledger::report
