// The directory's read models over the generated 100,000-operation ledger with its book loaded:
// the directory (classifies the whole book once), a mark preview (re-recognises every operation
// with a changed registry), the untracked preview, and the rule preview with a seed-like rule and
// with one that matches nothing. Every screen's bar is 500 ms; classifying the book 150 ms.
#include <benchmark/benchmark.h>

#include "bench/loaded_book.hpp"
#include "core/view/category_effect.hpp"
#include "core/view/directory.hpp"
#include "core/view/mark.hpp"
#include "core/view/untracked.hpp"

namespace {

using namespace vornelok;

template <class T>
void check(benchmark::State& state, const Result<T>& got) {
    if (!got) state.SkipWithError(got.error().c_str());
    benchmark::DoNotOptimize(got);
}

void BM_Directory(benchmark::State& state) {
    const auto& loaded = bench::loaded_book();
    for (auto _ : state) check(state, view::directory::directory(loaded.db, loaded.book));
}
BENCHMARK(BM_Directory)->Unit(benchmark::kMillisecond);

void BM_MarkPreview(benchmark::State& state) {
    const auto& loaded = bench::loaded_book();
    for (auto _ : state) check(state, view::mark::mark_preview(loaded.db, loaded.book, "Новая метка", "пятерочка"));
}
BENCHMARK(BM_MarkPreview)->Unit(benchmark::kMillisecond);

void BM_UntrackedPreview(benchmark::State& state) {
    const auto& loaded = bench::loaded_book();
    for (auto _ : state)
        check(state, view::untracked::untracked_preview(loaded.db, loaded.book, "Копилка", "накопительный"));
}
BENCHMARK(BM_UntrackedPreview)->Unit(benchmark::kMillisecond);

void BM_RulePreview(benchmark::State& state, const char* rule) {
    const auto& loaded = bench::loaded_book();
    std::int64_t category = loaded.book.categories.list.back().id;
    for (auto _ : state) check(state, view::category_effect::rule_preview(loaded.book, rule, category, true));
}
BENCHMARK_CAPTURE(BM_RulePreview, seed_like, "re:PYATEROCHKA|ПЯТЕРОЧКА|MAGNIT|МАГНИТ")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RulePreview, no_match, "re:НИЧЕГО ТАКОГО")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
