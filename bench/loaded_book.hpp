// The generated 100,000-operation ledger opened read-only with its registry and its book loaded
// once per benchmark program, generated on first use. Views are measured over a loaded book, as
// the application runs them once its cache is filled.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string_view>

#include "core/ledger/book.hpp"
#include "core/store/registry.hpp"
#include "core/store/schema.hpp"
#include "tools/book_data.hpp"

namespace vornelok::bench {

struct LoadedBook {
    store::sqlite::Connection db;
    registry::Registry registry;
    ledger::book::Book book;
};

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

inline const LoadedBook& loaded_book() {
    static const LoadedBook* loaded = [] {
        namespace fs = std::filesystem;
        fs::path database = fs::path(VORNELOK_BINARY_DIR) / "bench" / "book.db";
        fs::path journal = fs::path(VORNELOK_BINARY_DIR) / "bench" / "book.ledger";
        if (!fs::exists(database) && !tools::book_data::generate(database, journal)) std::abort();
        return open_loaded(database);
    }();
    return *loaded;
}

// The generated ledger under its own name in the bench folder, with `prepare` run on it once when
// it is made (budget parameters, broker data), then loaded. The copy is renamed into place only
// when prepared, so an interrupted run leaves nothing half made.
inline const LoadedBook* prepared_book(std::string_view name,
                                       const std::function<bool(const store::sqlite::Connection&)>& prepare) {
    namespace fs = std::filesystem;
    fs::path database = fs::path(VORNELOK_BINARY_DIR) / "bench" / name;
    if (!fs::exists(database)) {
        fs::path scratch = database;
        scratch += ".new";
        fs::remove(scratch);
        if (!tools::book_data::generate(scratch, "")) std::abort();
        auto db = store::schema::connect(scratch);
        if (!db || !prepare(*db)) std::abort();
        fs::rename(scratch, database);
    }
    return open_loaded(database);
}

}  // namespace vornelok::bench
