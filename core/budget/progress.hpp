// How far one line of a running plan has come.
#pragma once

#include <optional>

#include "core/budget/plan.hpp"
#include "core/decimal.hpp"

namespace vornelok::budget::progress {

enum class Status { done, partial, pending, unknown, stays };

struct Progress {
    std::optional<Decimal> remaining;  // never below 0
    Status status = Status::unknown;
};

// Absent for a plan that is not running, an "on_demand" line and an "other" line.
std::optional<Progress> progress(const plan::Line& line, bool running);

}  // namespace vornelok::budget::progress
