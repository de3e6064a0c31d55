// The screens of the application over the generated 100,000-operation ledger with its book
// loaded: the overview of a month, the completeness view, a year of one account's balance
// history, the operations feed and its search, and the analytics. Every screen's bar is 500 ms;
// the feed's search 50 ms over a ready report, 250 ms as a whole command, plain and anonymised.
#include <benchmark/benchmark.h>

#include "app/anon.hpp"
#include "bench/loaded_book.hpp"
#include "core/view/accounts.hpp"
#include "core/view/completeness.hpp"
#include "core/view/overview.hpp"
#include "core/view/analytics.hpp"
#include "core/view/operations.hpp"

namespace {

using namespace vornelok;

Date day(const char* text) { return *date::parse_ymd(text); }

const Date kToday = day("2025-01-15");

void BM_OverviewMonth(benchmark::State& state) {
    const auto& loaded = bench::loaded_book();
    for (auto _ : state) {
        auto got = view::overview::overview(loaded.db, loaded.book, kToday, day("2023-03-01"), day("2023-03-31"));
        if (!got) state.SkipWithError(got.error().c_str());
        benchmark::DoNotOptimize(got);
    }
}
BENCHMARK(BM_OverviewMonth)->Unit(benchmark::kMillisecond);

void BM_Completeness(benchmark::State& state) {
    const auto& loaded = bench::loaded_book();
    for (auto _ : state) {
        auto got = view::completeness::completeness(loaded.db, loaded.book, kToday, false);
        if (!got) state.SkipWithError(got.error().c_str());
        benchmark::DoNotOptimize(got);
    }
}
BENCHMARK(BM_Completeness)->Unit(benchmark::kMillisecond);

void BM_HistoryYear(benchmark::State& state) {
    const auto& loaded = bench::loaded_book();
    for (auto _ : state) {
        auto got = view::accounts::history(loaded.db, "sber/card", day("2023-01-01"), day("2023-12-31"));
        if (!got) state.SkipWithError(got.error().c_str());
        benchmark::DoNotOptimize(got);
    }
}
BENCHMARK(BM_HistoryYear)->Unit(benchmark::kMillisecond);

void BM_FeedMonth(benchmark::State& state, const char* needle) {
    const auto& loaded = bench::loaded_book();
    view::operations::OpsQuery query{.start = "2023-03-01", .end = "2023-03-31"};
    if (*needle) query.text = needle;
    for (auto _ : state) {
        auto got = view::operations::operations(loaded.db, loaded.book, query);
        if (!got) state.SkipWithError(got.error().c_str());
        benchmark::DoNotOptimize(got);
    }
}
BENCHMARK_CAPTURE(BM_FeedMonth, plain, "")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FeedMonth, needle, "пятерочка")->Unit(benchmark::kMillisecond);

const ledger::report::Report& all_time() {
    static const ledger::report::Report report = *ledger::report::period_report(
        bench::loaded_book().db, bench::loaded_book().book, day("2019-01-01"), day("2025-12-31"), {});
    return report;
}

// The page alone over a ready all-time report: needle, filters, search test, totals, rows, sort,
// cut; anonymised, the page's rows are then rewritten as the command does with VORNELOK_ANON=1.
void search_all_time(benchmark::State& state, const char* needle, bool anonymised) {
    const auto& loaded = bench::loaded_book();
    const auto& report = all_time();
    view::operations::OpsQuery query{.start = "2019-01-01", .end = "2025-12-31", .text = needle};
    for (auto _ : state) {
        auto got = view::operations::page(loaded.book, report, query);
        if (anonymised) got = anon::operations(std::move(got), loaded.book);
        state.counters["total"] = static_cast<double>(got.total);
        benchmark::DoNotOptimize(got);
    }
}

void BM_SearchAllTime(benchmark::State& state, const char* needle) { search_all_time(state, needle, false); }
BENCHMARK_CAPTURE(BM_SearchAllTime, pyaterochka, "пятерочка")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SearchAllTime, magnit_latin_layout, "vfuybn")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SearchAllTime, amount, "1 500,50")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SearchAllTime, no_match, "zzzz")->Unit(benchmark::kMillisecond);

void BM_SearchAllTimeAnonymised(benchmark::State& state, const char* needle) { search_all_time(state, needle, true); }
BENCHMARK_CAPTURE(BM_SearchAllTimeAnonymised, pyaterochka, "пятерочка")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SearchAllTimeAnonymised, magnit_latin_layout, "vfuybn")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SearchAllTimeAnonymised, amount, "1 500,50")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SearchAllTimeAnonymised, no_match, "zzzz")->Unit(benchmark::kMillisecond);

// The whole command body over the loaded book: the all-time report and the page.
void BM_SearchCommand(benchmark::State& state) {
    const auto& loaded = bench::loaded_book();
    view::operations::OpsQuery query{.start = "2019-01-01", .end = "2025-12-31", .text = "пятерочка"};
    for (auto _ : state) {
        auto got = view::operations::operations(loaded.db, loaded.book, query);
        if (!got) state.SkipWithError(got.error().c_str());
        benchmark::DoNotOptimize(got);
    }
}
BENCHMARK(BM_SearchCommand)->Unit(benchmark::kMillisecond);

void BM_Analytics(benchmark::State& state, const char* start, const char* end) {
    const auto& loaded = bench::loaded_book();
    for (auto _ : state) {
        auto got = view::analytics::analytics(loaded.db, loaded.book, day(start), day(end), false);
        if (!got) state.SkipWithError(got.error().c_str());
        benchmark::DoNotOptimize(got);
    }
}
BENCHMARK_CAPTURE(BM_Analytics, year, "2023-01-01", "2023-12-31")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Analytics, all_time, "2019-01-01", "2025-12-31")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
