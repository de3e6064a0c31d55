#include "core/view/analytics.hpp"

#include <algorithm>
#include <chrono>
#include <numeric>
#include <span>
#include <unordered_map>

#include "core/ledger/report.hpp"
#include "core/registry.hpp"
#include "core/shared_text.hpp"
#include "core/store.hpp"
#include "core/sys/workers.hpp"
#include "core/title.hpp"
#include "core/view.hpp"
#include "core/view/completeness.hpp"
#include "core/view/limits.hpp"
#include "core/view/rates.hpp"

namespace vornelok::view::analytics {

namespace {

using ledger::book::Flow;
using ledger::book::Op;

constexpr std::size_t kTopParties = 8;
// Titles are found on several threads once each gets this many operations.
constexpr std::size_t kOpsPerWorker = 4096;
constexpr std::size_t kMostWorkers = 8;

Decimal zero() { return Decimal::from_minor(0); }

int month_number(Date day) { return static_cast<int>(day.year()) * 12 + static_cast<int>(unsigned(day.month())) - 1; }

Date day_before(Date day) { return Date{std::chrono::sys_days{day} - std::chrono::days{1}}; }

struct Month {
    Date first;
    Date start;
    Date end;
    bool partial = false;
    Decimal income = zero();
    Decimal spending = zero();
    Decimal outside = zero();
    Decimal unmatched_in = zero();
    Decimal unmatched_out = zero();
};

std::vector<Month> months_of(Date start, Date end) {
    std::vector<Month> months;
    for (Date first = month_start(start); first <= end; first = next_month(first)) {
        Date last = day_before(next_month(first));
        Month m{.first = first, .start = std::max(first, start), .end = std::min(last, end)};
        m.partial = start > first || end < last;
        months.push_back(m);
    }
    return months;
}

// A counterparty's name for the operations without a label, one title per distinct text and kind
// of a call: the book's texts repeat across thousands of operations.
class Titles {
public:
    explicit Titles(bool anonymised) : anonymised_(anonymised) {}

    std::string_view of(const Op& op) {
        std::string_view text = anonymised_ ? op.description() : op.stored_description();
        auto [it, added] = titles_.try_emplace({text, op.kind()});
        if (added) it->second = title::title(text, op.kind());
        return it->second;
    }

private:
    using Key = std::pair<std::string_view, std::string_view>;
    struct KeyHash {
        std::size_t operator()(const Key& key) const {
            return std::hash<std::string_view>{}(key.first) * 31 + std::hash<std::string_view>{}(key.second);
        }
    };

    bool anonymised_;
    std::unordered_map<Key, std::string, KeyHash> titles_;  // keys point into the book
};

bool named_by_party(const Op& op) { return !op.party().empty() && !registry::Registry::is_class_label(op.party()); }

// Whether the operation counts towards a category of either side.
bool categorised(const Op& op) { return op.flow == Flow::spending || op.flow == Flow::income; }

// Each categorised operation's counterparty name, the titles found on several threads, each with
// titles of its own: a title is a pure function of the text and the kind. The names point into
// the book or into `titles`.
std::vector<std::string_view> party_names(std::span<const Op> ops, std::vector<Titles>& titles, bool anonymised) {
    std::vector<std::string_view> names(ops.size());
    std::size_t workers = sys::workers_for(ops.size(), kOpsPerWorker, kMostWorkers);
    titles.assign(workers, Titles(anonymised));
    sys::split(ops.size(), workers, [&](std::size_t w, std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i)
            if (categorised(ops[i])) names[i] = named_by_party(ops[i]) ? ops[i].party() : titles[w].of(ops[i]);
    });
    return names;
}

// One side's categories in first-met order, each with its counterparties, both found by name
// through an index rather than a walk.
class Side {
public:
    explicit Side(std::size_t month_count) : month_count_(month_count) {}

    void add(std::size_t month, const Op& op, std::string_view name, const Decimal& value) {
        auto [at, added] = categories_.add(op.category);
        if (added) {
            accs.push_back(Acc{std::string(op.category), std::vector<Decimal>(month_count_, zero()), {}});
            parties_.emplace_back();
        }
        Acc& acc = accs[at];
        acc.months[month] += value;
        auto [party, met] = parties_[at].add(name);
        if (met) acc.parties.push_back(Party{std::string(name)});
        acc.parties[party].sum += value;
        ++acc.parties[party].count;
    }

