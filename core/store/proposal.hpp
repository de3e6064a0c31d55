// Category proposals written into the database by an outside agent, as the dashboard counts them.
#pragma once

#include <cstdint>

#include "core/result.hpp"
#include "core/store/sqlite.hpp"

namespace vornelok::store::proposal {

// Proposals still waiting for the user (status "new"); 0 without a `proposal` table.
Result<std::int64_t> count(const sqlite::Connection& db);

}  // namespace vornelok::store::proposal
