/*
 * Keeps the daily rates in step with the Bank and answers lookups from memory. A synchronisation
 * gathers the wanted currencies, loads the stored rates and fetches the Bank's code list once;
 * then, currency by currency, it downloads a window of days and writes it in one transaction. The
 * loaded snapshot serves to find where each window starts, and it is not updated by the writes, so
 * a caller must load again to see new rates.
 */
#include "core/cbr/rates.hpp"

#include <chrono>
#include <iterator>

#include "core/store.hpp"
#include "core/text.hpp"

namespace vornelok::cbr {
namespace {

using store::sqlite::Connection;

// The window re-reads a week before the last stored day, so late corrections by the Bank arrive.
constexpr std::chrono::days kLookBack{7};
// The Bank sets a rate ahead of the day it applies to, so tomorrow's may already be out: on 9
// March the window ends on 10 March.
constexpr std::chrono::days kLookAhead{1};
// Lookups answer the rouble without the table; kWantedCurrencies repeats the same code in its text
// to keep it out of the downloads.
constexpr std::string_view kRouble = "RUB";

constexpr std::string_view kTableExists = R"sql(
    SELECT EXISTS(SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'cbr_rate'))sql";

constexpr std::string_view kSelectRates = R"sql(
    SELECT currency, day, rate FROM cbr_rate)sql";

// Statement currencies and the currencies of broker positions, each from its first day.
constexpr std::string_view kWantedCurrencies = R"sql(
    SELECT currency, MIN(first_day) FROM (
        SELECT currency, period_from AS first_day FROM statement WHERE currency <> 'RUB'
        UNION ALL
        SELECT currency, day FROM invest_position WHERE currency <> 'RUB')
    GROUP BY currency)sql";

// The last condition leaves a row with an equal rate untouched, so it does not count as a change.
constexpr std::string_view kUpsertRate = R"sql(
    INSERT INTO cbr_rate(currency, day, rate) VALUES (?, ?, ?)
    ON CONFLICT(currency, day) DO UPDATE SET rate = excluded.rate WHERE rate <> excluded.rate)sql";

// Goes through a count of days, so month ends and leap years come out right: 1 March 2024 less 7
// days is 23 February.
Date shift(Date day, std::chrono::days by) { return Date(std::chrono::sys_days(day) + by); }

struct Wanted {
    std::string currency;
    std::string first_day;  // the first day of its earliest statement, as stored
};

// The days are ISO text, so MIN picks the earliest one.
Result<std::vector<Wanted>> wanted_currencies(const Connection& db) {
    auto query = TRY(db.prepare(kWantedCurrencies));
    std::vector<Wanted> wanted;
    while (TRY(query.step())) wanted.push_back(Wanted{TRY(query.text(0)), TRY(query.text(1))});
    return wanted;
}

// The service id of the first list entry with exactly this ISO code.
Result<std::string> service_id(const std::vector<fetch::Code>& list, const std::string& currency) {
    // The first entry with the code decides: if its id is unfit, the answer is an error and no
    // later entry is tried.
    for (const auto& code : list) {
        if (code.iso != currency) continue;
        if (!fetch::valid_id(code.id)) return fail("курс ЦБ {}: недопустимый код валюты {}", currency, text::quote(code.id));
        return code.id;
    }
    return fail("у ЦБ нет курса {}", currency);
}

Result<std::uint64_t> store_series(const Connection& db, const std::string& currency,
                                   const std::vector<fetch::DayRate>& series) {
    // A return before the commit below drops what was written for this currency.
    auto transaction = TRY(store::sqlite::Transaction::write(db));
    auto upsert = TRY(db.prepare(kUpsertRate));
    std::uint64_t changed = 0;
    for (const auto& [day, rate] : series) {
        // A statement that has run must be reset before SQLite accepts new values for it.
        TRY(upsert.reset());
        TRY(upsert.bind_all(currency, store::iso(day), rate.to_string()));
        TRY(upsert.run());
        // SQLite reports the changes of the latest statement alone, hence the sum: 1 for a new or
        // corrected day, 0 for an identical one.
        changed += static_cast<std::uint64_t>(db.changes());
    }
    TRY(transaction.commit());
    return changed;
}

