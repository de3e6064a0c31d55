/*
 * Gathers one dashboard reply from the account cards as of today and a ledger report over the
 * requested period. Control runs through overview: the cards give the capital, the report gives
 * the category sums, and one warnings vector is handed from helper to helper, so the order of the
 * calls is the order of the warnings in the reply. A failure inside TRY ends the whole reply,
 * while the gap and broker warnings skip what they cannot read. Amounts stay Decimal while they
 * are summed and become text when a view struct or a warning is filled.
 */
#include "core/view/overview.hpp"

#include <algorithm>
#include <chrono>
#include <set>

#include "core/cbr/fetch.hpp"
#include "core/decimal.hpp"
#include "core/invest/ledger.hpp"
#include "core/judge.hpp"
#include "core/ledger/snapshots.hpp"
#include "core/store.hpp"
#include "core/store/proposal.hpp"
#include "core/store/registry.hpp"
#include "core/view.hpp"
#include "core/view/completeness.hpp"
#include "core/view/rates.hpp"

namespace vornelok::view::overview {

namespace {

using accounts::AccountView;
using ledger::book::Op;
using store::sqlite::Connection;

// Used for the displayed rate text only; conversions multiply by the unrounded rate.
constexpr int kRatePlaces = 4;
constexpr std::string_view kRouble = "RUB";

Decimal zero() { return Decimal::from_minor(0); }

// Goes through sys_days so that a month or year end rolls over: 30.04.2024 gives 01.05.2024.
Date next_day(Date day) { return Date{std::chrono::sys_days{day} + std::chrono::days{1}}; }

// "%d.%m": the first day of a stretch whose last day names the year.
std::string day_month(Date day) { return date::dmy(day).substr(0, 5); }

// complete turns false when rub does not hold all the money: a balance has no rouble value, or a
// card that is not archived has no balance at all.
struct Capital {
    std::vector<std::pair<std::string, Decimal>> by_currency;  // first appearance
    Decimal rub = zero();
    bool complete = true;
};

// Finds the running sum of a currency or appends a zero one. The reference points into
// by_currency, so the next append may invalidate it; capital finishes with it before asking for
// another.
Decimal& sum_of(Capital& capital, const std::string& currency) {
    for (auto& [code, sum] : capital.by_currency)
        if (code == currency) return sum;
    return capital.by_currency.emplace_back(currency, zero()).second;
}

// Adds up the card balances twice, per currency and in roubles. An archived card still counts
// while it has a balance, and is passed over silently when it has none.
Result<Capital> capital(const std::vector<AccountView>& cards, std::vector<Warning>& warnings) {
    Capital c;
    for (const AccountView& card : cards) {
        if (card.balance) {
            Decimal& sum = sum_of(c, card.currency);
            // Going out of range fails the whole overview through TRY, as does a balance text that
            // does not parse, so a wrong capital is never shown.
            sum = TRY(in_range(sum.checked_add(TRY(Decimal::parse(*card.balance)))));
            if (card.balance_rub)
                c.rub = TRY(in_range(c.rub.checked_add(TRY(Decimal::parse(*card.balance_rub)))));
            else
                c.complete = false;
        } else if (!card.archived) {
            c.complete = false;
            warnings.push_back(Warning::of(
                "no_balance", fmt::format("{}: в выписках нет остатков — введите текущий остаток", card.name), card.id));
        }
    }
    // The key is false for RUB and true for the rest, and false sorts first. The sort has to be
    // stable to keep the others in order of first appearance: USD, RUB, EUR becomes RUB, USD, EUR.
    std::ranges::stable_sort(c.by_currency, [](const auto& a, const auto& b) {
        return (a.first != kRouble) < (b.first != kRouble);
    });
    return c;
}

// Makes two passes over each card's hand-entered balances: first the checks between known points,
// then the entries that disagree with the statements on their own day. Both use the same warning
// kind.
Status snapshot_warnings(const Connection& db, const std::vector<AccountView>& cards, std::vector<Warning>& warnings) {
    for (const AccountView& card : cards) {
        if (!card.has_snapshot || card.archived) continue;
        for (const auto& check : TRY(ledger::snapshots::snapshot_checks(db, card.id))) {
            // An uncovered stretch starts the day after check.from, because that day's balance is
            // already known. With from 01.03 and day 10.03.2024 the text says 02.03 to 10.03.2024.
            std::string text =
                check.covered
                    ? fmt::format("{}: ручной остаток на {} не сходится с выписками на {} {}", card.name,
                                  date::dmy(check.day), money(check.diff()), card.currency)
                    : fmt::format("{}: с {} по {} нет выписок — не учтено {} {}", card.name,
                                  day_month(next_day(check.from)), date::dmy(check.day), money(check.diff()),
                                  card.currency);
            warnings.push_back(Warning::of("snapshot", std::move(text), card.id));
        }
        for (const auto& entry : TRY(ledger::snapshots::snapshot_entries(db, card.id)))
            if (auto mismatch = entry.mismatch())
                warnings.push_back(Warning::of(
                    "snapshot",
                    fmt::format("{}: введённый остаток на {} расходится с выписками на {} {}", card.name,
                                date::dmy(entry.day), money(*mismatch), card.currency),
                    card.id));
    }
    return {};
}

Status stale_warnings(const std::vector<AccountView>& cards, std::vector<Warning>& warnings) {
    for (const AccountView& card : cards) {
        if (!card.stale || card.archived) continue;
        // Parsed only for a card already marked stale. A date that does not read is an error here,
        // whereas gap_warnings skips such a card.
        Date to = TRY(store::parse_iso(card.data_to));
        warnings.push_back(Warning::of("stale", fmt::format("{}: выписки по {}", card.name, date::dmy(to)), card.id));
    }
    return {};
}

// Looks only at currencies held in the capital, so one met solely in the period's operations is
// not named. All missing ones share a single warning, such as "USD, EUR".
void no_rate_warning(const Capital& c, const ledger::book::Rates& rates, std::vector<Warning>& warnings) {
    std::vector<std::string_view> unpriced;
    for (const auto& [currency, sum] : c.by_currency)
        if (!rates.contains(currency)) unpriced.push_back(currency);
    if (unpriced.empty()) return;
    warnings.push_back(Warning::of("no_rate", fmt::format("Нет курса ЦБ: {} — курсы загружаются с {} при запуске окна, нужна сеть",
                                                          fmt::join(unpriced, ", "), cbr::fetch::Site{}.host)));
}

// Several rates can carry different days, and the reply has room for one, so the oldest is taken:
// USD of 10 April and EUR of 12 April give 10 April. Currencies without a dated day are skipped,
// and the result is null when none has one.
std::optional<std::string> rates_day(const ledger::book::Book& book, const ledger::book::Rates& rates, Date today) {
    std::optional<Date> earliest;
    for (const auto& [currency, rate] : rates)
        if (auto dated = book.rates.dated_on(currency, today); dated && dated->day)
            earliest = earliest ? std::min(*earliest, *dated->day) : *dated->day;
    if (!earliest) return std::nullopt;
    return store::iso(*earliest);
}

// Turns the report's gaps into dated warnings. A folder without a card, an archived card, or a
// card whose data range does not parse gives none.
void gap_warnings(const ledger::report::Report& report, const ledger::book::Book& book,
                  const std::vector<AccountView>& cards, std::vector<Warning>& warnings) {
    for (const auto& [folder, stretches] : report.gaps) {
        auto card = std::ranges::find(cards, folder, &AccountView::id);
        if (card == cards.end() || card->archived) continue;
        auto from = store::parse_iso(card->data_from);
        auto to = store::parse_iso(card->data_to);
        if (!from || !to) continue;
        std::string name = completeness::account_name(book, folder);
        for (auto [first, last] : stretches) {
            // Drops a stretch lying wholly before or after the card's own data. For data of 1 to
            // 19 April, a stretch of 20 to 30 April goes and one of 6 to 10 April stays. A stretch
            // that only partly overlaps is reported uncut.
            if (first > *to || last < *from) continue;
            Warning w = Warning::of("gap", fmt::format("{}: нет выписок за {}–{}", name, day_month(first), date::dmy(last)),
                                    folder);
            // The text shortens the first day to day and month, so the full dates travel in
            // separate fields.
            w.from = store::iso(first);
            w.to = store::iso(last);
            warnings.push_back(std::move(w));
        }
    }
}

using Row = std::pair<std::string_view, Decimal>;

// Returns a reference into the report rather than a copy; merged relies on this, since its rows
// keep views of the names.
const ledger::report::Tally& tally_of(const ledger::report::CurrencyTotals& totals, List list) {
    switch (list) {
        case List::income: return totals.income_rub;
        case List::spending: return totals.spending_rub;
        case List::outside: return totals.outside_rub;
    }
    // Reached only by a value outside the enum. The switch has no default, which lets a compiler
    // warn when a new List value is not handled.
    return totals.outside_rub;
}

// The rouble rows of every currency merged by category name, in order of first appearance.
std::vector<Row> merged(const ledger::report::Report& report, List list) {
    // Each row's name is a view into the report's strings, so the rows must not outlive the
    // report. categories copies the names before it returns.
    std::vector<Row> rows;
    for (const auto& [currency, totals] : report.totals) {
        for (const auto& [name, amount] : tally_of(totals, list).entries) {
            // The amounts are already in roubles, so currencies can be added together: 100.00 from
            // the RUB totals and 20.00 from the USD totals make one row of 120.00.
            auto row = std::ranges::find(rows, std::string_view(name), &Row::first);
            if (row == rows.end())
                rows.emplace_back(name, amount);
            else
                row->second += amount;
        }
    }
    return rows;
}

// Sums the same merged rows that categories lists, so the heading and the list rest on the same
// figures. An empty list gives "0.00".
std::string total_of(const ledger::report::Report& report, List list) {
    Decimal sum = zero();
    for (const auto& [name, amount] : merged(report, list)) sum += amount;
    return money(sum);
}

// Rounds for display: 99.123456 becomes "99.1235", while 90.5 stays "90.5" without padding.
std::vector<std::pair<std::string, std::string>> rate_texts(const ledger::book::Rates& rates) {
    std::vector<std::pair<std::string, std::string>> texts;
    for (const auto& [currency, rate] : rates)
        if (currency != kRouble) texts.emplace_back(currency, rate.round_dp(kRatePlaces).to_string());
    return texts;
}

Result<std::vector<CurrencyTotal>> currency_totals(const Capital& c, const ledger::book::Rates& rates) {
    std::vector<CurrencyTotal> totals;
    for (const auto& [currency, sum] : c.by_currency) {
        CurrencyTotal t{.currency = currency, .amount = money(sum)};
        // Without a rate rub stays null and the amount in its own currency is still shown. RUB
        // takes this path too, so its rouble figure depends on its own entry in rates. A product
        // out of range fails the reply.
        if (auto rate = rates.find(currency); rate != rates.end()) t.rub = money(TRY(in_range(sum.checked_mul(rate->second))));
        totals.push_back(std::move(t));
    }
    return totals;
}

// The broker rows the ledger does not hold, one warning per broker account, for as long as the
// broker tables keep them. The broker tables are read leniently here: a value there that does
// not read fails the investments page, which names it, not the dashboard.
void broker_warnings(const Connection& db, std::vector<Warning>& warnings) {
    auto accounts = invest::ledger::unposted(db);
    if (!accounts) return;
    for (const auto& account : *accounts)
        warnings.push_back(Warning::of(kBrokerLeftOut, invest::ledger::left_out_summary(account), account.folder));
}

}  // namespace

Warning Warning::of(std::string_view kind, std::string text, std::optional<std::string> account) {
    return Warning{.kind = std::string(kind), .text = std::move(text), .account = std::move(account)};
}

Warning set_aside_warning(std::string_view pattern) {
    return Warning::of(kSetAside, judge::set_aside_text(pattern));
}

// Merges one list over the currencies, sorts it and attaches what is known of each name. The
// report and the book are only read, so it can be called once per list.
std::vector<Category> categories(const ledger::report::Report& report, const ledger::book::Book& book, List list) {
    std::set<std::string_view> by_party = party_categories(report.ops);
    std::vector<Row> rows = merged(report, list);
    // Comparing absolute values lets a large refund lead: -300.00 comes before 200.00. Rows of
    // equal size keep their order of first appearance.
    std::ranges::stable_sort(rows, [](const Row& a, const Row& b) { return a.second.abs() > b.second.abs(); });
    std::vector<Category> out;
    out.reserve(rows.size());
    for (const auto& [name, amount] : rows) {
        // A row's name need not be a category of the book; it can come from a party. The lookup
        // then gives null and the row goes out without a code.
        const category::Category* known = book.categories.by_name(name);
        out.push_back({.name = std::string(name),
                       .code = known ? plain(known->code) : std::nullopt,
                       .by_party = by_party.contains(name),
                       .rub = money(amount)});
    }
    return out;
}

// today picks the rates and the state of the cards, while start and end bound only the report, so
// the capital does not change with the chosen period.
Result<Overview> overview(const Connection& db, const ledger::book::Book& book, Date today, Date start, Date end) {
    // Taken once and shared by the cards, the capital and the currency totals, so that all of them
    // convert at the same rates.
    ledger::book::Rates rates = rates_on(book, today);
    std::vector<AccountView> cards = TRY(accounts::accounts(db, today, rates));
    std::vector<Warning> warnings;
    // Goes first among the helpers that add warnings, which puts no_balance at the head of the
    // list.
    Capital capital_now = TRY(capital(cards, warnings));
    TRY(snapshot_warnings(db, cards, warnings));
    TRY(stale_warnings(cards, warnings));
    no_rate_warning(capital_now, rates, warnings);
    std::optional<std::string> day_of_rates = rates_day(book, rates, today);

    ledger::report::Report report = TRY(ledger::report::period_report(db, book, start, end, {}));
    gap_warnings(report, book, cards, warnings);
    // After the report: its classification is where a stored rule may have been set aside.
    for (const std::string& pattern : book.set_aside()) warnings.push_back(set_aside_warning(pattern));
    for (const std::string& label : TRY(store::registry::label_conflicts(db)))
        warnings.push_back(Warning::of(
            "label_conflict", fmt::format("«{}» — название и счёта, и стороны: платежи этой стороне считаются своими "
                                          "переводами без пары. Переименуйте одно из них в справочнике",
                                          label)));
    if (std::int64_t pending = TRY(store::proposal::count(db)); pending > 0)
        warnings.push_back(Warning::of(
            "proposals", fmt::format("Агент предложил категории: {} — примените или отклоните в справочнике", pending)));

    // Counts within the period only, since report.ops holds the operations of the report's period.
    auto unmatched = static_cast<std::uint64_t>(
        std::ranges::count_if(report.ops, [&](const Op& op) { return book.missing_pair(op); }));
    std::optional<UnmatchedTotal> unmatched_total;
    // The count over all time is asked for only when the period itself has an unpaired transfer.
    // Otherwise unmatched_total stays null, even if older ones exist.
    if (unmatched > 0) {
        completeness::UnmatchedCount all = TRY(completeness::unmatched_total(db, book, today));
        warnings.push_back(Warning::of(
            "unmatched", fmt::format("Свои переводы без второй стороны: {} за период, {} с {} — не хватает выписок "
                                     "другого счёта",
                                     unmatched, all.count, date::dmy(all.since))));
        unmatched_total = UnmatchedTotal{all.count, store::iso(all.since)};
    }
    broker_warnings(db, warnings);

    std::set<std::string> unpriced;  // the dashboard warns of missing rates by its capital only
    PeriodView period{.start = store::iso(start),
                      .end = store::iso(end),
                      .income_rub = total_of(report, List::income),
                      .spending_rub = total_of(report, List::spending),
                      .income = categories(report, book, List::income),
                      .spending = categories(report, book, List::spending),
                      .outside_rub = total_of(report, List::outside),
                      .outside = categories(report, book, List::outside),
                      .unmatched = unmatched,
                      .untracked = TRY(untracked::untracked(book, report.ops, unpriced))};

    // Braced initialisers run in the order written. cards can be moved after currency_totals or
    // before it, because capital_now keeps its own copies of the currencies and sums; warnings
    // goes last, once nothing adds to it.
    return Overview{.today = store::iso(today),
                    .rates = rate_texts(rates),
                    .rates_day = std::move(day_of_rates),
                    .capital_rub = money(capital_now.rub),
                    .capital_complete = capital_now.complete,
                    .by_currency = TRY(currency_totals(capital_now, rates)),
                    .accounts = std::move(cards),
                    .period = std::move(period),
                    .unmatched_total = std::move(unmatched_total),
                    .warnings = std::move(warnings)};
}

// nullable writes an explicit null for a missing value, so the key is present either way.
void to_json(Json& out, const CurrencyTotal& v) {
    out = Json{{"currency", v.currency}, {"amount", v.amount}, {"rub", nullable(v.rub)}};
}

void to_json(Json& out, const Category& v) {
    out = Json{{"name", v.name}, {"code", nullable(v.code)}, {"by_party", v.by_party}, {"rub", v.rub}};
}

void to_json(Json& out, const PeriodView& v) {
    out = Json{{"start", v.start},
               {"end", v.end},
               {"income_rub", v.income_rub},
               {"spending_rub", v.spending_rub},
               {"income", v.income},
               {"spending", v.spending},
               {"outside_rub", v.outside_rub},
               {"outside", v.outside},
               {"unmatched", v.unmatched},
               {"untracked", v.untracked}};
}

void to_json(Json& out, const UnmatchedTotal& v) { out = Json{{"count", v.count}, {"since", v.since}}; }

void to_json(Json& out, const Warning& v) {
    out = Json{{"kind", v.kind},
               {"text", v.text},
               {"account", nullable(v.account)},
               {"from", nullable(v.from)},
               {"to", nullable(v.to)}};
}

void to_json(Json& out, const Overview& v) {
    // Starts as an object so that a reply without rates carries {} and not null.
    Json rates = Json::object();
    for (const auto& [currency, rate] : v.rates) rates[currency] = rate;
    out = Json{{"today", v.today},
               {"rates", std::move(rates)},
               {"rates_day", nullable(v.rates_day)},
               {"capital_rub", v.capital_rub},
               {"capital_complete", v.capital_complete},
               {"by_currency", v.by_currency},
               {"accounts", v.accounts},
               {"period", v.period},
               {"unmatched_total", nullable(v.unmatched_total)},
               {"warnings", v.warnings}};
}

}  // namespace vornelok::view::overview
