// Storing a parsed statement: a generated 10,000-operation statement (already parsed) imported
// into a fresh database, and imported again as another file of the same statement, where every
// day is equal and only the statement row is written.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <optional>
#include <string>

#include <fmt/format.h>
#include <unistd.h>

#include "core/registry.hpp"
#include "core/statement.hpp"
#include "core/store/import.hpp"
#include "core/store/schema.hpp"

namespace {

namespace fs = std::filesystem;
using namespace vornelok;

constexpr std::size_t kOperations = 10'000;
constexpr std::string_view kContract = "40817810000000000001";

// Deterministic, so the benchmarks here work on equal statements. The 10,000 operations go round
// the year 27 times and 118 days more, which leaves 27 or 28 on each day.
statement::Statement generated() {
    statement::Statement s;
    s.bank = "sber";
    s.contract = kContract;
    s.currency = "RUB";
    auto first = std::chrono::sys_days(Date(std::chrono::year(2024), std::chrono::January, std::chrono::day(1)));
    s.period_from = Date(first);
    // 2024 is a leap year: 365 days after 1 January is 31 December, and i % 366 below reaches
    // exactly these days, so no operation falls outside the period.
    s.period_to = Date(first + std::chrono::days(365));
    for (std::size_t i = 0; i < kOperations; ++i) {
        auto day = Date(first + std::chrono::days(i % 366));
        // The cast comes before the minus because i is unsigned and negating it would wrap.
        // Amounts run from -100 to -370063 minor units without repeating, as 9999 * 37 stays below
        // 500000.
        auto amount = Decimal::from_minor(-static_cast<std::int64_t>(100 + i * 37 % 500000));
        auto op = statement::Operation::make(day, amount, fmt::format("Покупка MAGAZIN {} Moscow RUS", i % 997));
        op.time = fmt::format("{:02}:{:02}", i % 24, i % 60);
        op.doc_id = std::to_string(100000 + i);
        s.operations.push_back(std::move(op));
    }
    return s;
}

// The key is the contract number that generated() puts in the statement; change both together.
registry::Registry one_account() {
    registry::Registry r;
    r.accounts[std::string(kContract)] = registry::Account{
        .bank = "sber", .number = std::string(kContract), .folder = "sber/karta", .name = "Карта"};
    return r;
}

// A database in a temporary folder of its own, which lives as long as the object.
struct Database {
    fs::path dir;
    std::optional<store::sqlite::Connection> db;

    explicit Database(const fs::path& template_file) {
        // The name depends on the process alone, so only one Database may exist at a time: a
        // second would delete the folder of the first.
        dir = fs::temp_directory_path() / fmt::format("vornelok-bench-import-{}", ::getpid());
        fs::remove_all(dir);
        fs::create_directories(dir);
        fs::copy_file(template_file, dir / "vornelok.db");
        db.emplace(std::move(*store::schema::connect(dir / "vornelok.db")));
    }
    ~Database() {
        // Members are destroyed after this body, so the connection is closed by hand before its
        // files are removed.
        db.reset();
        fs::remove_all(dir);
    }
};

// The schema is created once per process; each fresh database then costs only a file copy.
const fs::path& template_file() {
    static const fs::path file = [] {
        auto path = fs::temp_directory_path() / fmt::format("vornelok-bench-template-{}.db", ::getpid());
        fs::remove(path);
        (void)store::schema::connect(path);
        // The connection above was a temporary and is already closed, so the file is not in use
        // when it is copied.
        return path;
    }();
    return file;
}

void BM_ImportFirst(benchmark::State& state) {
    auto statement = generated();
    auto registry = one_account();
    for (auto _ : state) {
        state.PauseTiming();
        std::optional<Database> fresh(std::in_place, template_file());
        state.ResumeTiming();
        auto stored = store::import::import_statement(*fresh->db, statement, registry, "first", std::nullopt);
        if (!stored || stored->added != kOperations) state.SkipWithError("import failed");
        // Without the explicit reset the destructor would run at the end of the scope, with the
        // clock going, and removing the folder would count as import time.
        state.PauseTiming();
        fresh.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kOperations);
}

void BM_ImportAgainEveryDayEqual(benchmark::State& state) {
    auto statement = generated();
    auto registry = one_account();
    Database base(template_file());
    (void)store::import::import_statement(*base.db, statement, registry, "first", std::nullopt);
    std::size_t copy = 0;
    for (auto _ : state) {
        // Each pass gives a new file name, so the statement is never offered twice under the same
        // one. The database is not reset and carries over from pass to pass.
        auto stored = store::import::import_statement(*base.db, statement, registry, fmt::format("copy-{}", ++copy),
                                                      std::nullopt);
        if (!stored || stored->added != 0) state.SkipWithError("re-import wrote operations");
    }
    state.SetItemsProcessed(state.iterations() * kOperations);
}

// The part of every import that does not touch the database.
void BM_Fingerprints(benchmark::State& state) {
    auto statement = generated();
    for (auto _ : state)
        for (const auto& op : statement.operations) benchmark::DoNotOptimize(store::import::fingerprint(op));
    state.SetItemsProcessed(state.iterations() * kOperations);
}

BENCHMARK(BM_Fingerprints)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportFirst)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportAgainEveryDayEqual)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
