// Writing the default categories into a database, as the hooks of the two migrations that bring
// the category tables. Both run inside their migration's transaction.
#pragma once

#include "core/result.hpp"
#include "core/store/sqlite.hpp"

namespace vornelok::store::category {

// The first table, positions from 0, then parties with the legacy incoming kind "salary" move
// to the salary category.
Status seed(const sqlite::Connection& db);
// The second table: missing categories created where allowed, rules added by category name.
Status seed_v4(const sqlite::Connection& db);

}  // namespace vornelok::store::category
