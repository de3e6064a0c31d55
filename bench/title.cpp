// Display titles at book scale: title::title over 100,000 operation descriptions of the shapes the
// statements print (card descriptors, faster-payment transfers, refunds, interest, plain phrases).
#include <benchmark/benchmark.h>

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "core/title.hpp"

namespace {

// Times one pass over a whole prepared set of texts per iteration, so the reported milliseconds
// cover 100,000 titles, while the item rate is per title.
constexpr std::size_t kOperations = 100'000;

// Shapes take turns by index and the index fills the placeholder, so no two texts are equal: 0 and
// 8 both use the first shape, giving "SHOP 0" and "SHOP 8".
std::vector<std::string> descriptions() {
    constexpr std::array<std::string_view, 8> kShapes{
        R"(Операция по карте 2200 \RUS\MOSCOW\SHOP {} MCC5411)",
        "Перевод C{} через Систему быстрых платежей от Иван Иванович И. Без НДС",
        "Возврат средств по операции оплаты SHOP {} 120,00 RUB",
        "Оплата товаров и услуг 12pay*Taxi Service {}",
        "Выплата процентов за период {}",
        "Комиссия за обслуживание счёта {}, по тарифу",
        "Платеж. Получатель ООО Ромашка {}",
        "Перевод между своими счетами {} без назначения платежа, очень длинный текст без знаков препинания до конца",
    };
    std::vector<std::string> out;
    out.reserve(kOperations);
    // A shape picked at run time can't be checked at compile time, hence fmt::runtime; a malformed
    // placeholder would throw here.
    for (std::size_t i = 0; i < kOperations; ++i) out.push_back(fmt::format(fmt::runtime(kShapes[i % kShapes.size()]), i));
    return out;
}

void TitlesOfABook(benchmark::State& state) {
    auto texts = descriptions();
    for (auto _ : state) {
        std::size_t total = 0;
        for (const auto& text : texts) total += vornelok::title::title(text, "").size();
        // Using the summed lengths keeps the compiler from dropping the title calls.
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kOperations));
}
BENCHMARK(TitlesOfABook)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
