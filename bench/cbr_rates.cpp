// Bank of Russia rates as the book uses them: loading five years of daily rates of ten
// currencies, and one rouble lookup for each of 100,000 operations.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>

#include <unistd.h>

#include "core/cbr/rates.hpp"
#include "core/store.hpp"
#include "core/store/schema.hpp"

namespace {

using namespace vornelok;
namespace fs = std::filesystem;

// The size of kCodes and the currency index in the lookups both depend on this count.
constexpr int kCurrencies = 10;
constexpr int kYears = 5;
constexpr int kOperations = 100'000;
constexpr std::string_view kCodes[kCurrencies] = {"USD", "EUR", "CNY", "KZT", "GBP",
                                                   "CHF", "JPY", "TRY", "AED", "BYN"};
const Date kFirst{std::chrono::year(2020), std::chrono::January, std::chrono::day(1)};

constexpr std::string_view kAddRate = R"sql(
    INSERT INTO cbr_rate(currency, day, rate) VALUES (?, ?, ?))sql";

// A database with a rate for every weekday of five years, removed with the fixture.
struct RatesFile {
    // The process id keeps two runs at the same time from sharing a directory.
    fs::path dir = fs::temp_directory_path() / fmt::format("vornelok-bench-rates-{}", ::getpid());
    // Optional, so that it can be opened after the directory exists and closed before the
    // directory is removed.
    std::optional<store::sqlite::Connection> db;

    RatesFile() {
        fs::create_directories(dir);
        db.emplace(store::schema::connect(dir / "vornelok.db").value());
        // One transaction covers all the inserts. Without it SQLite would commit each row
        // separately, which is far slower.
        auto tx = store::sqlite::Transaction::write(*db).value();
        auto add = db->prepare(kAddRate).value();
        auto first = std::chrono::sys_days(kFirst);
        for (int c = 0; c < kCurrencies; ++c) {
            // 5 * 365 = 1825 days, leap days not added, so the last day is 2024-12-29. That leaves
            // 1303 weekdays per currency, 13,030 rows in all.
            for (int d = 0; d < kYears * 365; ++d) {
                auto day = first + std::chrono::days(d);
                if (std::chrono::weekday(day).iso_encoding() > 5) continue;
                // SQLite refuses new bindings on a statement that has run until it is reset.
                add.reset().value();
                // Rates are made up but repeatable: c = 2 and d = 61 give 10 + 14 + 11 and the
                // fraction 0061, so "35.0061".
                add.bind_all(kCodes[c], store::iso(Date(day)), fmt::format("{}.{:04}", 10 + c * 7 + d % 50, d % 9973))
                    .value();
                add.run().value();
            }
        }
        tx.commit().value();
    }
    ~RatesFile() {
        // The connection must close before its file is deleted.
        db.reset();
        fs::remove_all(dir);
    }
};

// Built on first use and shared by both benchmarks. The directory is removed when the program
// exits normally.
RatesFile& rates_file() {
    static RatesFile file;
    return file;
}

void BM_Load(benchmark::State& state) {
    // Fetched before the loop, so filling the database is not part of the load time.
    auto& file = rates_file();
    for (auto _ : state) benchmark::DoNotOptimize(cbr::CbrRates::load(*file.db).value());
}
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond);

void BM_OnForEveryOperation(benchmark::State& state) {
    auto rates = cbr::CbrRates::load(*rates_file().db).value();
    auto first = std::chrono::sys_days(kFirst);
    for (auto _ : state) {
        for (int i = 0; i < kOperations; ++i) {
            // 7919 shares no factor with 1825, so the lookups jump about and reach all the days:
            // 0, 619, 1238, 32 and so on. Weekends are included, though they have no row of their
            // own. The largest product, about 792 million, fits in an int.
            Date day(first + std::chrono::days((i * 7919) % (kYears * 365)));
            benchmark::DoNotOptimize(rates.on(kCodes[i % kCurrencies], day));
        }
    }
}
BENCHMARK(BM_OnForEveryOperation)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
