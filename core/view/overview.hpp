// The dashboard of a period: today's rates, the account cards, capital by currency and in
// roubles, the period's income, spending and outside sums by category, the transfers to own
// accounts kept without statements, and the warnings that say what is missing or inconsistent.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/date.hpp"
#include "core/ledger/book.hpp"
#include "core/ledger/report.hpp"
#include "core/result.hpp"
#include "core/store/sqlite.hpp"
#include "core/view/accounts.hpp"
#include "core/view/json.hpp"
#include "core/view/untracked.hpp"

namespace vornelok::view::overview {

struct CurrencyTotal {
    std::string currency = {};
    std::string amount = {};
    std::optional<std::string> rub = {};  // null without a rate
};

struct Category {
    std::string name = {};
    std::optional<std::string> code = {};
    bool by_party = false;
    std::string rub = {};
};

struct PeriodView {
    std::string start = {};
    std::string end = {};
    std::string income_rub = {};
    std::string spending_rub = {};
    std::vector<Category> income = {};
    std::vector<Category> spending = {};
    std::string outside_rub = {};
    std::vector<Category> outside = {};
    std::uint64_t unmatched = 0;
    untracked::Untracked untracked = {};
};

struct UnmatchedTotal {
    std::uint64_t count = 0;
    std::string since = {};
};

// The kinds are fixed words the interface keys its icons and order on.
struct Warning {
    std::string kind = {};
    std::string text = {};
    std::optional<std::string> account = {};
    std::optional<std::string> from = {};
    std::optional<std::string> to = {};

    // A warning without dates.
    static Warning of(std::string_view kind, std::string text, std::optional<std::string> account = std::nullopt);
};

struct Overview {
    std::string today = {};
    std::vector<std::pair<std::string, std::string>> rates = {};  // code → rate text, RUB left out
    std::optional<std::string> rates_day = {};
    std::string capital_rub = {};
    bool capital_complete = true;
    std::vector<CurrencyTotal> by_currency = {};  // RUB first
    std::vector<accounts::AccountView> accounts = {};
    PeriodView period = {};
    std::optional<UnmatchedTotal> unmatched_total = {};
    std::vector<Warning> warnings = {};
};

// The kind of the warnings that name the broker rows the ledger does not hold.
inline constexpr std::string_view kBrokerLeftOut = "broker";
// The kind of the warning that names a stored alias or rule set aside as too costly.
inline constexpr std::string_view kSetAside = "pattern";
// That warning for one pattern (the anonymised display passes a stand-in for the text).
Warning set_aside_warning(std::string_view pattern);

// Which of the report's per-currency category lists to merge.
enum class List { income, spending, outside };

Result<Overview> overview(const store::sqlite::Connection& db, const ledger::book::Book& book, Date today, Date start,
                          Date end);

// One row per category name over every currency, largest absolute amount first.
std::vector<Category> categories(const ledger::report::Report& report, const ledger::book::Book& book, List list);

void to_json(Json& out, const CurrencyTotal& v);
void to_json(Json& out, const Category& v);
void to_json(Json& out, const PeriodView& v);
void to_json(Json& out, const UnmatchedTotal& v);
void to_json(Json& out, const Warning& v);
void to_json(Json& out, const Overview& v);

}  // namespace vornelok::view::overview
