// Masking at book scale: Registry::anonymize over 100,000 generated operation texts with a
// directory of 50 aliases (contract numbers, plain names, "re:" and "phone:" aliases). Every
// iteration builds a fresh registry, so nothing learnt in one pass helps the next. Then the
// 100,000 distinct texts of the generated book, on a pool of threads as the book's load runs them.
#include <benchmark/benchmark.h>

#include <sched.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <thread>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bench/loaded_book.hpp"
#include "core/registry.hpp"

namespace {

using vornelok::registry::Registry;
using nlohmann::json;

constexpr std::size_t kTexts = 100'000;

// A fixed-seed generator so that every run masks the same texts.
struct Lcg {
    // contracts() passes another seed, so the account numbers come from a separate stream and stay
    // the same however many values texts() draws.
    std::uint64_t state = 0x2545F4914F6CDD1DULL;
    std::uint64_t next() {
        // Unsigned overflow wraps modulo 2^64, which is the modulus this generator relies on.
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        // The low bits of such a generator repeat after short cycles, so only the top 31 bits are
        // returned.
        return state >> 33;
    }
    // n must not be zero, because it is the divisor. below(10) gives 0 to 9.
    std::size_t below(std::size_t n) { return next() % n; }
    // Built digit by digit as text, so leading zeros survive and lengths such as 26, too long for
    // a 64-bit integer, work.
    std::string digits(std::size_t n) {
        std::string out;
        for (std::size_t i = 0; i < n; ++i) out.push_back(char('0' + below(10)));
        return out;
    }
};

// directory() turns the first 20 into aliases. The last four, from "Кинотеатр Октябрь" on, appear
// in texts without an alias of their own.
constexpr std::array<std::string_view, 24> kMerchants = {
    "PYATEROCHKA 1234", "MAGNIT MM ALFA", "VKUSVILL 77", "YANDEX*TAXI", "OZON.RU", "WILDBERRIES",
    "APTEKA RIGLA", "KOFEINYA DABL BI", "Перекрёсток", "Лента 112", "АЗС Лукойл", "Самокат",
    "DODO PIZZA", "LITRES", "MTS", "BEELINE", "SPORTMASTER", "LEROY MERLIN", "IKEA DOM", "Метро",
    "Кинотеатр Октябрь", "ZOOMAGAZIN 4 LAPY", "BURGER KING", "Детский мир"};
constexpr std::array<std::string_view, 8> kNames = {"Иван", "Мария", "Пётр", "Анна", "Сергей", "Ольга", "Алексей", "Елена"};
constexpr std::array<std::string_view, 8> kPatronymics = {"Иванович", "Петровна", "Сергеевич", "Алексеевна",
                                                         "Ильич", "Андреевна", "Олегович", "Павловна"};
constexpr std::array<std::string_view, 6> kSurnames = {"Иванов", "Петрова", "Смирнов", "Кузнецова", "Попов", "Соколова"};

// The generator is seeded afresh on each call, so directory() and texts() get the same ten
// numbers. With differing seeds the transfers between accounts would carry numbers the directory
// does not know. Each number has 8 fixed and 12 generated digits, 20 in all.
std::vector<std::string> contracts() {
    Lcg g{0x9E3779B97F4A7C15ULL};
    std::vector<std::string> out;
    for (int i = 0; i < 10; ++i) out.push_back("40817810" + g.digits(12));
    return out;
}

// The 50 aliases are the 10 account numbers plus one alias for each of 40 parties: 20 merchants,
// 10 organisations, 5 patterns and 5 phones. The account entries carry empty alias lists, so they
// add only their numbers.
json directory() {
    json accounts = json::array();
    std::vector<std::string> numbers = contracts();
    for (std::size_t i = 0; i < numbers.size(); ++i)
        accounts.push_back({{"bank", "sber"}, {"number", numbers[i]}, {"folder", fmt::format("sber/a{}", i)},
                            {"name", fmt::format("Счёт {}", i)}, {"aliases", json::array()}});
    json parties = json::array();
    for (std::size_t i = 0; i < 20; ++i)
        parties.push_back({{"label", fmt::format("Сторона {}", i)}, {"aliases", {kMerchants[i]}}});
    const std::array<std::string_view, 10> more = {"ООО Ромашка", "ИП Сидоров", "Госуслуги", "ЖКХ Москва",
                                                   "Мосэнерго", "Ростелеком", "Тинькофф", "Альфа-Банк",
                                                   "Сбербанк", "ВТБ"};
    for (std::size_t i = 0; i < more.size(); ++i)
        parties.push_back({{"label", fmt::format("Организация {}", i)}, {"aliases", {more[i]}}});
    // The first pattern fits "Зачисление зарплаты" from texts(). The lookbehind in the last one
    // keeps "невозврат" from matching.
    const std::array<std::string_view, 5> regexes = {"re:зарплат[аы]", "re:кэшб[эе]к", "re:\\bЖКУ\\b",
                                                     "re:проценты? на остаток", "re:(?<!не)возврат"};
    for (std::size_t i = 0; i < regexes.size(); ++i)
        parties.push_back({{"label", fmt::format("Правило {}", i)}, {"aliases", {regexes[i]}}});
    // The last four digits are 0000, 0007, 0014, 0021 and 0028. texts() writes the second as "+7
    // 916 555-00-07", with spaces and dashes. It draws all 10,000 endings evenly for about 10,000
    // transfers, so only about five texts carry a listed phone.
    for (int i = 0; i < 5; ++i)
        parties.push_back({{"label", fmt::format("Друг {}", i)}, {"aliases", {fmt::format("phone:7916555{:04}", i * 7)}}});
    // The card pairs start with strings, so the JSON library makes "cards" an object keyed by the
    // last four digits. Two of the four card endings used in texts() are listed here, the other
    // two are not.
    return {{"owner", {{"label", "Личный"}, {"aliases", json::array()}}},
            {"accounts", accounts},
            {"parties", parties},
            {"cards", {{"1234", "Жена"}, {"5678", "Личный"}}}};
}

// Bank descriptions: card purchases at a few dozen merchants repeat; transfers carry phones,
// names, account numbers and payment ids that make many texts unique.
std::vector<std::string> texts() {
    Lcg g;
    std::vector<std::string> numbers = contracts();
    std::vector<std::string> out;
    out.reserve(kTexts);
    const std::array<std::string_view, 4> tails = {"1234", "5678", "9012", "3456"};
    // One pass adds exactly one text. Merchant, name and patronymic are drawn even when the chosen
    // case does not use them.
    while (out.size() < kTexts) {
        std::string_view merchant = kMerchants[g.below(kMerchants.size())];
        std::string_view name = kNames[g.below(kNames.size())];
        std::string_view patronymic = kPatronymics[g.below(kPatronymics.size())];
        // Of ten equally likely values four go to card purchases and one to each other kind. The
        // purchases have 24 * 4 = 96 possible texts, case 4 has 24 and the default 2, so about 60%
        // of the book comes from 122 strings.
        switch (g.below(10)) {
        case 0: case 1: case 2: case 3:
            out.push_back(fmt::format("Оплата товаров и услуг. {} г. Москва RUS. Операция по карте 220220******{}",
                                      merchant, tails[g.below(tails.size())]));
            break;
        case 4:
            out.push_back(fmt::format("{} MOSCOW RUS", merchant));
            break;
        case 5:
            // substr counts bytes, and a Cyrillic letter takes two in UTF-8, so "Иванов" is cut to
            // its initial "И".
            out.push_back(fmt::format("Перевод по СБП +7 916 555-{:02}-{:02} {} {} {}.", g.below(100), g.below(100), name,
                                      patronymic, kSurnames[g.below(kSurnames.size())].substr(0, 2)));
            break;
        case 6:
            out.push_back(fmt::format("Перевод с карты на карту. {} {} {}", kSurnames[g.below(kSurnames.size())], name,
                                      patronymic));
            break;
        case 7:
            // The two ends are drawn independently and may be the same account, which gives 100
            // possible texts.
            out.push_back(fmt::format("Перевод между счетами {} -> {}", numbers[g.below(numbers.size())],
                                      numbers[g.below(numbers.size())]));
            break;
        case 8:
            // The 9 fixed and 11 generated digits make a 20-digit account that is not taken from
            // contracts(). With the contract and payment digits, practically all these texts
            // differ.
            out.push_back(fmt::format("Оплата по счёту 407028105{} ООО Ромашка, договор {}. СБП A{}", g.digits(11),
                                      g.digits(10), g.digits(26)));
            break;
        default:
            out.push_back(g.below(2) ? "Зачисление зарплаты" : "Выплата процентов на остаток");
            break;
        }
    }
    return out;
}

void BM_AnonymizeBook(benchmark::State& state) {
    const std::vector<std::string> all = texts();
    const json value = directory();
    for (auto _ : state) {
        // Building the registry is kept out of the figure, which is about masking.
        state.PauseTiming();
        auto r = Registry::from_json(value);
        if (!r) {
            state.SkipWithError(r.error().c_str());
            return;
        }
        state.ResumeTiming();
        // The masked text is not used, so DoNotOptimize keeps the compiler from dropping the work.
        // "Счёт 0" is the name directory() gives the first account.
        for (std::size_t i = 0; i < all.size(); ++i) benchmark::DoNotOptimize(r->anonymize(all[i], "Счёт 0"));
    }
    state.counters["texts"] = double(all.size());
}
BENCHMARK(BM_AnonymizeBook)->Unit(benchmark::kMillisecond);

// The 100,000 texts of the generated book whose every description is distinct, with its
// directory of 200 aliases, masked as the book's load masks them: spread over range(0) threads
// (0: every usable core) taking texts in turn. Real time: the figure is what the load waits.
void BM_AnonymizeDistinctTexts(benchmark::State& state) {
    // The benchmark library may call this function several times, for both arguments and to settle
    // the iteration count. The static pointer means the book is asked for once.
    static const auto* book = &vornelok::bench::loaded_book(vornelok::bench::Distinct::all);
    std::vector<std::pair<std::string, std::string>> texts;  // text, own account name
    // The texts are copied out before timing starts. at() throws if an operation's account has no
    // name.
    for (const auto& op : book->book.ops)
        texts.emplace_back(op.stored_description(), book->book.account_names.at(std::string(op.account())));
    // The affinity mask counts the cores this process may run on, not those of the machine: pinned
    // to 4 of 16 cores, it gives 4. If the call fails, one thread is used.
    std::size_t threads = state.range(0) > 0 ? static_cast<std::size_t>(state.range(0)) : [] {
        cpu_set_t set;
        CPU_ZERO(&set);
        return sched_getaffinity(0, sizeof set, &set) == 0 ? static_cast<std::size_t>(CPU_COUNT(&set)) : 1;
    }();
    for (auto _ : state) {
        std::atomic<std::size_t> next = 0;
        std::vector<vornelok::registry::Shown> shown(texts.size());
        // The atomic increment gives an index to one thread only, so no two threads write the same
        // slot, and no lock is needed as long as shown is not resized. A thread stops at its first
        // index past the end.
        auto work = [&] {
            for (std::size_t i = next++; i < texts.size(); i = next++)
                shown[i] = book->registry.anonymize_fresh(texts[i].first, texts[i].second);
        };
        {
            // The jthread destructors join at the end of this block, so all slots are filled
            // before shown is used below.
            std::vector<std::jthread> pool;
            // Counting starts at 1 because the calling thread works too. With one thread the pool
            // stays empty.
            for (std::size_t t = 1; t < threads; ++t) pool.emplace_back(work);
            work();
        }
        benchmark::DoNotOptimize(shown.data());
    }
    state.counters["texts"] = double(texts.size());
    state.counters["threads"] = double(threads);
}
BENCHMARK(BM_AnonymizeDistinctTexts)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
