/*
 * Gathers the own transfers that lack a pair and shows where statements are absent. `completeness`
 * takes the all-time report, groups its unpaired operations by account and by the bank or title of
 * their text, sums them in roubles, and orders the groups by turnover. Coverage gaps and untracked
 * accounts are then added to the same reply. The groups hold pointers into the report's
 * operations, so the report has to stay alive until the views are built.
 */
#include "core/view/completeness.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <tuple>
#include <utility>

#include "core/decimal.hpp"
#include "core/regex.hpp"
#include "core/store.hpp"
#include "core/title.hpp"
#include "core/view.hpp"
#include "core/view/query.hpp"
#include "core/view/turnover.hpp"

namespace vornelok::view::completeness {

namespace {

using ledger::book::Op;
using store::sqlite::Query;

// One row per account, from its earliest statement start to its latest covered day. `span_row`
// reads the columns by position.
constexpr auto kSpans = R"sql(
    SELECT account, MIN(period_from), MAX(covered_to) FROM statement GROUP BY account)sql";

// The pattern is matched against an operation's text, and the bank is the answer when it fits.
struct BankRow {
    std::string_view pattern;
    Bank bank;
};

// Tried in this order: a text naming two banks goes to the first.
constexpr std::array<BankRow, 11> kBanks{{
    {R"(ДОМ\.?\s?РФ)", {"ДОМ.РФ", "dom-rf"}},
    {"Т-Банк|Тинькофф|Tinkoff", {"Т-Банк", "t-bank"}},
    {"Альфа|Alfa", {"Альфа-Банк", "alfa"}},
    {"Wildberries|Вайлдберриз", {"Wildberries Банк", std::nullopt}},
    {"Озон|Ozon", {"Озон Банк", "ozon"}},
    {"Яндекс|Yandex", {"Яндекс Банк", "yandex"}},
    {"Сбер", {"Сбербанк", "sber"}},
    {"ВТБ", {"ВТБ", std::nullopt}},
    {"Россельхоз|РСХБ", {"РСХБ", "rshb"}},
    {"Цифра", {"Цифра банк", "cifra"}},
    {"Freedom|Фридом", {"Freedom", "freedom"}},
}};

// Compiled once, on the first call, and kept for the whole run. The patterns stand in the order of
// `kBanks`, and `bank_of` relies on that to use one index for both.
const std::vector<Regex>& bank_patterns() {
    static const std::vector<Regex> patterns = [] {
        std::vector<Regex> compiled;
        for (const BankRow& row : kBanks) compiled.push_back(Regex::constant("(?i)" + std::string(row.pattern)));
        return compiled;
    }();
    return patterns;
}

// Operations of one account and one source. The sums cover only those with a rouble value, while
// `ops` holds all of them.
struct Group {
    std::optional<Bank> bank;
    Turnover sums;
    std::vector<const Op*> ops;
};

struct Span {
    std::string account;
    std::string from;
    std::string to;
};

Result<Span> span_row(const Query& q) { return Span{TRY(q.text(0)), TRY(q.text(1)), TRY(q.text(2))}; }

// Sorts the group's operations in place, newest first, with the larger id first on the same day.
// The first and last dates are read from the two ends after that, so the group must not be empty;
// `completeness` adds an operation to each group it creates.
UnmatchedGroup group_view(const ledger::book::Book& book, const std::pair<std::string, std::string>& key, Group& g,
                          bool anonymised) {
    std::ranges::sort(g.ops, [](const Op* a, const Op* b) { return std::tie(a->date, a->id) > std::tie(b->date, b->id); });
    UnmatchedGroup v{.account = key.first,
                     .name = account_name(book, key.first),
                     .source = key.second,
                     .bank = g.bank.has_value(),
                     .count = g.ops.size(),
                     .in_rub = money(g.sums.in),
                     .out_rub = money(g.sums.out),
                     .first = store::iso(g.ops.back()->date),
                     .last = store::iso(g.ops.front()->date)};
    // A bank can be recognised and still have no format id, as with ВТБ. Then `bank` is true and
    // `bank_id` stays empty.
    if (g.bank && g.bank->id) v.bank_id = std::string(*g.bank->id);
    for (const Op* op : g.ops) {
        // Only the listed text depends on the flag. The group's source was chosen earlier from the
        // processed description.
        std::string_view text = anonymised ? op->description() : op->stored_description();
        v.ops.push_back({.id = op->id,
                         .date = store::iso(op->date),
                         .amount = money(op->amount),
                         .currency = std::string(op->currency()),
                         .text = title::title(text, op->kind())});
    }
    return v;
}

// Looks for gaps within each account's own span, so the time before its first statement and after
// its last one is not reported as missing. A date that does not parse ends the whole call with its
// error.
Result<std::vector<GapView>> gaps(const store::sqlite::Connection& db, const ledger::book::Book& book) {
    std::vector<GapView> views;
    for (const Span& span : TRY(query(db, kSpans, {}, span_row))) {
        Date from = TRY(store::parse_iso(span.from));
        Date to = TRY(store::parse_iso(span.to));
        ledger::report::Gaps found = TRY(ledger::report::coverage_gaps(db, from, to));
        // The search answers for a period and is keyed by account. Gaps of other accounts are
        // skipped here because they are measured against their own spans in their own turn.
        auto own = found.find(span.account);
        if (own == found.end()) continue;
        for (auto [first, last] : own->second)
            views.push_back({span.account, account_name(book, span.account), store::iso(first), store::iso(last)});
    }
    return views;
}

}  // namespace

