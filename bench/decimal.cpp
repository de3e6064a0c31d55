// Decimal on the hot paths of import and reports: reading amount texts, printing reply amounts,
// multiplying by exchange rates, rounding to kopecks, summing a statement.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/decimal.hpp"
#include "core/statement.hpp"
#include "core/view.hpp"

namespace {

using vornelok::Decimal;

// Built on the first call and shared by the benchmarks below, so they all run over the same
// thousand amounts. A benchmark that needs parsed values or decorated texts makes them before its
// timed loop.
const std::vector<std::string>& amount_texts() {
    static const std::vector<std::string> texts = [] {
        std::vector<std::string> out;
        // The fraction runs from 10 to 99, so it has two digits without padding: i = 0 gives
        // "0.10", i = 1 "7919.11", i = 999 "911081.19".
        for (int i = 0; i < 1000; ++i) out.push_back(std::to_string(i * 7919 % 1000000) + "." + std::to_string(10 + i % 90));
        return out;
    }();
    return texts;
}

void BM_Parse(benchmark::State& state) {
    const auto& texts = amount_texts();
    for (auto _ : state)
        for (const auto& t : texts) benchmark::DoNotOptimize(Decimal::parse(t));
    state.SetItemsProcessed(state.iterations() * texts.size());
}
BENCHMARK(BM_Parse);

void BM_StatementMoney(benchmark::State& state) {
    std::vector<std::string> texts;
    // A minus outside ASCII, a no-break space and a rouble sign make the parser do more than read
    // plain digits.
    for (const auto& t : amount_texts()) texts.push_back("−1\u00a0" + t + " ₽");
    for (auto _ : state)
        for (const auto& t : texts) benchmark::DoNotOptimize(vornelok::statement::money(t));
    state.SetItemsProcessed(state.iterations() * texts.size());
}
BENCHMARK(BM_StatementMoney);

void BM_Print(benchmark::State& state) {
    std::vector<Decimal> values;
    for (const auto& t : amount_texts()) values.push_back(*Decimal::parse(t));
    for (auto _ : state)
        for (const auto& v : values) benchmark::DoNotOptimize(vornelok::view::money(v));
    state.SetItemsProcessed(state.iterations() * values.size());
}
BENCHMARK(BM_Print);

// Two decimals times four give up to six, so rounding has digits to drop: 7919.11 * 92.4581 =
// 732185.864291, which becomes 732185.86.
void BM_MultiplyAndRound(benchmark::State& state) {
    std::vector<Decimal> values;
    for (const auto& t : amount_texts()) values.push_back(*Decimal::parse(t));
    Decimal rate = *Decimal::parse("92.4581");
    for (auto _ : state)
        for (const auto& v : values) benchmark::DoNotOptimize((v * rate).round_dp(2));
    state.SetItemsProcessed(state.iterations() * values.size());
}
BENCHMARK(BM_MultiplyAndRound);

void BM_Sum(benchmark::State& state) {
    std::vector<Decimal> values;
    for (const auto& t : amount_texts()) values.push_back(*Decimal::parse(t));
    for (auto _ : state) {
        // A new total on each pass keeps the additions the same size; one carried over would grow
        // with the iteration count.
        Decimal total;
        for (const auto& v : values) total += v;
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * values.size());
}
BENCHMARK(BM_Sum);

void BM_Divide(benchmark::State& state) {
    std::vector<Decimal> values;
    for (const auto& t : amount_texts()) values.push_back(*Decimal::parse(t));
    // The divisor is constant and not zero, so each call takes the path of a real division.
    Decimal rate = *Decimal::parse("92.4581");
    for (auto _ : state)
        for (const auto& v : values) benchmark::DoNotOptimize(v.checked_div(rate));
    state.SetItemsProcessed(state.iterations() * values.size());
}
BENCHMARK(BM_Divide);

}  // namespace

BENCHMARK_MAIN();
