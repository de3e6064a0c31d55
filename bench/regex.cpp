// Pattern matching at the scale of a book: fifty case-insensitive aliases tried on operation
// texts (the masking bar is 100,000 texts × 50 aliases), plus a program pattern scanned over them.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/accounts.hpp"
#include "core/category/seeds.hpp"
#include "core/judge.hpp"
#include "core/regex.hpp"
#include "core/registry.hpp"

namespace {

using vornelok::Regex;

std::vector<std::string> operation_texts(int n) {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i)
        out.push_back(fmt::format("Перевод по СБП от ИВАНОВ{} ИВАН ИВАНОВИЧ +7 916 {:07} счёт 40817810{:012} "
                                  "оплата в магазине ПЯТЁРОЧКА {}",
                                  i % 97, i * 31 % 10000000, i, i % 1000));
    return out;
}

std::vector<Regex> aliases() {
    std::vector<Regex> out;
    for (int i = 0; i < 40; ++i) out.push_back(*vornelok::registry::pattern(fmt::format("Контрагент номер {}", i)));
    for (int i = 0; i < 5; ++i) out.push_back(*vornelok::registry::pattern(fmt::format("re:иванов{}\\b", i)));
    for (int i = 0; i < 5; ++i) out.push_back(*vornelok::registry::pattern(fmt::format("phone:7916{:07}", i * 31)));
    return out;
}

void BM_FiftyAliases(benchmark::State& state) {
    auto texts = operation_texts(int(state.range(0)));
    auto patterns = aliases();
    for (auto _ : state) {
        int hits = 0;
        for (const auto& t : texts)
            for (const auto& p : patterns) hits += p.matches(t);
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * texts.size() * patterns.size());
}
BENCHMARK(BM_FiftyAliases)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_AccountNumbers(benchmark::State& state) {
    auto texts = operation_texts(int(state.range(0)));
    for (auto _ : state) {
        std::size_t found = 0;
        for (const auto& t : texts) found += vornelok::accounts::account_pattern().find_all(t).size();
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * texts.size());
}
BENCHMARK(BM_AccountNumbers)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_ReplaceAll(benchmark::State& state) {
    auto texts = operation_texts(int(state.range(0)));
    Regex digits = Regex::constant(R"(\d{4,})");
    for (auto _ : state)
        for (const auto& t : texts) benchmark::DoNotOptimize(digits.replace_all(t, "<N>"));
    state.SetItemsProcessed(state.iterations() * texts.size());
}
BENCHMARK(BM_ReplaceAll)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