Result<Synced> sync_currency(const Connection& db, const fetch::Site& site, const CbrRates& rates,
                             const Wanted& wanted, const std::string& id, Date today) {
    auto stored_last = rates.last_day(wanted.currency);
    Date from = stored_last.value_or(Date{});
    // The first wanted day is needed, and parsed, only while nothing is stored for the currency.
    if (!stored_last) from = TRY(store::parse_iso(wanted.first_day));
    // The week back applies to a first download too, so a first day without a rate of its own can
    // find an earlier one. The download ends before store_series opens its transaction, so no
    // write lock is held while the network is slow.
    auto series = TRY(fetch::dynamic(site, id, shift(from, -kLookBack), shift(today, kLookAhead)));
    std::uint64_t changed = TRY(store_series(db, wanted.currency, series));
    return Synced{wanted.currency, changed, series.empty() ? stored_last : series.back().day};
}

}  // namespace

Result<CbrRates> CbrRates::load(const Connection& db) {
    CbrRates rates;
    auto exists = TRY(db.prepare(kTableExists));
    if (!TRY(exists.step()) || TRY(exists.integer(0)) == 0) return rates;
    auto query = TRY(db.prepare(kSelectRates));
    while (TRY(query.step())) {
        std::string currency = TRY(query.text(0));
        std::string day_text = TRY(query.text(1));
        auto rate = store::number(TRY(query.text_view(2)), fetch::kRates);
        // A single bad row fails the whole load, and with it the synchronisation.
        if (!rate) return fail("курс ЦБ {} {}: {}", currency, day_text, rate.error());
        Date day = TRY(store::parse_iso(day_text));
        rates.rates_[currency][day] = *rate;
    }
    return rates;
}

std::optional<DatedRate> CbrRates::dated_on(std::string_view currency, Date day) const {
    if (currency == kRouble) return DatedRate{Decimal(1), std::nullopt};
    auto series = rates_.find(currency);
    if (series == rates_.end()) return std::nullopt;
    // Finds the first stored day after the asked one; the entry before it is the answer. With 1
    // and 5 March stored, 4 March finds the 5th and steps back to the 1st.
    auto after = series->second.upper_bound(day);
    // Every stored day is later than the asked one, so there is nothing to step back to.
    if (after == series->second.begin()) return std::nullopt;
    auto used = std::prev(after);
    return DatedRate{used->second, used->first};
}

std::optional<Decimal> CbrRates::on(std::string_view currency, Date day) const {
    auto dated = dated_on(currency, day);
    if (!dated) return std::nullopt;
    return dated->rate;
}

std::optional<Date> CbrRates::last_day(std::string_view currency) const {
    auto series = rates_.find(currency);
    if (series == rates_.end() || series->second.empty()) return std::nullopt;
    return series->second.rbegin()->first;
}

SyncReport sync_all(const Connection& db, Date today, const fetch::Site& site) {
    SyncReport report;
    // Keeps the error of a currency skipped earlier, if there is one, over the new one. It moves
    // the report out, so the caller must return at once.
    auto stop = [&report](std::string error) {
        report.error = report.error.value_or(std::move(error));
        return std::move(report);
    };
    auto wanted = wanted_currencies(db);
    if (!wanted) return stop(wanted.error());
    // Leaves before any request when there is nothing to download.
    if (wanted->empty()) return report;
    auto rates = CbrRates::load(db);
    if (!rates) return stop(rates.error());
    auto list = fetch::codes(site);
    if (!list) return stop(list.error());

    for (const auto& currency : *wanted) {
        auto id = service_id(*list, currency.currency);
        if (!id) {
            report.error = report.error.value_or(id.error());
            continue;
        }
        auto done = sync_currency(db, site, *rates, currency, *id, today);
        if (!done) return stop(done.error());
        report.synced.push_back(std::move(*done));
    }
    return report;
}

// On an error the list of stored currencies is dropped from the answer, though their rows stay in
// the database.
Result<std::vector<Synced>> sync(const Connection& db, Date today, const fetch::Site& site) {
    auto report = sync_all(db, today, site);
    if (report.error) return fail(std::move(*report.error));
    return std::move(report.synced);
}

}  // namespace vornelok::cbr