std::string account_name(const ledger::book::Book& book, std::string_view folder) {
    auto found = book.account_names.find(std::string(folder));
    return found == book.account_names.end() || found->second.empty() ? std::string(folder) : found->second;
}

std::optional<Bank> bank_of(std::string_view text) {
    const std::vector<Regex>& patterns = bank_patterns();
    // The first hit wins: a text with both Альфа and Сбер gives Альфа-Банк, whose row stands
    // earlier.
    for (std::size_t i = 0; i < patterns.size(); ++i)
        if (patterns[i].matches(text)) return kBanks[i].bank;
    return std::nullopt;
}

std::optional<Date> earliest_date(const ledger::book::Book& book) {
    if (book.ops.empty()) return std::nullopt;
    Date earliest = book.ops.front().date;  // booking order: an earlier operation date may come later
    for (const Op& op : book.ops) earliest = std::min(earliest, op.date);
    return earliest;
}

Result<AllTime> all_time(const store::sqlite::Connection& db, const ledger::book::Book& book, Date today) {
    // An empty book has no first date, so its period is today alone.
    Date start = earliest_date(book).value_or(today);
    return AllTime{start, TRY(ledger::report::period_report(db, book, start, today, {}))};
}

Result<UnmatchedCount> unmatched_total(const store::sqlite::Connection& db, const ledger::book::Book& book, Date today) {
    AllTime all = TRY(all_time(db, book, today));
    // Uses the same report and the same test as `completeness`, so both arrive at the same number
    // for the same book and day.
    auto count = std::ranges::count_if(all.report.ops, [&](const Op& op) { return book.missing_pair(op); });
    return UnmatchedCount{static_cast<std::uint64_t>(count), all.start};
}

Result<Completeness> completeness(const store::sqlite::Connection& db, const ledger::book::Book& book, Date today,
                                  bool anonymised) {
    // Must outlive `groups`, which point into the operations of this report.
    AllTime all = TRY(all_time(db, book, today));
    std::map<std::pair<std::string, std::string>, Group> groups;
    std::set<std::string> missing;
    Turnover total;
    for (const Op& op : all.report.ops) {
        if (!book.missing_pair(op)) continue;
        std::optional<Bank> bank = bank_of(op.description());
        // A recognised bank gathers its differently worded transfers under one name. Without a
        // bank the title is the key, so only operations with an equal title and account come
        // together.
        std::string source = bank ? std::string(bank->name) : title::title(op.description(), op.kind());
        auto [it, added] = groups.try_emplace({std::string(op.account()), std::move(source)});
        // Set only when the group is new; later operations with the same key leave it as it is.
        if (added) it->second.bank = bank;
        // An operation without a rouble value leaves its currency in `missing` and stays out of
        // both sums, but is still listed and counted. The sums can therefore cover fewer
        // operations than `count`.
        if (auto rub = TRY(book.rub(op, {}))) {
            it->second.sums.add(*rub);
            total.add(*rub);
        } else {
            missing.emplace(op.currency());
        }
        it->second.ops.push_back(&op);
    }

    // Pointers are sorted in place of the map entries, whose keys cannot be moved. Map nodes keep
    // their addresses, so the pointers stay valid.
    std::vector<std::pair<const std::pair<std::string, std::string>*, Group*>> order;
    for (auto& [key, group] : groups) order.emplace_back(&key, &group);
    // Largest turnover first. The stable sort leaves equal groups in map order, by account and
    // then by source.
    std::ranges::stable_sort(order, [](const auto& a, const auto& b) {
        return a.second->sums.total() > b.second->sums.total();
    });

    Completeness reply{.start = store::iso(all.start), .end = store::iso(today)};
    for (auto [key, group] : order) {
        reply.groups.push_back(group_view(book, *key, *group, anonymised));
        // The total is added up from the finished groups, so it agrees with what they list.
        reply.count += reply.groups.back().count;
    }
    reply.gaps = TRY(gaps(db, book));
    reply.untracked = TRY(untracked::untracked(book, all.report.ops, missing));
    reply.in_rub = money(total.in);
    reply.out_rub = money(total.out);
    // Coming from a set, the currencies are sorted and free of duplicates.
    reply.missing_rates.assign(missing.begin(), missing.end());
    return reply;
}

void to_json(Json& out, const UnmatchedOp& v) {
    out = Json{{"id", v.id}, {"date", v.date}, {"amount", v.amount}, {"currency", v.currency}, {"text", v.text}};
}

void to_json(Json& out, const UnmatchedGroup& v) {
    out = Json{{"account", v.account},
               {"name", v.name},
               {"source", v.source},
               {"bank", v.bank},
               {"bank_id", nullable(v.bank_id)},
               {"count", v.count},
               {"in_rub", v.in_rub},
               {"out_rub", v.out_rub},
               {"first", v.first},
               {"last", v.last},
               {"ops", v.ops}};
}

void to_json(Json& out, const GapView& v) {
    out = Json{{"account", v.account}, {"name", v.name}, {"from", v.from}, {"to", v.to}};
}

// The nested groups and gaps are written by the overloads above, so a field added there appears
// here as well.
void to_json(Json& out, const Completeness& v) {
    out = Json{{"start", v.start},     {"end", v.end},
               {"count", v.count},     {"in_rub", v.in_rub},
               {"out_rub", v.out_rub}, {"missing_rates", v.missing_rates},
               {"groups", v.groups},   {"untracked", v.untracked},
               {"gaps", v.gaps}};
}

}  // namespace vornelok::view::completeness
