// Bond reference data beyond the instrument record: coupons a year, flags, call date, risk,
// sector, rating, nominal and maturity; the coupon schedule; the maturity, amortisation and call
// events. Read from the broker's answers with the rules of the broker model, and back from a
// stored bond row.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/date.hpp"
#include "core/decimal.hpp"
#include "core/result.hpp"
#include "core/store/sqlite.hpp"

namespace vornelok::invest::bond {

struct BondInfo {
    std::string uid;
    std::int64_t coupons_per_year = 0;
    bool floating = false;
    bool amortization = false;
    bool perpetual = false;
    bool subordinated = false;
    std::optional<Date> call_date;
    std::string risk;  // "низкий", "средний", "высокий" or empty
    std::string sector;
    std::string rating;  // "agency level" of the latest dated rating
    bool qualified = false;
    std::optional<Decimal> nominal;
    std::optional<Date> maturity;

    bool operator==(const BondInfo&) const = default;
};

struct Coupon {
    std::string instrument;
    std::int64_t number = 0;
    Date day;
    Decimal pay;  // of one bond; 0 while a floating coupon is not fixed
    std::string currency;
    std::string kind;  // "фиксированный", "плавающий", …
    std::int64_t period = 0;  // days

    bool operator==(const Coupon&) const = default;
};

struct Event {
    std::string instrument;
    std::string kind;  // "MTY" (maturity or amortisation) or "CALL" (offer)
    std::int64_t number = 0;
    Date day;
    std::optional<Decimal> pay;    // per bond
    std::optional<Decimal> value;  // percent of the nominal
    std::string note;

    bool operator==(const Event&) const = default;
};

std::optional<BondInfo> info(const nlohmann::json& answer);
std::vector<Coupon> coupons(const nlohmann::json& answer, const std::string& uid);
std::vector<Event> events(const nlohmann::json& answer, const std::string& uid);

// The current row of "SELECT coupons_per_year, floating, amortization, perpetual, subordinated,
// call_date, risk, sector, rating, qualified, nominal, maturity FROM invest_bond …" as the bond
// `uid`. Unreadable dates and nominal are absent; a NULL where a value must be fails.
Result<BondInfo> from_row(const store::sqlite::Query& row, const std::string& uid);

}  // namespace vornelok::invest::bond
