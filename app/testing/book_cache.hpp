// Test support for commands that must empty the book cache: the size of the cached book, and one
// operation written straight into the database, which only a book loaded afterwards sees.
#pragma once

#include <cstddef>

#include <gtest/gtest.h>

#include "app/state.hpp"
#include "core/paths.hpp"
#include "core/store/schema.hpp"

namespace vornelok::testing {

// The number of operations in the cached book (loading it when the cache is empty).
inline std::size_t cached_ops(state::AppState& state) {
    auto n = state.with_book([](const store::sqlite::Connection&, const ledger::book::Book& book) -> Result<std::size_t> {
        return book.ops.size();
    });
    EXPECT_TRUE(n) << n.error();
    return n.value_or(0);
}

// One card purchase of an account "sber/card", behind the cache's back.
inline void write_one_operation() {
    auto db = store::schema::connect(paths::database());
    ASSERT_TRUE(db) << db.error();
    auto done = db->exec(R"sql(
        INSERT INTO account (folder, bank, name, kind) VALUES ('sber/card', 'sber', 'Карта', 'текущий');
        INSERT INTO statement (account, contract, currency, period_from, covered_to, file_sha256, imported_at)
        VALUES ('sber/card', '1', 'RUB', '2024-01-01', '2024-01-01', 'x', '2024-01-02T00:00:00');
        INSERT INTO operation (statement_id, account, contract, currency, book_date, date, amount, description, fp)
        VALUES (1, 'sber/card', '1', 'RUB', '2024-01-01', '2024-01-01', -100, 'кофе', 'fp1'))sql");
    ASSERT_TRUE(done) << done.error();
}

}  // namespace vornelok::testing
