// The directory's read models over the generated 100,000-operation ledger, realistic and
// all-distinct, with its book loaded: the directory (classifies the whole book once), a mark
// preview (re-recognises every operation with a changed registry), the untracked preview, and the
// rule preview with a seed-like rule and with one that matches nothing. Every screen's bar is
// 500 ms; classifying the book 150 ms. The fresh classification is the one a new process runs:
// no rule answer is remembered from an earlier one.
#include <benchmark/benchmark.h>

#include "bench/loaded_book.hpp"
#include "core/view/category_effect.hpp"
#include "core/view/directory.hpp"
#include "core/view/mark.hpp"
#include "core/view/untracked.hpp"

namespace {

using namespace vornelok;
using bench::Distinct;

template <class T>
void check(benchmark::State& state, const Result<T>& got) {
    if (!got) state.SkipWithError(got.error().c_str());
    benchmark::DoNotOptimize(got);
}

void BM_Directory(benchmark::State& state, Distinct variant) {
    const auto& loaded = bench::loaded_book(variant);
    for (auto _ : state) check(state, view::directory::directory(loaded.db, loaded.book));
}

void BM_MarkPreview(benchmark::State& state, Distinct variant) {
    const auto& loaded = bench::loaded_book(variant);
    for (auto _ : state) check(state, view::mark::mark_preview(loaded.db, loaded.book, "Новая метка", "пятерочка"));
}

void BM_UntrackedPreview(benchmark::State& state, Distinct variant) {
    const auto& loaded = bench::loaded_book(variant);
    for (auto _ : state)
        check(state, view::untracked::untracked_preview(loaded.db, loaded.book, "Копилка", "накопительный"));
}

void BM_RulePreview(benchmark::State& state, Distinct variant, const char* rule) {
    const auto& loaded = bench::loaded_book(variant);
    std::int64_t category = loaded.book.categories.list.back().id;
    for (auto _ : state) check(state, view::category_effect::rule_preview(loaded.book, rule, category, true));
}

// A copy of the categories is never the book's own, so the book's memo of rule answers is not used.
void BM_ClassifyFresh(benchmark::State& state, Distinct variant) {
    const auto& book = bench::loaded_book(variant).book;
    const category::Categories categories = book.categories;
    for (auto _ : state) {
        std::vector<ledger::book::Op> copy = book.ops;
        book.classify_with(copy, categories);
        benchmark::DoNotOptimize(copy.data());
    }
}

void register_all() {
    using bench::add_ms;
    for (Distinct v : bench::kVariants) {
        std::string n = bench::variant_suffix(v);
        add_ms("BM_Directory" + n, BM_Directory, v);
        add_ms("BM_MarkPreview" + n, BM_MarkPreview, v);
        add_ms("BM_UntrackedPreview" + n, BM_UntrackedPreview, v);
        add_ms("BM_RulePreview" + n + "/seed_like", BM_RulePreview, v, "re:PYATEROCHKA|ПЯТЕРОЧКА|MAGNIT|МАГНИТ");
        add_ms("BM_RulePreview" + n + "/no_match", BM_RulePreview, v, "re:НИЧЕГО ТАКОГО");
        add_ms("BM_ClassifyFresh" + n, BM_ClassifyFresh, v);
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
