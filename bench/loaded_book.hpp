// The generated 100,000-operation ledger opened read-only with its registry and its book loaded
// once per benchmark program, generated on first use. Views are measured over a loaded book, as
// the application runs them once its cache is filled.
#pragma once

#include <cstdlib>
#include <filesystem>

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

inline const LoadedBook& loaded_book() {
    static const LoadedBook* loaded = [] {
        namespace fs = std::filesystem;
        fs::path database = fs::path(VORNELOK_BINARY_DIR) / "bench" / "book.db";
        fs::path journal = fs::path(VORNELOK_BINARY_DIR) / "bench" / "book.ledger";
        if (!fs::exists(database) && !tools::book_data::generate(database, journal)) std::abort();
        auto db = store::schema::open_readonly(database);
        if (!db) std::abort();
        auto registry = store::registry::load(*db);
        if (!registry) std::abort();
        auto book = ledger::book::Book::load(*db, *registry);
        if (!book) std::abort();
        return new LoadedBook{std::move(*db), std::move(*registry), std::move(*book)};
    }();
    return *loaded;
}

}  // namespace vornelok::bench
