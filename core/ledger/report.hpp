// Period report and coverage gaps: what happened between two days, and which of those days no
// imported statement covers.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/date.hpp"
#include "core/result.hpp"
#include "core/store/sqlite.hpp"

namespace vornelok::ledger::report {

// Account folder → its uncovered stretches (first day, last day), in day order.
using Gaps = std::map<std::string, std::vector<std::pair<Date, Date>>>;

// The days from `start` to `end` (both included) that no statement of an account covers. An
// account whose earliest statement opens with exactly zero is taken to have been opened by it.
// Accounts without statements, or without a gap, are absent.
Result<Gaps> coverage_gaps(const store::sqlite::Connection& db, Date start, Date end);

}  // namespace vornelok::ledger::report
