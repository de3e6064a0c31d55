// The investments screen over the generated 100,000-operation ledger plus generated broker data:
// three accounts (one an ИИС paid into over five years), 20,000 operations over ten years and 40
// bonds with their coupon schedules, all held on the latest portfolio day.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bench/loaded_book.hpp"
#include "core/invest/bond.hpp"
#include "core/invest/model.hpp"
#include "core/invest/wire.hpp"
#include "core/ledger/book.hpp"
#include "core/store/invest.hpp"
#include "core/store/invest_bonds.hpp"
#include "core/store/registry.hpp"
#include "core/store/schema.hpp"
#include "core/view/invest.hpp"
#include "tools/book_data.hpp"

namespace {

using namespace vornelok;
namespace fs = std::filesystem;
namespace model = invest::model;
namespace bond = invest::bond;
using std::chrono::days;
using std::chrono::sys_days;

constexpr int kBonds = 40;
constexpr int kOperations = 20'000;
// A fixed day, not the clock's, so the generated data and the measured view do not change with the
// date of the run.
const Date kToday = std::chrono::year{2024} / 12 / 10;
const Date kFirst = std::chrono::year{2015} / 1 / 1;

Decimal dec(const std::string& text) { return *Decimal::parse(text); }

// The key that ties instruments, coupons, operations and positions together, from bond-00 to
// bond-39.
std::string uid(int i) { return fmt::format("bond-{:02}", i); }

bool save_bonds(const store::sqlite::Connection& db) {
    for (int i = 0; i < kBonds; ++i) {
        // From 200 to 3,710 days ahead, so no bond has matured by kToday.
        Date maturity = Date(sys_days(kToday) + days(200 + 90 * i));
        model::Instrument instrument{uid(i), "F" + uid(i), fmt::format("RU{:04}", i), "TQCB",
                                     fmt::format("Эмитент {} 00{}Р-0{}", i % 12, i, i % 9), "bond", "RUB",
                                     dec("1000"), maturity};
        if (!store::invest::save_instrument(db, instrument)) return false;
        bond::BondInfo info;
        info.uid = uid(i);
        info.coupons_per_year = 2;
        info.floating = i % 5 == 0;
        info.nominal = dec("1000");
        info.maturity = maturity;
        info.rating = i % 3 == 0 ? "АКРА AA(RU)" : "Эксперт РА ruBBB+";
        info.risk = i % 4 == 0 ? "высокий" : "средний";
        std::vector<bond::Coupon> coupons;
        // Walks back from maturity in steps of 182 days and stops three years before kToday. Bond
        // 0 gets 8 coupons and bond 39 gets 27.
        for (int n = 0; sys_days(maturity) - days(182 * n) > sys_days(kToday) - days(365 * 3); ++n) {
            Date day = Date(sys_days(maturity) - days(182 * n));
            // A floating bond's coupons after kToday have no known amount yet and are stored as 0.
            bool fixed = !info.floating || day <= kToday;
            // The walk goes backwards in time, so inserting at the front leaves the list in
            // ascending order of date and number.
            coupons.insert(coupons.begin(), bond::Coupon{uid(i), 1000 - n, day, dec(fixed ? "41.50" : "0"), "RUB",
                                                          "фиксированный", 182});
        }
        std::vector<bond::Event> events{{uid(i), "MTY", 1, maturity, std::nullopt, std::nullopt, ""}};
        if (!store::invest_bonds::save(db, info, coupons, events)) return false;
    }
    return true;
}

// Returns false at the first failed write, on which made_book aborts before the database is
// renamed into place.
bool save_broker(const store::sqlite::Connection& db) {
    std::vector<model::Account> accounts{{"acc-1", "Брокерский", "брокерский", kFirst, std::nullopt},
                                         {"acc-2", "Второй", "брокерский", kFirst, std::nullopt},
                                         {"acc-iis", "ИИС", "ИИС", std::chrono::year{2020} / 1 / 15, std::nullopt}};
    for (const auto& a : accounts)
        if (!store::invest::save_account(db, a)) return false;
    if (!save_bonds(db)) return false;
    std::vector<model::Operation> ops;
    auto total_days = (sys_days(kToday) - sys_days(kFirst)).count();
    for (int i = 0; i < kOperations; ++i) {
        const auto& account = accounts[i % 3];
        // Multiplying before dividing matters: 3631 / 20000 would be 0 in integers. This way the
        // days ascend, five or six operations on each, up to 9 December 2024.
        Date day = Date(sys_days(kFirst) + days(total_days * i / kOperations));
        auto at = invest::wire::Instant{sys_days(day) + std::chrono::hours(9), 0};
        // INPUT is tested first, so i = 30 is a deposit although it divides by 3. The remaining
        // multiples of 3 are coupons, and as accounts also go by i % 3, these all fall on acc-1.
        std::string kind = i % 10 == 0 ? "INPUT" : i % 3 == 0 ? "COUPON" : "BUY";
        std::optional<std::string> instrument;
        if (kind != "INPUT") instrument = uid(i % kBonds);
        std::string payment = kind == "INPUT" ? "50000" : kind == "COUPON" ? "41.5" : "-998.7";
        // Deposits to this account from before 2020, the year it opens, are left out (i = 20 is
        // the first), so fewer than kOperations are stored.
        if (account.id == "acc-iis" && kind == "INPUT" && static_cast<int>(day.year()) < 2020) continue;
        ops.push_back(model::Operation{fmt::format("op-{}", i), account.id, std::nullopt, at, day, kind, "EXECUTED",
                                       instrument, dec(payment), "RUB", std::nullopt, std::nullopt, 1, "", ""});
    }
    if (!store::invest::save_operations(db, ops)) return false;
    for (int a = 0; a < 3; ++a) {
        model::Portfolio p{accounts[a].id, dec("1500000"), "RUB", {}};
        // Every second bond, starting at the account's index: acc-1 holds the 20 even ones, acc-2
        // the 20 odd ones, acc-iis the even ones from bond-02. Together that is 59 positions
        // covering all 40 bonds.
        for (int i = a; i < kBonds; i += 2)
            p.positions.push_back(model::Position{uid(i), "bond", dec("25"), dec("990.5"), dec("1001.2"), dec("12.3"),
                                                  "RUB", dec("14.2")});
        if (!store::invest::save_portfolio(db, p, kToday, "2024-12-10T08:00:00+00:00")) return false;
    }
    return true;
}

// Loaded once and kept until the program ends. The database stays on disk between runs and
// made_book reuses it, so a change to save_broker shows only after the generated folder is deleted
// or the generator's version changes.
const bench::LoadedBook& data() {
    static const bench::LoadedBook* d =
        bench::prepared_book("invest", [](const store::sqlite::Connection& db) { return save_broker(db); });
    return *d;
}

void BM_InvestOverview(benchmark::State& state) {
    // Called before the loop so that generating and loading the book stay out of the timing.
    data();
    std::size_t positions = 0;
    for (auto _ : state) {
        auto view = view::invest::invest(data().db, data().book, true, kToday);
        if (!view) {
            state.SkipWithError(view.error().c_str());
            return;
        }
        positions = view->positions.size();
        benchmark::DoNotOptimize(view);
    }
    state.counters["positions"] = static_cast<double>(positions);
}
BENCHMARK(BM_InvestOverview)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
