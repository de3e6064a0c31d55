// The book and the period report on the generated 100,000-operation ledger, in its realistic and
// its all-distinct variant, beside ledger-cli's `bal` over the same operations (when the `ledger`
// program is installed). The ratios set whole processes side by side: `period_report` of one
// month (start, load, report) against `ledger bal`, and the same month with a stored runaway
// alias against it without one.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "bench/child.hpp"
#include "bench/loaded_book.hpp"
#include "core/ledger/book.hpp"
#include "core/ledger/classify.hpp"
#include "core/ledger/report.hpp"
#include "core/store/registry.hpp"
#include "core/store/schema.hpp"

namespace {

using namespace vornelok;
namespace fs = std::filesystem;
using bench::Distinct;

// A party whose alias backtracks without bound: such a pattern may come from an older version or
// another program.
constexpr auto kRunawayAlias = R"(re:^(\w+\s?)+\d$)";
constexpr auto kStoreRunaway = R"sql(
    INSERT INTO party (label) VALUES ('Сторона с тяжёлым шаблоном');
    INSERT INTO alias (pattern, party) VALUES ('re:^(\w+\s?)+\d$', last_insert_rowid());)sql";

const bench::LoadedBook& data(Distinct variant) { return bench::loaded_book(variant); }

Date day(const char* text) { return *date::parse_ymd(text); }

std::string variant_name(Distinct variant) { return std::string(tools::book_data::distinct_name(variant)); }

// A copy of the registry starts with an empty memo, as a registry read afresh by a new process
// does, so that no iteration is helped by the answers of the one before.
registry::Registry fresh_registry(benchmark::State& state, Distinct variant) {
    state.PauseTiming();
    registry::Registry copy = data(variant).registry;
    state.ResumeTiming();
    return copy;
}

// range(0): masking workers, 0 for as many as the machine and the book call for.
void BM_BookLoad(benchmark::State& state, Distinct variant) {
    const auto& loaded = data(variant);  // opening and, the first time, generating the data is not part of the figure
    for (auto _ : state) {
        registry::Registry registry = fresh_registry(state, variant);
        auto b = ledger::book::Book::load(loaded.db, registry, static_cast<std::size_t>(state.range(0)));
        benchmark::DoNotOptimize(b->ops.size());
    }
    state.counters["ops"] = static_cast<double>(loaded.book.ops.size());
}

// A registry as stored, with the runaway alias when `alias` is given.
registry::Registry registry_with(const store::sqlite::Connection& db, const char* alias) {
    auto value = store::registry::to_json(db);
    if (!value) std::abort();
    if (alias) (*value)["parties"].push_back({{"label", "Сторона с тяжёлым шаблоном"}, {"aliases", {alias}}});
    auto built = registry::Registry::from_json(*value);
    if (!built) std::abort();
    return std::move(*built);
}

// Every load starts from a copy of the registry, whose memo of recognised texts is empty, as the
// first load after an edit does.
void BM_BookLoadFreshRegistry(benchmark::State& state, Distinct variant, bool runaway) {
    const auto& loaded = data(variant);
    const registry::Registry base = registry_with(loaded.db, runaway ? kRunawayAlias : nullptr);
    for (auto _ : state) {
        registry::Registry fresh = base;
        auto b = ledger::book::Book::load(loaded.db, fresh);
        benchmark::DoNotOptimize(b->ops.size());
    }
}

void BM_ClassifyWholeBook(benchmark::State& state, Distinct variant) {
    const auto& book = data(variant).book;
    for (auto _ : state) {
        std::vector<ledger::book::Op> copy = book.ops;
        book.classify_with(copy, book.categories);
        benchmark::DoNotOptimize(copy.data());
    }
}

// The same the first time, as each command of a fresh process classifies: the rule memo empty.
void BM_ClassifyWholeBookFirst(benchmark::State& state, Distinct variant) {
    const auto& book = data(variant).book;
    for (auto _ : state) {
        state.PauseTiming();
        ledger::book::Book fresh = book;
        fresh.memo = std::make_shared<ledger::classify::RuleMemo>();
        state.ResumeTiming();
        std::vector<ledger::book::Op> copy = fresh.classified();
        benchmark::DoNotOptimize(copy.data());
    }
}

// In process: the load and the month's report, without the program's start and the registry read.
void BM_LoadAndMonthReport(benchmark::State& state, Distinct variant) {
    const auto& loaded = data(variant);
    for (auto _ : state) {
        registry::Registry registry = fresh_registry(state, variant);
        auto b = ledger::book::Book::load(loaded.db, registry);
        auto r = ledger::report::period_report(loaded.db, *b, day("2023-03-01"), day("2023-03-31"), {});
        benchmark::DoNotOptimize(r->ops.size());
    }
}