    // Adds `other`'s sums; its categories and counterparties not met here go after those met, in
    // its order. `other` must outlive this side's use of its names.
    void merge(const Side& other) {
        for (const Acc& theirs : other.accs) {
            auto [at, added] = categories_.add(theirs.name);
            if (added) {
                accs.push_back(Acc{theirs.name, std::vector<Decimal>(month_count_, zero()), {}});
                parties_.emplace_back();
            }
            Acc& acc = accs[at];
            for (std::size_t m = 0; m < month_count_; ++m) acc.months[m] += theirs.months[m];
            for (const Party& party : theirs.parties) {
                auto [mine, met] = parties_[at].add(party.name);
                if (met) acc.parties.push_back(Party{party.name});
                acc.parties[mine].sum += party.sum;
                acc.parties[mine].count += party.count;
            }
        }
    }

    std::vector<Acc> accs;

private:
    std::size_t month_count_;
    // Indices into `accs` and into each one's parties, by names that outlive the side (the
    // operations' categories, see `party_names`).
    TextIndex categories_;
    std::vector<TextIndex> parties_;
};

Merchant merchant(const Party& p) { return Merchant{p.name, money(p.sum), p.count}; }

// The sums of a stretch of the period's operations: the months, both sides and the currencies
// without a rate. Stretches summed apart and merged in list order give the sums, and the orders,
// of the whole list summed at once.
struct Tally {
    explicit Tally(const std::vector<Month>& empty) : months(empty), spending(empty.size()), income(empty.size()) {}

    // The rouble values are bounded (see `Book::rub`), so their sums over a book stay in range.
    Status add(const Op& op, std::size_t m, std::string_view name, const ledger::book::Book& book) {
        Month& month = months[m];
        bool totalled = op.flow == Flow::spending || op.flow == Flow::income || op.flow == Flow::outside;
        if (!totalled && op.flow != Flow::unpaired) return {};
        if (op.flow == Flow::unpaired && book.to_untracked(op)) return {};
        std::optional<Decimal> rub = TRY(book.rub(op, {}));
        if (!rub) {
            if (totalled) missing.emplace(op.currency());
            return {};
        }
        switch (op.flow) {
            case Flow::spending:
                month.spending -= *rub;
                spending.add(m, op, name, -*rub);
                break;
            case Flow::income:
                month.income += *rub;
                income.add(m, op, name, *rub);
                break;
            case Flow::outside: month.outside += *rub; break;
            default:
                if (*rub > zero())
                    month.unmatched_in += *rub;
                else
                    month.unmatched_out -= *rub;
        }
        return {};
    }

    void merge(const Tally& other) {
        for (std::size_t m = 0; m < months.size(); ++m) {
            const Month& theirs = other.months[m];
            months[m].income += theirs.income;
            months[m].spending += theirs.spending;
            months[m].outside += theirs.outside;
            months[m].unmatched_in += theirs.unmatched_in;
            months[m].unmatched_out += theirs.unmatched_out;
        }
        spending.merge(other.spending);
        income.merge(other.income);
        missing.insert(other.missing.begin(), other.missing.end());
    }

    std::vector<Month> months;
    Side spending, income;
    std::set<std::string> missing;
};

}  // namespace

Date month_start(Date day) { return day.year() / day.month() / 1; }

Date next_month(Date day) { return month_start(day) + std::chrono::months{1}; }

std::vector<CategorySeries> series(const std::vector<Acc>& side, const ledger::book::Book& book,
                                   const std::vector<bool>& full_months, const std::set<std::string_view>& by_party) {
    auto full = static_cast<std::int64_t>(std::ranges::count(full_months, true));
    std::vector<std::pair<Decimal, CategorySeries>> out;
    for (const Acc& acc : side) {
        Decimal total = zero(), in_full = zero();
        CategorySeries s{.name = acc.name, .by_party = by_party.contains(acc.name)};
        for (std::size_t m = 0; m < acc.months.size(); ++m) {
            total += acc.months[m];
            if (full_months[m]) in_full += acc.months[m];
            s.months.push_back(money(acc.months[m]));
        }
        Decimal average = full > 0 ? in_full / Decimal(full)
                                   : total / Decimal(std::max<std::int64_t>(1, static_cast<std::int64_t>(acc.months.size())));
        if (const category::Category* known = book.categories.by_name(acc.name)) s.code = plain(known->code);
        s.total = money(total);
        s.average = money(average);
        // The largest sums first, equal ones in first-met order: only the first few are put in
        // order, a category of a whole book may have thousands of counterparties.
        const std::vector<Party>& parties = acc.parties;
        std::vector<std::size_t> order(parties.size());
        std::iota(order.begin(), order.end(), std::size_t{0});
        auto shown = static_cast<std::ptrdiff_t>(std::min(parties.size(), kTopParties));
        std::ranges::partial_sort(order, order.begin() + shown, [&](std::size_t a, std::size_t b) {
            if (auto by_sum = parties[a].sum <=> parties[b].sum; by_sum != 0) return by_sum > 0;
            return a < b;
        });
        for (std::size_t i = 0; i < static_cast<std::size_t>(shown); ++i) s.top.push_back(merchant(parties[order[i]]));
        if (parties.size() > kTopParties) {
            Party rest{fmt::format("остальные ({})", parties.size() - kTopParties)};
            for (std::size_t i = kTopParties; i < order.size(); ++i) {
                rest.sum += parties[order[i]].sum;
                rest.count += parties[order[i]].count;
            }
            s.rest = merchant(rest);
        }
        out.emplace_back(total, std::move(s));
    }
    std::ranges::stable_sort(out, [](const auto& a, const auto& b) { return a.first.abs() > b.first.abs(); });
    std::vector<CategorySeries> sorted;
    for (auto& [total, s] : out) sorted.push_back(std::move(s));
    return sorted;
}

