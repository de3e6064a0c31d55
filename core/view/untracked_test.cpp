/*
 * Runs one month of transfers through a loaded book and its period report, then compares the
 * totals per untracked label as exact JSON. The same operations are then checked against a book
 * with no untracked labels.
 */
#include "core/view/untracked.hpp"

#include <gtest/gtest.h>

#include "core/ledger/report.hpp"
#include "core/testing/book.hpp"

namespace vornelok::view::untracked {
namespace {

using testing::TestDb;
using testing::day;

// Боря has no bank, which must come out as an empty text.
constexpr const char* kRegistry = R"({
    "parties": [
        {"label": "Аня", "untracked": true, "bank": "alfa", "aliases": ["аня"]},
        {"label": "Боря", "untracked": true, "aliases": ["боря"]}
    ]
})";

TEST(Untracked, CountsUnpairedTransfersToUntrackedLabelsByTurnover) {
    TestDb t;
    t.account("a", "Карта");
    t.account("u", "Доллары");
    t.op({.folder = "a", .date = "2024-03-01", .amount = "100.00", .kind = "transfer_in", .description = "Перевод от Аня"});
    t.op({.folder = "a", .date = "2024-03-02", .amount = "-50.00", .kind = "transfer_out", .description = "Перевод Аня"});
    t.op({.folder = "a", .date = "2024-03-03", .amount = "-200.00", .kind = "transfer_out", .description = "Перевод Боря"});
    t.op({.folder = "u", .date = "2024-03-04", .amount = "-3.00", .kind = "transfer_out", .description = "Перевод Аня",
          .currency = "USD"});
    // Names no untracked party, so it stays out: five operations, a count of four.
    t.op({.folder = "a", .date = "2024-03-05", .amount = "-70.00", .kind = "transfer_from_other_bank",
          .description = "Перевод в другой банк"});
    // The rate begins a day after the dollar transfer, which therefore has no rouble value: it is
    // among Аня's three operations but not in her sums.
    t.rate("USD", "2024-03-05", "90");
    auto book = testing::load_book(t, kRegistry);
    auto report = ledger::report::period_report(t.db(), book, day("2024-03-01"), day("2024-03-31"), {});
    ASSERT_TRUE(report) << report.error();

    // Starts with a currency to show that new ones are added and old ones kept.
    std::set<std::string> missing{"EUR"};
    Json got = *untracked(book, report->ops, missing);
    // Боря's 200.00 outweighs Аня's 100.00 in plus 50.00 out.
    EXPECT_EQ(got.dump(),
              R"({"count":4,"in_rub":"100.00","out_rub":"250.00","accounts":[)"
              R"({"label":"Боря","bank":"","count":1,"in_rub":"0.00","out_rub":"200.00"},)"
              R"({"label":"Аня","bank":"alfa","count":3,"in_rub":"100.00","out_rub":"50.00"}]})");
    EXPECT_EQ(missing, (std::set<std::string>{"EUR", "USD"}));

    // Loaded without the registry, so the early return gives the default zeros.
    auto plain = testing::load_book(t);
    std::set<std::string> none;
    EXPECT_EQ(Json(*untracked(plain, report->ops, none)).dump(),
              R"({"count":0,"in_rub":"0.00","out_rub":"0.00","accounts":[]})");
}

}  // namespace
}  // namespace vornelok::view::untracked
