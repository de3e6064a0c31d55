// A month report, from reading the registry to the finished report, on the generated
// 100,000-operation ledger with a stored rule, a stored alias, or both, that backtrack without
// bound (saved by an older version or by another program), beside the same report without
// them; on the realistic ledger and on its variant whose descriptions are all distinct, where no
// memo of repeated texts helps. The save check of one pattern is measured too.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "bench/child.hpp"
#include "bench/loaded_book.hpp"
#include "core/category/categories.hpp"
#include "core/category/seeds.hpp"
#include "core/judge.hpp"
#include "core/ledger/report.hpp"
#include "core/store/tame.hpp"
#include "core/registry.hpp"

namespace {

using namespace vornelok;
namespace fs = std::filesystem;

constexpr const char* kRunaway = R"(re:^(\w+\s?)+\d$)";

constexpr auto kAddRule = R"sql(
    INSERT INTO category_rule (category, pattern) SELECT id, ? FROM category WHERE code = 'cash')sql";
constexpr auto kAddParty = R"sql(INSERT INTO party (label) VALUES ('Сторона с тяжёлым шаблоном'))sql";
constexpr auto kAddAlias = R"sql(INSERT INTO alias (pattern, party) VALUES (?, ?))sql";

enum Stored { kNone = 0, kRule = 1, kAlias = 2, kBoth = 3 };

// The database of one case, generated once in the bench folder.
fs::path database(bool distinct, Stored stored) {
    auto variant = distinct ? bench::Distinct::all : bench::Distinct::realistic;
    return bench::made_book(fmt::format("runaway-{}", int(stored)), variant, [&](const store::sqlite::Connection& db) {
               if ((stored & kRule) && !db.run(kAddRule, kRunaway)) return false;
               if (stored & kAlias) {
                   if (!db.exec(kAddParty) || !db.run(kAddAlias, kRunaway, db.last_insert_rowid())) return false;
               }
               return true;
           }).database;
}

Date day(const char* text) { return *date::parse_ymd(text); }

// range(0): all descriptions distinct; range(1): the stored runaway patterns (`Stored`).
void BM_MonthReport(benchmark::State& state) {
    bool distinct = state.range(0) != 0;
    auto stored = static_cast<Stored>(state.range(1));
    auto db = store::schema::open_readonly(database(distinct, stored), store::schema::Threads::one);
    if (!db) std::abort();
    std::size_t set_aside = 0;
    double started = bench::own_cpu(), started_at = bench::monotonic();
    for (auto _ : state) {
        auto registry = store::registry::load(*db);
        auto book = ledger::book::Book::load(*db, *registry);
        auto report = ledger::report::period_report(*db, *book, day("2023-03-01"), day("2023-03-31"), {});
        set_aside = book->set_aside().size();
        benchmark::DoNotOptimize(report->ops.size());
    }
    auto runs = double(state.iterations());
    double cpu = (bench::own_cpu() - started) / runs, wall = (bench::monotonic() - started_at) / runs;
    state.counters["set_aside"] = static_cast<double>(set_aside);
    state.counters["cpu_ms"] = cpu * 1000;
    bench::figures()[fmt::format("{} {}", distinct ? "distinct" : "usual", int(stored))] = {{wall, cpu}, false};
}
BENCHMARK(BM_MonthReport)
    ->ArgsProduct({{0, 1}, {kNone, kRule, kAlias, kBoth}})
    ->ArgNames({"distinct", "stored"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

// The save check of the seeded rules and of the runaway shapes, per pattern, over the realistic
// book: each stores the rule (in a copy of the book, rolled back), loads the book and judges it there.
void BM_SaveCheck(benchmark::State& state) {
    auto source = store::schema::open_readonly(database(false, kNone), store::schema::Threads::one);
    if (!source) std::abort();
    auto db = source->copy_in_memory();
    if (!db) std::abort();
    std::vector<std::string> patterns;
    for (const category::seeds::Base& row : category::seeds::base())
        if (row.rule) patterns.emplace_back(*row.rule);
    for (const category::seeds::Addition& row : category::seeds::additions()) patterns.emplace_back(row.rule);
    if (state.range(0) == 1)
        patterns = {R"(re:(.*e){20})", R"(re:(.*о){20})", R"(re:(.*\d){12})", R"(re:(x+x+)+y)",
                    R"(re:([a-z]+)*!)", R"(re:^(\w+\s?)+\d$)", R"(re:(a|aa)+$)", R"(re:(.*a){20})"};
    std::size_t refused = 0;
    for (auto _ : state) {
        refused = 0;
        for (const std::string& pattern : patterns) {
            auto tx = store::sqlite::Transaction::write(*db);
            if (!tx || !db->run("INSERT INTO category_rule (category, pattern) SELECT id, ? FROM category LIMIT 1",
                                pattern))
                std::abort();
            std::int64_t id = db->last_insert_rowid();
            refused += !store::tame::rules(*db, std::span(&id, 1));
        }
    }
    state.counters["refused"] = static_cast<double>(refused);
    state.counters["per_pattern"] = benchmark::Counter(static_cast<double>(patterns.size()),
                                                          benchmark::Counter::kIsIterationInvariantRate |
                                                              benchmark::Counter::kInvert);
}
BENCHMARK(BM_SaveCheck)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    for (const char* book : {"usual", "distinct"})
        for (int stored : {kRule, kAlias, kBoth})
            bench::print_ratio(fmt::format("{} {}", book, stored), fmt::format("{} {}", book, int(kNone)));
    benchmark::Shutdown();
}
