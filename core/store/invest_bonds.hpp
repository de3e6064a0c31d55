// Bond reference data: the facts of each bond, its coupon schedule and its maturity,
// amortisation and call events, each replaced whole by the broker's latest answer.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/decimal.hpp"
#include "core/invest/bond.hpp"
#include "core/result.hpp"
#include "core/store/sqlite.hpp"

namespace vornelok::store::invest_bonds {

Result<std::optional<vornelok::invest::bond::BondInfo>> info(const sqlite::Connection& db, const std::string& uid);
// Writes the bond and replaces its coupons and events. A bond whose instrument is not stored is
// skipped (the answer is false): its row could not reference the instrument.
Result<bool> save(const sqlite::Connection& db, const vornelok::invest::bond::BondInfo& info,
                  const std::vector<vornelok::invest::bond::Coupon>& coupons,
                  const std::vector<vornelok::invest::bond::Event>& events);
Result<std::vector<vornelok::invest::bond::Coupon>> coupons(const sqlite::Connection& db, const std::string& uid);
Result<std::vector<vornelok::invest::bond::Event>> events(const sqlite::Connection& db, const std::string& uid);

}  // namespace vornelok::store::invest_bonds
