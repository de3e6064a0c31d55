// The book and the period report on the generated 100,000-operation ledger, beside ledger-cli's
// `bal` over the same operations (when the `ledger` program is installed).
#include <benchmark/benchmark.h>

#include <filesystem>

#include "bench/child.hpp"
#include "core/ledger/book.hpp"
#include "core/ledger/report.hpp"
#include "core/store/registry.hpp"
#include "core/store/schema.hpp"
#include "tools/book_data.hpp"

namespace {

using namespace vornelok;
namespace fs = std::filesystem;

struct Data {
    fs::path database;
    fs::path journal;
    store::sqlite::Connection db;
    registry::Registry registry;
};

Data& data() {
    static Data* d = [] {
        fs::path database = fs::path(VORNELOK_BINARY_DIR) / "bench" / "book.db";
        fs::path journal = fs::path(VORNELOK_BINARY_DIR) / "bench" / "book.ledger";
        if (!fs::exists(database) || !fs::exists(journal)) {
            auto made = tools::book_data::generate(database, journal);
            if (!made) std::abort();
        }
        auto db = store::schema::open_readonly(database, store::schema::Threads::one);
        if (!db) std::abort();
        auto registry = store::registry::load(*db);
        if (!registry) std::abort();
        return new Data{database, journal, std::move(*db), std::move(*registry)};
    }();
    return *d;
}

const ledger::book::Book& book() {
    static const ledger::book::Book b = *ledger::book::Book::load(data().db, data().registry);
    return b;
}

Date day(const char* text) { return *date::parse_ymd(text); }

// A copy of the registry starts with an empty memo, as a registry read afresh by a new process
// does, so that no iteration is helped by the answers of the one before.
registry::Registry fresh_registry(benchmark::State& state) {
    state.PauseTiming();
    registry::Registry copy = data().registry;
    state.ResumeTiming();
    return copy;
}

// range(0): masking workers, 0 for as many as the machine and the book call for.
void BM_BookLoad(benchmark::State& state) {
    data();  // opening and, the first time, generating the data is not part of the figure
    for (auto _ : state) {
        registry::Registry registry = fresh_registry(state);
        auto b = ledger::book::Book::load(data().db, registry, static_cast<std::size_t>(state.range(0)));
        benchmark::DoNotOptimize(b->ops.size());
    }
    state.counters["ops"] = static_cast<double>(book().ops.size());
}
// The CPU time of every thread: the masking pool works beside the calling thread.
BENCHMARK(BM_BookLoad)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(10)->MeasureProcessCPUTime();

// A registry as stored, with one more party whose alias backtracks without bound when `alias`
// is given: such a pattern may come from an older version or another program.
registry::Registry registry_with(const char* alias) {
    auto value = store::registry::to_json(data().db);
    if (!value) std::abort();
    if (alias) (*value)["parties"].push_back({{"label", "Сторона с тяжёлым шаблоном"}, {"aliases", {alias}}});
    auto built = registry::Registry::from_json(*value);
    if (!built) std::abort();
    return std::move(*built);
}

// Every load starts from a copy of the registry, whose memo of recognised texts is empty, as the
// first load after an edit does.
void load_with_fresh_memo(benchmark::State& state, const char* alias) {
    const registry::Registry base = registry_with(alias);
    for (auto _ : state) {
        registry::Registry fresh = base;
        auto b = ledger::book::Book::load(data().db, fresh);
        benchmark::DoNotOptimize(b->ops.size());
    }
}

void BM_BookLoadFreshRegistry(benchmark::State& state) { load_with_fresh_memo(state, nullptr); }
BENCHMARK(BM_BookLoadFreshRegistry)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_BookLoadRunawayAlias(benchmark::State& state) { load_with_fresh_memo(state, R"(re:^(\w+\s?)+\d$)"); }
BENCHMARK(BM_BookLoadRunawayAlias)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_ClassifyWholeBook(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<ledger::book::Op> copy = book().ops;
        book().classify_with(copy, book().categories);
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(BM_ClassifyWholeBook)->Unit(benchmark::kMillisecond);

void BM_LoadAndMonthReport(benchmark::State& state) {
    double started = vornelok::bench::own_cpu();
    for (auto _ : state) {
        registry::Registry registry = fresh_registry(state);
        auto b = ledger::book::Book::load(data().db, registry);
        auto r = ledger::report::period_report(data().db, *b, day("2023-03-01"), day("2023-03-31"), {});
        benchmark::DoNotOptimize(r->ops.size());
    }
    vornelok::bench::figures()["load + month report"] = (vornelok::bench::own_cpu() - started) / double(state.iterations());
}
BENCHMARK(BM_LoadAndMonthReport)->Unit(benchmark::kMillisecond);

void BM_AllTimeReport(benchmark::State& state) {
    for (auto _ : state) {
        auto r = ledger::report::period_report(data().db, book(), day("2019-01-01"), day("2025-12-31"), {});
        benchmark::DoNotOptimize(r->ops.size());
    }
}
BENCHMARK(BM_AllTimeReport)->Unit(benchmark::kMillisecond);

void BM_CoverageGaps(benchmark::State& state) {
    for (auto _ : state) {
        auto g = ledger::report::coverage_gaps(data().db, day("2019-01-01"), day("2025-12-31"));
        benchmark::DoNotOptimize(g->size());
    }
}
BENCHMARK(BM_CoverageGaps)->Unit(benchmark::kMillisecond);

// The same operations through ledger-cli, for scale: each iteration's time is its CPU time.
void BM_LedgerCliBalance(benchmark::State& state) {
    if (!fs::exists("/usr/bin/ledger")) {
        state.SkipWithError("ledger is not installed");
        return;
    }
    vornelok::bench::time_child(state, {"/usr/bin/ledger", "-f", data().journal.string(), "bal"}, "ledger bal");
}
BENCHMARK(BM_LedgerCliBalance)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    vornelok::bench::print_ratio("load + month report", "ledger bal");
    return 0;
}
