// The tax year as the interface shows it: money texts, whole-number percents and date texts,
// JSON fields in the order declared here and null for an absent value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/date.hpp"
#include "core/result.hpp"
#include "core/store/sqlite.hpp"

namespace vornelok::ledger::book {
// A forward declaration is enough because the book is passed by reference; code that uses its
// members needs the full header.
class Book;
}

namespace vornelok::view::tax {

// One item of `TaxYearView::self_pay`. The amount is display text, so sums have to be made before
// it is filled.
struct SelfPayView {
    std::string what;
    std::string how;
    std::string due;
    std::string amount;
};

// The optional fields are independent of one another, and each goes out as null when empty.
struct RateForecastView {
    std::string sample_month;
    std::string monthly_net;
    std::string monthly_gross;
    std::int64_t rate = 0;
    std::optional<std::int64_t> next_rate;
    std::optional<std::string> threshold;
    std::optional<std::string> from_month;
    std::optional<std::string> payout_drop;
    std::string year_end_gross;
};

// Reordering these fields breaks the designated initialisers in `tax_year`, which must follow the
// declaration.
struct TaxYearView {
    std::int32_t year = 0;
    std::string as_of;
    std::string salary_net;
    std::string salary_gross;
    std::string salary_tax;
    std::int64_t salary_rate = 0;
    std::string foreign_interest;
    std::string foreign_tax;
    std::string russian_interest;
    // Empty is not the same as a zero amount, which would be a text of its own.
    std::optional<std::string> exempt;
    std::optional<std::string> interest_base;
    std::string coupons;
    std::string dividends;
    std::string broker_withheld;
    std::optional<std::string> interest_tax;
    std::int64_t invest_rate = 0;
    std::string iis_coupons;
    std::string iis_contributed;
    std::string iis_refund;
    std::vector<SelfPayView> self_pay;
    std::string self_pay_total;  // the exact sum of the items
    // When empty, the whole forecast object is null, not an object of nulls.
    std::optional<RateForecastView> forecast;
    std::string total;
    std::vector<std::string> notes;
};

Result<TaxYearView> tax_year(const store::sqlite::Connection& db, const ledger::book::Book& book, int year,
                             Date today);

// These overloads must stay in the namespace of the views, where the JSON library finds them by
// argument-dependent lookup.
void to_json(nlohmann::ordered_json& out, const SelfPayView& v);
void to_json(nlohmann::ordered_json& out, const RateForecastView& v);
void to_json(nlohmann::ordered_json& out, const TaxYearView& v);

}  // namespace vornelok::view::tax