void BM_AllTimeReport(benchmark::State& state, Distinct variant) {
    const auto& loaded = data(variant);
    for (auto _ : state) {
        auto r = ledger::report::period_report(loaded.db, loaded.book, day("2019-01-01"), day("2025-12-31"), {});
        benchmark::DoNotOptimize(r->ops.size());
    }
}

void BM_CoverageGaps(benchmark::State& state, Distinct variant) {
    const auto& loaded = data(variant);
    for (auto _ : state) {
        auto g = ledger::report::coverage_gaps(loaded.db, day("2019-01-01"), day("2025-12-31"));
        benchmark::DoNotOptimize(g->size());
    }
}

// The whole `period_report` process over a data folder: start, registry, load, report, print.
void month_report_process(benchmark::State& state, const bench::BookFiles& files, const std::string& figure) {
    fs::path program = fs::path(VORNELOK_BINARY_DIR) / "bin" / "period_report";
    bench::time_child(state, {program.string(), "2023-03-01", "2023-03-31"}, figure,
                      {"VORNELOK_DATA=" + files.data_dir.string()});
}

void BM_MonthReportProcess(benchmark::State& state, Distinct variant) {
    month_report_process(state, bench::made_book("book", variant), "month report " + variant_name(variant));
}

void BM_MonthReportProcessRunaway(benchmark::State& state, Distinct variant) {
    auto files = bench::made_book("runaway", variant,
                                  [](const store::sqlite::Connection& db) { return bool(db.exec(kStoreRunaway)); });
    month_report_process(state, files, "month report, runaway alias " + variant_name(variant));
}

// The same operations through ledger-cli, for scale.
void BM_LedgerCliBalance(benchmark::State& state, Distinct variant) {
    if (!fs::exists("/usr/bin/ledger")) {
        state.SkipWithError("ledger is not installed");
        return;
    }
    bench::time_child(state, {"/usr/bin/ledger", "-f", bench::made_book("book", variant).journal.string(), "bal"},
                      "ledger bal " + variant_name(variant));
}

void register_all() {
    using benchmark::RegisterBenchmark;
    using benchmark::kMillisecond;
    for (Distinct v : bench::kVariants) {
        std::string n = bench::variant_suffix(v);
        // The CPU time of every thread: the masking pool works beside the calling thread.
        RegisterBenchmark(("BM_BookLoad" + n).c_str(), BM_BookLoad, v)
            ->Arg(0)->Arg(1)->Unit(kMillisecond)->Iterations(10)->MeasureProcessCPUTime()->UseRealTime();
        RegisterBenchmark(("BM_BookLoadFreshRegistry" + n).c_str(), BM_BookLoadFreshRegistry, v, false)
            ->Unit(kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
        RegisterBenchmark(("BM_BookLoadRunawayAlias" + n).c_str(), BM_BookLoadFreshRegistry, v, true)
            ->Unit(kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
        RegisterBenchmark(("BM_ClassifyWholeBook" + n).c_str(), BM_ClassifyWholeBook, v)->Unit(kMillisecond);
        RegisterBenchmark(("BM_ClassifyWholeBookFirst" + n).c_str(), BM_ClassifyWholeBookFirst, v)
            ->Unit(kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
        RegisterBenchmark(("BM_LoadAndMonthReport" + n).c_str(), BM_LoadAndMonthReport, v)
            ->Unit(kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
        RegisterBenchmark(("BM_AllTimeReport" + n).c_str(), BM_AllTimeReport, v)->Unit(kMillisecond);
        RegisterBenchmark(("BM_CoverageGaps" + n).c_str(), BM_CoverageGaps, v)->Unit(kMillisecond);
        RegisterBenchmark(("BM_MonthReportProcess" + n).c_str(), BM_MonthReportProcess, v)
            ->Unit(kMillisecond)->UseManualTime()->Iterations(7);
        RegisterBenchmark(("BM_MonthReportProcessRunaway" + n).c_str(), BM_MonthReportProcessRunaway, v)
            ->Unit(kMillisecond)->UseManualTime()->Iterations(7);
        RegisterBenchmark(("BM_LedgerCliBalance" + n).c_str(), BM_LedgerCliBalance, v)
            ->Unit(kMillisecond)->UseManualTime()->Iterations(3);
    }
}

}  // namespace

int main(int argc, char** argv) {
    register_all();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (Distinct v : bench::kVariants) {
        std::string n = variant_name(v);
        bench::print_ratio("month report " + n, "ledger bal " + n);
        bench::print_ratio("month report, runaway alias " + n, "month report " + n);
    }
    return 0;
}
