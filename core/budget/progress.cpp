/*
 * Rates a plan line by how much of its planned sum is still to move, treating amounts under 1 as
 * nothing.
 */
#include "core/budget/progress.hpp"

namespace vornelok::budget::progress {

std::optional<Progress> progress(const plan::Line& line, bool running) {
    if (line.mode == Mode::on_demand || !running || line.kind == plan::Kind::other) return std::nullopt;
    if (line.kind == plan::Kind::buffer) return Progress{std::nullopt, Status::stays};
    if (!line.plan) return Progress{std::nullopt, Status::unknown};
    const Decimal one(1), zero(0);
    Decimal planned = line.plan->abs();
    if (planned < one) return Progress{zero, Status::done};
    if (!line.fact) return Progress{planned, Status::unknown};
    // A negative plan flips the fact's sign: plan -1000 with fact -600 gives 600 moved and 400
    // left, so partial.
    Decimal moved = line.plan->is_negative() ? -*line.fact : *line.fact;
    Decimal left = planned - moved;
    Status status = left < one ? Status::done : moved >= one ? Status::partial : Status::pending;
    return Progress{std::max(left, zero), status};
}

}  // namespace vornelok::budget::progress