Result<Analytics> analytics(const store::sqlite::Connection& db, const ledger::book::Book& book, Date start, Date end,
                            bool anonymised) {
    start = std::max(start, completeness::earliest_date(book).value_or(end));
    Analytics reply{.start = store::iso(start), .end = store::iso(end)};
    if (end < start) return reply;
    if (month_number(end) - month_number(start) + 1 > kMaxPeriodMonths) return fail(std::string(kPeriodTooLong));

    std::vector<Month> months = months_of(start, end);
    // The capital curve reads the database while other threads classify the period and name its
    // counterparties. Every thread is joined before the report takes the operations over, so no
    // thread reads them when a failing report frees them.
    std::vector<Op> ops;
    std::vector<Titles> titles;
    std::vector<std::string_view> names;
    Result<std::vector<capital::CapitalPoint>> curve;
    sys::together([&] { curve = capital::capital(db, book, start, end); },
                  [&] {
                      ops = ledger::report::classified(book, start, end);
                      names = party_names(ops, titles, anonymised);
                  });
    ledger::report::Report report = TRY(ledger::report::period_report(db, book, start, end, {}, std::move(ops)));
    // Summed in stretches on several threads, then merged in order.
    const int first_month = month_number(start);
    std::size_t workers = sys::workers_for(report.ops.size(), kOpsPerWorker, kMostWorkers);
    std::vector<Tally> stretches(workers, Tally(months));
    TRY(sys::split(report.ops.size(), workers, [&](std::size_t w, std::size_t begin, std::size_t end) -> Status {
        for (std::size_t i = begin; i < end; ++i) {
            const Op& op = report.ops[i];
            TRY(stretches[w].add(op, static_cast<std::size_t>(month_number(op.date) - first_month), names[i], book));
        }
        return {};
    }));
    Tally sums(months);
    for (const Tally& stretch : stretches) sums.merge(stretch);
    Side& spending = sums.spending;
    Side& income = sums.income;
    std::set<std::string>& missing = sums.missing;
    months = std::move(sums.months);

    std::vector<bool> full;
    for (const Month& m : months) {
        full.push_back(!m.partial);
        reply.months.push_back({.month = date::month(m.first),
                                .start = store::iso(m.start),
                                .end = store::iso(m.end),
                                .partial = m.partial,
                                .income_rub = money(m.income),
                                .spending_rub = money(m.spending),
                                .outside_rub = money(m.outside),
                                .unmatched_in_rub = money(m.unmatched_in),
                                .unmatched_out_rub = money(m.unmatched_out)});
    }
    std::set<std::string_view> by_party = party_categories(report.ops);
    reply.spending = series(spending.accs, book, full, by_party);
    reply.income = series(income.accs, book, full, by_party);
    reply.capital = TRY(std::move(curve));
    reply.missing_rates.assign(missing.begin(), missing.end());
    return reply;
}

void to_json(Json& out, const MonthView& v) {
    out = Json{{"month", v.month},
               {"start", v.start},
               {"end", v.end},
               {"partial", v.partial},
               {"income_rub", v.income_rub},
               {"spending_rub", v.spending_rub},
               {"outside_rub", v.outside_rub},
               {"unmatched_in_rub", v.unmatched_in_rub},
               {"unmatched_out_rub", v.unmatched_out_rub}};
}

void to_json(Json& out, const Merchant& v) { out = Json{{"name", v.name}, {"rub", v.rub}, {"count", v.count}}; }

void to_json(Json& out, const CategorySeries& v) {
    out = Json{{"name", v.name},       {"code", nullable(v.code)}, {"by_party", v.by_party},
               {"months", v.months},   {"total", v.total},         {"average", v.average},
               {"top", v.top},         {"rest", nullable(v.rest)}};
}

void to_json(Json& out, const Analytics& v) {
    out = Json{{"start", v.start},       {"end", v.end},         {"months", v.months},
               {"spending", v.spending}, {"income", v.income},   {"capital", v.capital},
               {"missing_rates", v.missing_rates}};
}

}  // namespace vornelok::view::analytics
