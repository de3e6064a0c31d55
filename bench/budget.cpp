// The budget views on the generated 100,000-operation ledger: one party made a payout source with
// payout days 5 and 20, an income account, two expense accounts, a savings account and an item.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "bench/loaded_book.hpp"
#include "core/ledger/book.hpp"
#include "core/store/registry.hpp"
#include "core/store/schema.hpp"
#include "core/view/distribution.hpp"
#include "core/view/pay_periods.hpp"
#include "tools/book_data.hpp"

namespace {

using namespace vornelok;
namespace fs = std::filesystem;

// An UPDATE that matches no row still succeeds, so the generated book must contain "Партнёр 7" for
// the payout source to exist. The parameters start in 2020, well before kToday.
constexpr auto kParams = R"sql(
    UPDATE party SET distribute = 1, pay_days = '5,20' WHERE label = 'Партнёр 7';
    INSERT INTO budget_account VALUES ('sber/card', '2020-01-01', 'income', NULL, 1000000, 'all');
    INSERT INTO budget_account VALUES ('t-bank/card', '2020-01-01', 'expense', 'limit', 3000000, 'all');
    INSERT INTO budget_account VALUES ('alfa/card', '2020-01-01', 'expense', 'fixed', 1500000, '20');
    INSERT INTO budget_account VALUES ('sber/deposit', '2020-01-01', 'savings', NULL, NULL, 'all');
    INSERT INTO budget_item VALUES ('Кредит', '2020-01-01', 2500000, '5', 'yandex/card');)sql";

// The static pointer is set on the first call, so both benchmarks work on the same prepared book.
// The callback reports whether the whole script ran.
const bench::LoadedBook& data() {
    static const bench::LoadedBook* d =
        bench::prepared_book("budget", [](const store::sqlite::Connection& db) { return bool(db.exec(kParams)); });
    return *d;
}

// A fixed day instead of the clock keeps results comparable between runs. The 10th falls between
// the payout days 5 and 20.
const Date kToday = std::chrono::year{2024} / 12 / 10;

void BM_PayPeriods(benchmark::State& state) {
    // Called ahead of the loop so that preparing the book is not timed.
    data();
    std::size_t periods = 0;
    for (auto _ : state) {
        auto got = view::pay_periods::pay_periods(data().db, data().book, kToday);
        if (!got) state.SkipWithError(got.error().c_str());
        else periods = got->size();
    }
    // The size of the last successful result. Zero means the view found no periods or failed.
    state.counters["periods"] = static_cast<double>(periods);
}
BENCHMARK(BM_PayPeriods)->Unit(benchmark::kMillisecond);

void BM_Distribution(benchmark::State& state) {
    // Needed here as well, since a filter may run this benchmark alone.
    data();
    std::size_t payouts = 0;
    for (auto _ : state) {
        auto got = view::distribution::distribution(data().db, data().book, kToday);
        if (!got) state.SkipWithError(got.error().c_str());
        else payouts = got->payouts.size();
    }
    state.counters["payouts"] = static_cast<double>(payouts);
}
BENCHMARK(BM_Distribution)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
