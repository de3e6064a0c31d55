// The generated 100,000-operation ledger, in its realistic and its all-distinct variant, opened
// read-only with its registry and its book loaded once per benchmark program, generated on first
// use. Views are measured over a loaded book, as the application runs them once its cache is
// filled.
//
// Generated files are named by the generator's version and the variant, and are written under a
// name of this process, then renamed into place, the database last: a database in place is
// complete, and two runs never share a half-written file.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "core/ledger/book.hpp"
#include "core/store/registry.hpp"
#include "core/store/schema.hpp"
#include "tools/book_data.hpp"

namespace vornelok::bench {

using tools::book_data::Distinct;

inline constexpr Distinct kVariants[] = {Distinct::realistic, Distinct::all};

struct LoadedBook {
    store::sqlite::Connection db;
    registry::Registry registry;
    ledger::book::Book book;
};

// Where a variant's files live: a data folder as the application keeps one (its database at
// data/vornelok.db, so whole programs run on it with VORNELOK_DATA) and the ledger-cli journal.
struct BookFiles {
    std::filesystem::path data_dir;
    std::filesystem::path database;
    std::filesystem::path journal;
};

inline BookFiles book_files(std::string_view name, Distinct variant) {
    namespace fs = std::filesystem;
    std::string stem = fmt::format("{}-v{}-{}", name, tools::book_data::kVersion, tools::book_data::distinct_name(variant));
    fs::path dir = fs::path(VORNELOK_BINARY_DIR) / "bench" / stem;
    return {dir, dir / "data" / "vornelok.db", dir / "book.ledger"};
}

// `path` under a name of this process, beside it.
inline std::filesystem::path scratch(const std::filesystem::path& path) {
    std::filesystem::path out = path;
    out += fmt::format(".{}.new", ::getpid());
    return out;
}

// The variant's files, generated (and then changed by `prepare`, when given) the first time.
inline BookFiles made_book(std::string_view name, Distinct variant,
                           const std::function<bool(const store::sqlite::Connection&)>& prepare = {}) {
    namespace fs = std::filesystem;
    BookFiles files = book_files(name, variant);
    if (fs::exists(files.database) && fs::exists(files.journal)) return files;
    fs::create_directories(files.database.parent_path());
    fs::path database = scratch(files.database), journal = scratch(files.journal);
    if (!tools::book_data::generate(database, journal, {.distinct = variant})) std::abort();
    if (prepare) {
        auto db = store::schema::connect(database);
        if (!db || !prepare(*db)) std::abort();
    }
    fs::rename(journal, files.journal);
    fs::rename(database, files.database);
    return files;
}

// Opens a generated database read-only and loads its book; a benchmark cannot run without it.
inline const LoadedBook* open_loaded(const std::filesystem::path& database) {
    auto db = store::schema::open_readonly(database, store::schema::Threads::one);
    if (!db) std::abort();
    auto registry = store::registry::load(*db);
    if (!registry) std::abort();
    auto book = ledger::book::Book::load(*db, *registry);
    if (!book) std::abort();
    return new LoadedBook{std::move(*db), std::move(*registry), std::move(*book)};
}

inline const LoadedBook& loaded_book(Distinct variant = Distinct::realistic) {
    static const LoadedBook* realistic = nullptr;
    static const LoadedBook* all = nullptr;
    const LoadedBook*& loaded = variant == Distinct::all ? all : realistic;
    if (!loaded) loaded = open_loaded(made_book("book", variant).database);
    return *loaded;
}

// The generated ledger under its own name, with `prepare` run on it once when it is made (budget
// parameters, broker data), then loaded.
inline const LoadedBook* prepared_book(std::string_view name,
                                       const std::function<bool(const store::sqlite::Connection&)>& prepare,
                                       Distinct variant = Distinct::realistic) {
    return open_loaded(made_book(name, variant, prepare).database);
}

// Registers `fn(state, args...)` under `name`, timed in milliseconds.
template <class Fn, class... Args>
void add_ms(const std::string& name, Fn fn, Args... args) {
    benchmark::RegisterBenchmark(name.c_str(), fn, args...)->Unit(benchmark::kMillisecond);
}

// "/realistic" or "/all": the variant's part of a benchmark's name.
inline std::string variant_suffix(Distinct variant) {
    return fmt::format("/{}", tools::book_data::distinct_name(variant));
}

}  // namespace vornelok::bench
