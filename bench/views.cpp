// The screens of the application over the generated 100,000-operation ledger, realistic and
// all-distinct, with its book loaded: the overview of a month, the completeness view, a year of one account's balance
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
#include "core/view/search.hpp"

namespace {

using namespace vornelok;
using bench::Distinct;

Date day(const char* text) { return *date::parse_ymd(text); }

const Date kToday = day("2025-01-15");

void BM_OverviewMonth(benchmark::State& state, Distinct variant) {
    const auto& loaded = bench::loaded_book(variant);
    for (auto _ : state) {
        auto got = view::overview::overview(loaded.db, loaded.book, kToday, day("2023-03-01"), day("2023-03-31"));
        if (!got) state.SkipWithError(got.error().c_str());
        benchmark::DoNotOptimize(got);
    }
}

void BM_Completeness(benchmark::State& state, Distinct variant) {
    const auto& loaded = bench::loaded_book(variant);
    for (auto _ : state) {
        auto got = view::completeness::completeness(loaded.db, loaded.book, kToday, false);
        if (!got) state.SkipWithError(got.error().c_str());
        benchmark::DoNotOptimize(got);
    }
}

void BM_HistoryYear(benchmark::State& state, Distinct variant) {
    const auto& loaded = bench::loaded_book(variant);
    for (auto _ : state) {
        auto got = view::accounts::history(loaded.db, "sber/card", day("2023-01-01"), day("2023-12-31"));
        if (!got) state.SkipWithError(got.error().c_str());
        benchmark::DoNotOptimize(got);
    }
}

void BM_FeedMonth(benchmark::State& state, Distinct variant, const char* needle) {
    const auto& loaded = bench::loaded_book(variant);
    view::operations::OpsQuery query{.start = "2023-03-01", .end = "2023-03-31"};
    if (*needle) query.text = needle;
    for (auto _ : state) {
        auto got = view::operations::operations(loaded.db, loaded.book, query);
        if (!got) state.SkipWithError(got.error().c_str());
        benchmark::DoNotOptimize(got);
    }
}

const ledger::report::Report& all_time(Distinct variant) {
    static const ledger::report::Report* realistic = nullptr;
    static const ledger::report::Report* all = nullptr;
    const ledger::report::Report*& report = variant == Distinct::all ? all : realistic;
    if (!report) {
        const auto& loaded = bench::loaded_book(variant);
        report = new ledger::report::Report(
            *ledger::report::period_report(loaded.db, loaded.book, day("2019-01-01"), day("2025-12-31"), {}));
    }
    return *report;
}

// The page alone over a ready all-time report: needle, filters, search test, totals, rows, sort,
// cut; anonymised, the page's rows are then rewritten as the command does with VORNELOK_ANON=1.
void BM_SearchAllTime(benchmark::State& state, Distinct variant, const char* needle, bool anonymised) {
    const auto& loaded = bench::loaded_book(variant);
    const auto& report = all_time(variant);
    view::operations::OpsQuery query{.start = "2019-01-01", .end = "2025-12-31", .text = needle};
    for (auto _ : state) {
        auto got = *view::operations::page(loaded.book, report, query);
        if (anonymised) got = anon::operations(std::move(got), loaded.book);
        state.counters["total"] = static_cast<double>(got.total);
        benchmark::DoNotOptimize(got);
    }
}

// What the first search of a loaded book adds: the lower-cased and folded forms of its distinct
// texts, which later searches reuse.
void BM_SearchForms(benchmark::State& state, Distinct variant) {
    const auto& loaded = bench::loaded_book(variant);
    for (auto _ : state) {
        view::search::BookForms forms(loaded.book.texts);
        benchmark::DoNotOptimize(forms);
    }
    state.counters["texts"] = static_cast<double>(loaded.book.texts.size());
}

// The whole command body over the loaded book: the all-time report and the page.
void BM_SearchCommand(benchmark::State& state, Distinct variant) {
    const auto& loaded = bench::loaded_book(variant);
    view::operations::OpsQuery query{.start = "2019-01-01", .end = "2025-12-31", .text = "пятерочка"};
    for (auto _ : state) {
        auto got = view::operations::operations(loaded.db, loaded.book, query);
        if (!got) state.SkipWithError(got.error().c_str());
        benchmark::DoNotOptimize(got);
    }
}

void BM_Analytics(benchmark::State& state, Distinct variant, const char* start, const char* end) {
    const auto& loaded = bench::loaded_book(variant);
    for (auto _ : state) {
        auto got = view::analytics::analytics(loaded.db, loaded.book, day(start), day(end), false);
        if (!got) state.SkipWithError(got.error().c_str());
        benchmark::DoNotOptimize(got);
    }
}

constexpr const char* kNeedles[][2] = {
    {"pyaterochka", "пятерочка"}, {"magnit_latin_layout", "vfuybn"}, {"amount", "1 500,50"}, {"no_match", "zzzz"}};

void register_all() {
    using bench::add_ms;
    for (Distinct v : bench::kVariants) {
        std::string n = bench::variant_suffix(v);
        add_ms("BM_OverviewMonth" + n, BM_OverviewMonth, v);
        add_ms("BM_Completeness" + n, BM_Completeness, v);
        add_ms("BM_HistoryYear" + n, BM_HistoryYear, v);
        add_ms("BM_FeedMonth" + n + "/plain", BM_FeedMonth, v, "");
        add_ms("BM_FeedMonth" + n + "/needle", BM_FeedMonth, v, "пятерочка");
        for (auto [name, needle] : kNeedles) add_ms("BM_SearchAllTime" + n + "/" + name, BM_SearchAllTime, v, needle, false);
        for (auto [name, needle] : kNeedles)
            add_ms("BM_SearchAllTimeAnonymised" + n + "/" + name, BM_SearchAllTime, v, needle, true);
        add_ms("BM_SearchForms" + n, BM_SearchForms, v);
        add_ms("BM_SearchCommand" + n, BM_SearchCommand, v);
        add_ms("BM_Analytics" + n + "/year", BM_Analytics, v, "2023-01-01", "2023-12-31");
        add_ms("BM_Analytics" + n + "/all_time", BM_Analytics, v, "2019-01-01", "2025-12-31");
    }
}

}  // namespace

int main(int argc, char** argv) {
    register_all();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
