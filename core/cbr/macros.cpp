#include "core/cbr/macros.hpp"

#include <algorithm>
#include <chrono>

#include "core/regex.hpp"
#include "core/store.hpp"
#include "core/text.hpp"

namespace vornelok::cbr::macros {
namespace {

using store::sqlite::Connection;

// The page refuses curl's own user agent.
constexpr std::string_view kAgent = "Mozilla/5.0";
// The table starts on 1 December this many years back.
constexpr int kYearsBack = 2;
// What the Bank publishes: percents with two places at most; a key rate is never negative, and
// prices never fall by a hundred percent in a year; no published figure comes near 10,000 %.
constexpr int kPercentPlaces = 2;
constexpr Decimal kMostPercent(10'000);
constexpr store::Domain kKeyRate{kPercentPlaces, Decimal(0), kMostPercent, "ставка меньше нуля"};
constexpr store::Domain kInflation{kPercentPlaces, *Decimal::from_parts(-9999, kPercentPlaces), kMostPercent,
                                   "инфляция не больше −100 %"};

constexpr std::string_view kTableExists = R"sql(
    SELECT EXISTS(SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'cbr_macro'))sql";

constexpr std::string_view kUpsertMonth = R"sql(
    INSERT OR REPLACE INTO cbr_macro(month, key_rate, inflation) VALUES (?, ?, ?))sql";

constexpr std::string_view kLatest = R"sql(
    SELECT month, key_rate, inflation FROM cbr_macro ORDER BY month DESC LIMIT 1)sql";

constexpr std::string_view kKeyRates = R"sql(
    SELECT month, key_rate FROM cbr_macro)sql";

const Regex& row() {
    static const Regex re = Regex::constant(
        R"re(<tr>\s*<td>(\d\d)\.(\d{4})</td>\s*<td>([\d,]+)</td>\s*<td>(-?[\d,]+)</td>)re");
    return re;
}

std::optional<Decimal> number(std::string_view cell) {
    std::string text(text::trim(cell));
    std::replace(text.begin(), text.end(), ',', '.');
    auto value = Decimal::parse(text);
    if (!value) return std::nullopt;
    return *value;
}

std::string_view group(const Captures& captures, size_t index) {
    auto match = captures.group(index);
    return match ? match->text : std::string_view();
}

std::string address(const fetch::Site& site, Date today) {
    return fmt::format("{}/hd_base/infl/?UniDbQuery.Posted=True&UniDbQuery.From=01.12.{}&UniDbQuery.To={}",
                       site.origin(), static_cast<int>(today.year()) - kYearsBack, date::dmy(today));
}

Result<bool> table_exists(const Connection& db) {
    auto query = TRY(db.prepare(kTableExists));
    if (!TRY(query.step())) return false;
    return TRY(query.integer(0)) != 0;
}

// Any failure of the read itself, or a number that does not read, answers absent: the readers of
// the latest month only show it. A number outside its domain is refused, naming the month.
Result<std::optional<Month>> read_latest(const Connection& db) {
    auto query = db.prepare(kLatest);
    if (!query) return std::nullopt;
    auto has_row = query->step();
    if (!has_row || !*has_row) return std::nullopt;
    auto month = query->text(0);
    auto key_rate = query->text(1);
    auto inflation = query->text(2);
    if (!month || !key_rate || !inflation || !Decimal::parse(*key_rate) || !Decimal::parse(*inflation))
        return std::nullopt;
    auto key = store::number(*key_rate, kKeyRate);
    if (!key) return fail("ключевая ставка {}: {}", text::quote(*month), key.error());
    auto infl = store::number(*inflation, kInflation);
    if (!infl) return fail("инфляция {}: {}", text::quote(*month), infl.error());
    return Month{*month, *key, *infl};
}

}  // namespace

std::vector<Month> parse(std::string_view page) {
    std::vector<Month> months;
    for (const auto& captures : row().captures_all(page)) {
        auto key_rate = number(group(captures, 3));
        auto inflation = number(group(captures, 4));
        // A row the readers would refuse is skipped like one that does not read.
        if (!key_rate || !inflation || !store::within(*key_rate, kKeyRate) || !store::within(*inflation, kInflation))
            continue;
        months.push_back(Month{fmt::format("{}-{}", group(captures, 2), group(captures, 1)), *key_rate, *inflation});
    }
    return months;
}

Result<std::size_t> sync(const Connection& db, Date today, const fetch::Site& site) {
    std::string page = TRY(fetch::get(site, address(site, today), kAgent));
    auto months = parse(page);
    for (const auto& month : months)
        TRY(db.run(kUpsertMonth, month.month, month.key_rate.to_string(), month.inflation.to_string()));
    return months.size();
}

Result<std::optional<Month>> latest(const Connection& db) {
    if (!TRY(table_exists(db))) return std::nullopt;
    return read_latest(db);
}

Result<std::map<std::string, Decimal>> key_rates(const Connection& db) {
    std::map<std::string, Decimal> rates;
    if (!TRY(table_exists(db))) return rates;
    auto query = TRY(db.prepare(kKeyRates));
    while (TRY(query.step())) {
        std::string month = TRY(query.text(0));
        std::string_view text = TRY(query.text_view(1));
        // One that does not read is passed over; one past its column's domain is refused.
        if (!Decimal::parse(text)) continue;
        auto key_rate = store::number(text, kKeyRate);
        if (!key_rate) return fail("ключевая ставка {}: {}", text::quote(month), key_rate.error());
        rates.emplace(std::move(month), *key_rate);
    }
    return rates;
}

}  // namespace vornelok::cbr::macros
