// The value history of all broker accounts together: the stored daily rows of every account
// merged into one series (each account counted at its latest row on or before the day) beside the
// net roubles put in up to the day.
#pragma once

#include <string>
#include <vector>

#include "core/result.hpp"
#include "core/store/sqlite.hpp"
#include "core/view/json.hpp"

namespace vornelok::view::invest_history {

struct HistoryPoint {
    std::string day;
    std::string value;  // cash + securities
    std::string cash;
    std::string securities;
    std::string invested;  // net deposits up to and including the day

    bool operator==(const HistoryPoint&) const = default;
};

// Ascending days: the union of the days of all accounts' rows.
Result<std::vector<HistoryPoint>> history(const store::sqlite::Connection& db);

void to_json(Json& out, const HistoryPoint& v);

}  // namespace vornelok::view::invest_history
