// One broker synchronisation: every broker account, its operations, today's portfolio, the
// instruments met, the bond reference data and the daily closes, then each account's value
// history rebuilt. Each stored step commits on its own; the first failure ends the call and what
// was committed stays, so the next synchronisation repeats only what is missing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/date.hpp"
#include "core/invest/api.hpp"
#include "core/invest/model.hpp"
#include "core/invest/wire.hpp"
#include "core/result.hpp"
#include "core/store/sqlite.hpp"

namespace vornelok::invest::sync {

// A broker account left without value history, and why.
struct NoHistory {
    std::string account;
    std::string name;
    std::string why;

    bool operator==(const NoHistory&) const = default;
};

struct SyncCounts {
    std::uint64_t accounts = 0;
    std::uint64_t operations = 0;
    std::uint64_t new_operations = 0;
    std::uint64_t instruments = 0;
    std::uint64_t positions = 0;
    std::uint64_t bonds = 0;
    std::uint64_t history = 0;
    // The accounts left without value history.
    std::vector<NoHistory> no_history = {};

    bool operator==(const SyncCounts&) const = default;
};

// The value history rewritten: the rows written, and the accounts whose history could not be
// computed.
struct Histories {
    std::uint64_t rows = 0;
    std::vector<NoHistory> missing = {};
};

Result<SyncCounts> sync(const store::sqlite::Connection& db, api::Api& api, wire::Instant now);
// Fetches the missing closes of every traded instrument and rewrites every account's history (an
// account whose figures leave the decimal's range gets none, and is named with why).
Result<Histories> refresh_history(const store::sqlite::Connection& db, api::Api& api, Date today);

}  // namespace vornelok::invest::sync
