// period_report START END: the period report of the data directory as JSON, for debugging.
#include <cstdio>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/date.hpp"
#include "core/ledger/book.hpp"
#include "core/ledger/report.hpp"
#include "core/paths.hpp"
#include "core/store/registry.hpp"
#include "core/store/schema.hpp"
#include "core/sys/pages.hpp"
#include "core/view.hpp"

namespace {

using namespace vornelok;
using nlohmann::ordered_json;

// Starts from an explicit object so that a tally without entries prints as {} and not as null. The
// keys keep the order in which the entries are iterated.
ordered_json tally(const ledger::report::Tally& t) {
    ordered_json out = ordered_json::object();
    for (const auto& [name, sum] : t.entries) out[name] = view::money(sum);
    return out;
}

// Flattens the report into one JSON object whose keys print in the order they are set here,
// because ordered_json keeps insertion order. Sections that may be empty start as an explicit
// object or array, so they stay present with the right type.
ordered_json to_json(const ledger::report::Report& r) {
    ordered_json out;
    out["start"] = date::ymd(r.start);
    out["end"] = date::ymd(r.end);
    ordered_json totals = ordered_json::object();
    for (const auto& [currency, t] : r.totals) {
        totals[currency] = {{"income", tally(t.income)},       {"spending", tally(t.spending)},
                            {"income_rub", tally(t.income_rub)}, {"spending_rub", tally(t.spending_rub)},
                            {"outside", tally(t.outside)},     {"outside_rub", tally(t.outside_rub)},
                            {"conversions", view::money(t.conversions)}, {"unpaired", view::money(t.unpaired)},
                            {"net", view::money(t.net)}};
    }
    out["totals"] = totals;
    out["missing"] = r.missing;
    // Only the number of operations is printed; the unmatched ones below are listed in full.
    out["operations"] = r.ops.size();
    ordered_json unmatched = ordered_json::array();
    for (const auto& op : r.unmatched)
        unmatched.push_back({{"id", op.id}, {"account", op.account()}, {"amount", view::money(op.amount)},
                             {"flow", ledger::book::flow_word(op.flow)}});
    out["unmatched"] = unmatched;
    ordered_json gaps = ordered_json::object();
    // The first push_back turns the null made by gaps[account] into an array, so an account
    // without spans gets no key at all. Each span becomes a pair, as in "acc": [["2024-01-05",
    // "2024-01-09"]].
    for (const auto& [account, spans] : r.gaps)
        for (const auto& [first, last] : spans) gaps[account].push_back({date::ymd(first), date::ymd(last)});
    out["gaps"] = gaps;
    ordered_json rates = ordered_json::object();
    for (const auto& [currency, rate] : r.rates) rates[currency] = rate.to_string();
    out["rates"] = rates;
    return out;
}

// Each step needs the one before it: the book is loaded with the registry, and the report is
// computed from the book. The dates are parsed first, so a malformed one ends the run before the
// database is opened.
Result<ordered_json> run(std::string_view start_text, std::string_view end_text) {
    Date start = TRY(date::parse_ymd(start_text));
    Date end = TRY(date::parse_ymd(end_text));
    auto db = TRY(store::schema::open_readonly(paths::database(), store::schema::Threads::one));
    auto registry = TRY(store::registry::load(db));
    auto book = TRY(ledger::book::Book::load(db, registry));
    auto report = TRY(ledger::report::period_report(db, book, start, end, {}));
    return to_json(report);
}

}  // namespace

int main(int argc, char** argv) {
    sys::keep_freed_memory();
    if (argc != 3) {
        fmt::print(stderr, "использование: period_report НАЧАЛО КОНЕЦ (даты ГГГГ-ММ-ДД)\n");
        return 2;
    }
    // Errors go to stderr, which leaves stdout with either the complete JSON or nothing.
    auto out = run(argv[1], argv[2]);
    if (!out) {
        fmt::print(stderr, "{}\n", out.error());
        return 1;
    }
    fmt::print("{}\n", out->dump(2));
    return 0;
}
