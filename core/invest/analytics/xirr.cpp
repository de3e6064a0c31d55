/*
 * Solves for the rate that brings the discounted sum of the flows to zero, by halving a fixed
 * bracket whose ends give sums of opposite sign. Flows may come in any order, since each is timed
 * from the earliest date. For −100 and, 365 days later, +110 the sum is about +10900 at −99 % and
 * −90 at +1000 %, and the halving closes in on 0.1.
 */
#include "core/invest/analytics/xirr.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace vornelok::invest::analytics::xirr {
namespace {

// Above −1, so 1 + rate stays positive and its fractional powers are defined.
constexpr double kLow = -0.99;
constexpr double kHigh = 10.0;
constexpr double kYearDays = 365.0;
constexpr double kPrecision = 1e-9;
constexpr int kMaxHalvings = 200;

// +1 for zero and above, −1 below, none for NaN (unequal to every sign).
std::optional<int> sign(double value) {
    if (std::isnan(value)) return std::nullopt;
    return value < 0 ? -1 : 1;
}

bool same_sign(double a, double b) {
    auto sa = sign(a), sb = sign(b);
    return sa && sb && *sa == *sb;
}

}  // namespace

std::optional<double> xirr(const std::vector<Flow>& flows) {
    if (flows.empty()) return std::nullopt;
    bool negative = std::ranges::any_of(flows, [](const Flow& f) { return f.second < 0; });
    bool positive = std::ranges::any_of(flows, [](const Flow& f) { return f.second > 0; });
    if (!negative || !positive) return std::nullopt;
    auto base = std::chrono::sys_days(std::ranges::min_element(flows, {}, &Flow::first)->first);
    std::vector<double> years;
    years.reserve(flows.size());
    for (const auto& [day, amount] : flows)
        years.push_back(static_cast<double>((std::chrono::sys_days(day) - base).count()) / kYearDays);
    auto npv = [&](double rate) {
        double sum = 0;
        for (size_t i = 0; i < flows.size(); ++i) sum += flows[i].second / std::pow(1 + rate, years[i]);
        return sum;
    };
    double lo = kLow, hi = kHigh;
    if (same_sign(npv(lo), npv(hi))) return std::nullopt;
    // The width of 10.99 falls below 1e-9 after 34 halvings; the count is just an upper stop.
    for (int i = 0; i < kMaxHalvings && !(hi - lo < kPrecision); ++i) {
        double mid = (lo + hi) / 2;
        if (same_sign(npv(mid), npv(lo))) lo = mid;
        else hi = mid;
    }
    return (lo + hi) / 2;
}

std::optional<double> percent(const std::vector<Flow>& flows) {
    constexpr double kPercent = 100.0;
    return xirr(flows).transform([](double rate) { return rate * kPercent; });
}

}  // namespace vornelok::invest::analytics::xirr
