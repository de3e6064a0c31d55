#include "core/ledger/balance.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <limits>
#include <map>
#include <string>

#include "core/store.hpp"

namespace vornelok::ledger::balance {
namespace {

using store::sqlite::Query;

// Every sum ends with the same condition: sweeps between an account and its own deposit are
// not money in or out.
constexpr auto kSumOps = R"sql(
    SELECT COALESCE(SUM(amount), 0) FROM operation
    WHERE account = ? AND date > ? AND date <= ?
      AND COALESCE(kind, '') NOT IN ('sweep_to_deposit', 'sweep_from_deposit'))sql";

constexpr auto kSumBooked = R"sql(
    SELECT COALESCE(SUM(amount), 0) FROM operation
    WHERE contract = ? AND book_date > ? AND book_date <= ?
      AND COALESCE(kind, '') NOT IN ('sweep_to_deposit', 'sweep_from_deposit'))sql";

// Each comparison is 1 or 0: performed by the day but booked later adds, booked by the day but
// performed later subtracts; operations on one side of the day in both dates are not selected.
constexpr auto kPending = R"sql(
    SELECT COALESCE(SUM(amount * ((date <= ?1) - (book_date <= ?1))), 0) FROM operation
    WHERE account = ?2 AND (date <= ?1) <> (book_date <= ?1)
      AND COALESCE(kind, '') NOT IN ('sweep_to_deposit', 'sweep_from_deposit'))sql";

constexpr auto kSnapshots = R"sql(
    SELECT day, amount FROM snapshot WHERE account = ? ORDER BY day)sql";

constexpr auto kContracts = R"sql(
    SELECT DISTINCT contract FROM statement WHERE account = ? ORDER BY contract)sql";

// A fixed order, so that two statements starting on one day always answer alike.
constexpr auto kContractStatements = R"sql(
    SELECT period_from, covered_to, opening, closing FROM statement
    WHERE contract = ? ORDER BY period_from, covered_to, id)sql";

// The account's operations and those of its contracts, each row once: the first column tells
// the account's own rows from rows of its contracts kept under another account.
constexpr auto kSweptOps = R"sql(
    SELECT account = ?1, contract, date, book_date, amount FROM operation
    WHERE (account = ?1 OR contract IN (SELECT contract FROM statement WHERE account = ?1))
      AND COALESCE(kind, '') NOT IN ('sweep_to_deposit', 'sweep_from_deposit'))sql";

// Every operation once, for the balances of many accounts at a time: one pass over the table
// reads less than one search of each account's rows through its indexes.
constexpr auto kAllSweptOps = R"sql(
    SELECT account, contract, date, book_date, amount FROM operation
    WHERE COALESCE(kind, '') NOT IN ('sweep_to_deposit', 'sweep_from_deposit'))sql";

using Shots = std::vector<std::pair<Date, Decimal>>;

struct StatementRow {
    Date from;
    Date covered_to;
    std::optional<std::int64_t> opening;
    std::optional<std::int64_t> closing;
};

struct Contract {
    std::string name;
    std::vector<StatementRow> rows;
};

Date next_day(Date day) { return Date{std::chrono::sys_days{day} + std::chrono::days{1}}; }
Date previous_day(Date day) { return Date{std::chrono::sys_days{day} - std::chrono::days{1}}; }

template <class... Params>
Result<Decimal> sum(const Db& db, const char* sql, const Params&... params) {
    Query query = TRY(db.prepare(sql));
    TRY(query.bind_all(params...));
    TRY(query.step());
    return Decimal::from_minor(TRY(query.integer(0)));
}

Result<std::vector<StatementRow>> contract_statements(const Db& db, const std::string& contract) {
    Query query = TRY(db.prepare(kContractStatements));
    TRY(query.bind_all(contract));
    std::vector<StatementRow> rows;
    while (TRY(query.step())) {
        StatementRow row{
            .from = TRY(store::parse_iso(TRY(query.text(0)))),
            .covered_to = TRY(store::parse_iso(TRY(query.text(1)))),
            .opening = TRY(query.optional_integer(2)),
            .closing = TRY(query.optional_integer(3)),
        };
        rows.push_back(row);
    }
    return rows;
}

Result<std::vector<Contract>> contracts_of(const Db& db, std::string_view account) {
    Query query = TRY(db.prepare(kContracts));
    TRY(query.bind_all(std::string(account)));
    std::vector<Contract> contracts;
    while (TRY(query.step())) contracts.push_back({TRY(query.text(0)), {}});
    for (Contract& c : contracts) c.rows = TRY(contract_statements(db, c.name));
    return contracts;
}

// The sums a balance needs, asked of the database one query each.
struct Queried {
    const Db& db;
    std::string_view account;

    Result<Decimal> ops(Date from, Date to) const { return sum_ops(db, account, from, to); }
    Result<Decimal> booked(const std::string& contract, Date from, Date to) const {
        return sum_booked(db, contract, from, to);
    }
    Result<Decimal> moved(Date day) const { return pending(db, account, day); }
};

// What one contract adds to the account's balance on `day`, or nothing when it cannot tell.
template <class Sums>
Result<std::optional<Decimal>> contract_part(const Sums& sums, const Contract& contract, Date day) {
    const std::vector<StatementRow>& rows = contract.rows;
    if (rows.empty()) return Decimal::from_minor(0);
    const StatementRow* base = nullptr;
    for (const StatementRow& row : rows)
        if (row.opening && row.from <= next_day(day)) base = &row;
    if (!base) {
        const StatementRow& first = rows.front();
        if (day < first.from && first.opening == 0) return Decimal::from_minor(0);
        return std::nullopt;
    }
    // The statement reaching furthest decides whether the day still lies inside the known
    // history; a short re-download inside a longer statement must not cut that history off.
    const StatementRow* last = &rows.front();
    for (const StatementRow& row : rows)
        if (row.covered_to >= last->covered_to) last = &row;
    if (day <= last->covered_to) {
        Decimal booked = TRY(sums.booked(contract.name, previous_day(base->from), day));
        return Decimal::from_minor(*base->opening) + booked;
    }
    if (last->closing == 0) return Decimal::from_minor(0);
    return std::nullopt;
}

template <class Sums>
Result<std::optional<Decimal>> booked_on(const Sums& sums, const std::vector<Contract>& contracts, Date day) {
    if (contracts.empty()) return std::nullopt;
    Decimal total = Decimal::from_minor(0);
    for (const Contract& contract : contracts) {
        std::optional<Decimal> part = TRY(contract_part(sums, contract, day));
        if (!part) return std::nullopt;
        total += *part;
    }
    return total;
}

template <class Sums>
Result<std::optional<Decimal>> by_statements(const Sums& sums, const std::vector<Contract>& contracts, Date day) {
    std::optional<Decimal> booked = TRY(booked_on(sums, contracts, day));
    if (!booked) return std::nullopt;
    return *booked + TRY(sums.moved(day));
}

template <class Sums>
Result<std::optional<Decimal>> by_snapshots(const Sums& sums, const Shots& shots, Date day) {
    for (auto it = shots.rbegin(); it != shots.rend(); ++it) {
        auto [shot_day, amount] = *it;
        if (shot_day <= day) return amount + TRY(sums.ops(shot_day, day));
    }
    auto [first_day, amount] = shots.front();
    return amount - TRY(sums.ops(day, first_day));
}

// Amounts summed by a stored day, compared as text as the queries above compare it: the sum of
// every amount whose day is on or before a given one is a search, not a scan. A day is kept as a
// key that orders exactly as its text: its first bytes as one number, most significant first and
// zero-padded, then how many of them the text has, then the rest of a longer text (kept aside).
// A stored day is ten bytes, so sorting and searching compare numbers in rows of 32 bytes.
class Running {
public:
    void add(std::string_view day, std::int64_t amount) {
        Row row = head_of(day);
        row.amount = amount;
        if (day.size() > kHead) {
            tails_.emplace_back(day.substr(kHead));
            row.tail = static_cast<std::uint32_t>(tails_.size());
        }
        rows_.push_back(row);
    }

    void finish() {
        std::ranges::sort(rows_, [this](const Row& a, const Row& b) { return earlier(a, b); });
        totals_.assign(1, 0);
        for (const Row& row : rows_) totals_.push_back(totals_.back() + row.amount);
    }

    // The amounts with a day after `from`, up to and including `to`.
    Result<Decimal> between(Date from, Date to) const {
        if (to <= from) return Decimal::from_minor(0);
        return minor(upto(store::iso(to)) - upto(store::iso(from)));
    }
    __int128 upto(std::string_view day) const {
        const Row probe = head_of(day);
        const std::string_view rest = day.size() > kHead ? day.substr(kHead) : std::string_view();
        auto it = std::upper_bound(rows_.begin(), rows_.end(), probe, [&](const Row& p, const Row& row) {
            if (p.head != row.head) return p.head < row.head;
            if (p.size != row.size) return p.size < row.size;
            return rest < tail(row);
        });
        return totals_[static_cast<std::size_t>(it - rows_.begin())];
    }

    static Result<Decimal> minor(__int128 value) {
        if (value > std::numeric_limits<std::int64_t>::max() || value < std::numeric_limits<std::int64_t>::min())
            return fail(store::db_err("integer overflow"));
        return Decimal::from_minor(static_cast<std::int64_t>(value));
    }

private:
    static constexpr std::size_t kHead = 16;

    struct Row {
        unsigned __int128 head = 0;
        std::uint32_t size = 0;  // bytes of the text in `head`, at most kHead
        std::uint32_t tail = 0;  // 1 + the index of the rest in `tails_`; 0 when there is none
        std::int64_t amount = 0;
    };

    static Row head_of(std::string_view text) {
        Row row;
        row.size = static_cast<std::uint32_t>(std::min(text.size(), kHead));
        for (std::size_t i = 0; i < kHead; ++i)
            row.head = (row.head << 8) | (i < row.size ? static_cast<unsigned char>(text[i]) : 0u);
        return row;
    }

    std::string_view tail(const Row& row) const {
        return row.tail == 0 ? std::string_view() : std::string_view(tails_[row.tail - 1]);
    }

    bool earlier(const Row& a, const Row& b) const {
        if (a.head != b.head) return a.head < b.head;
        if (a.size != b.size) return a.size < b.size;
        return tail(a) < tail(b);
    }

    std::vector<Row> rows_;
    std::vector<std::string> tails_;  // the rest of each day longer than kHead bytes
    std::vector<__int128> totals_;
};

// The same sums from the account's and its contracts' operations read once.
struct Swept {
    Running by_date;       // the account's operations by operation date
    Running by_book_date;  // the same operations by booking date
    std::map<std::string, Running, std::less<>> contracts;  // each contract's operations by booking date

    Result<Decimal> ops(Date from, Date to) const { return by_date.between(from, to); }
    Result<Decimal> booked(const std::string& contract, Date from, Date to) const {
        return contracts.find(contract)->second.between(from, to);
    }
    // Performed by the day minus booked by the day: the pending query's two comparisons, summed
    // over every operation rather than over those where they differ (the others cancel).
    Result<Decimal> moved(Date day) const {
        std::string text = store::iso(day);
        return Running::minor(by_date.upto(text) - by_book_date.upto(text));
    }
};

// What the balances of one account need: its snapshots, or else its contracts' statements.
struct Known {
    Shots shots;
    std::vector<Contract> contracts;
};

Result<Known> known(const Db& db, std::string_view account) {
    Known k{TRY(snapshots(db, account)), {}};
    if (k.shots.empty()) k.contracts = TRY(contracts_of(db, account));
    return k;
}

// The rows of `sweep` for every account of `accounts` at once: each row goes to the account it
// belongs to and to every account that holds a statement of its contract.
class SweptAll {
public:
    SweptAll(const std::vector<std::string>& accounts, const std::vector<Known>& known) : swept_(accounts.size()) {
        for (std::size_t a = 0; a < accounts.size(); ++a) {
            own_[accounts[a]].push_back(a);
            for (const Contract& c : known[a].contracts)
                by_contract_[c.name].push_back(&swept_[a].contracts.try_emplace(c.name).first->second);
        }
    }

    // `day` and `booked` are called only for a row that some account takes.
    template <class Day, class Booked>
    Status add(std::string_view account, std::string_view contract, std::int64_t amount, Day day, Booked booked) {
        if (auto found = own_.find(account); found != own_.end())
            for (std::size_t a : found->second) {
                swept_[a].by_date.add(TRY(day()), amount);
                swept_[a].by_book_date.add(TRY(booked()), amount);
            }
        if (auto found = by_contract_.find(contract); found != by_contract_.end())
            for (Running* running : found->second) running->add(TRY(booked()), amount);
        return {};
    }

    std::vector<Swept> finish() {
        for (Swept& one : swept_) {
            one.by_date.finish();
            one.by_book_date.finish();
            for (auto& [name, running] : one.contracts) running.finish();
        }
        return std::move(swept_);
    }

private:
    std::vector<Swept> swept_;
    std::map<std::string, std::vector<std::size_t>, std::less<>> own_;
    std::map<std::string, std::vector<Running*>, std::less<>> by_contract_;
};

Result<std::vector<Swept>> sweep_all(const Db& db, const std::vector<std::string>& accounts,
                                     const std::vector<Known>& known) {
    SweptAll all(accounts, known);
    Query query = TRY(db.prepare(kAllSweptOps));
    while (TRY(query.step())) {
        auto day = [&] { return query.text_view(2); };
        auto booked = [&] { return query.text_view(3); };
        TRY(all.add(TRY(query.text_view(0)), TRY(query.text_view(1)), TRY(query.integer(4)), day, booked));
    }
    return all.finish();
}

// A day as the text it is stored as: a loaded book holds only days stored exactly so.
std::string_view stored_day(Date day, std::array<char, 10>& text) {
    auto digits = [&](std::size_t at, std::size_t count, unsigned value) {
        for (std::size_t i = count; i-- > 0; value /= 10) text[at + i] = static_cast<char>('0' + value % 10);
    };
    digits(0, 4, static_cast<unsigned>(static_cast<int>(day.year())));
    text[4] = '-';
    digits(5, 2, static_cast<unsigned>(day.month()));
    text[7] = '-';
    digits(8, 2, static_cast<unsigned>(day.day()));
    return {text.data(), text.size()};
}

// The same rows taken from a loaded book's operations, which are every stored operation.
Result<std::vector<Swept>> sweep_book(const std::vector<std::string>& accounts, const std::vector<Known>& known,
                                      const std::vector<book::Op>& ops) {
    SweptAll all(accounts, known);
    std::array<char, 10> day_text{}, booked_text{};
    for (const book::Op& op : ops) {
        if (op.kind() == "sweep_to_deposit" || op.kind() == "sweep_from_deposit") continue;
        auto day = [&]() -> Result<std::string_view> { return stored_day(op.date, day_text); };
        auto booked = [&]() -> Result<std::string_view> { return stored_day(op.book_date, booked_text); };
        TRY(all.add(op.account(), op.contract(), TRY(store::minor(op.amount)), day, booked));
    }
    return all.finish();
}

Result<std::vector<std::optional<Decimal>>> on_days(const Known& k, const Swept& swept, const std::vector<Date>& days) {
    std::vector<std::optional<Decimal>> out;
    out.reserve(days.size());
    for (Date day : days)
        out.push_back(k.shots.empty() ? TRY(by_statements(swept, k.contracts, day)) : TRY(by_snapshots(swept, k.shots, day)));
    return out;
}

Result<Swept> sweep(const Db& db, std::string_view account, const std::vector<Contract>& contracts) {
    Swept swept;
    for (const Contract& c : contracts) swept.contracts.try_emplace(c.name);
    Query query = TRY(db.prepare(kSweptOps));
    TRY(query.bind_all(std::string(account)));
    while (TRY(query.step())) {
        std::int64_t amount = TRY(query.integer(4));
        if (TRY(query.integer(0)) != 0) {
            swept.by_date.add(TRY(query.text_view(2)), amount);
            swept.by_book_date.add(TRY(query.text_view(3)), amount);
        }
        if (auto c = swept.contracts.find(TRY(query.text_view(1))); c != swept.contracts.end())
            c->second.add(TRY(query.text_view(3)), amount);
    }
    swept.by_date.finish();
    swept.by_book_date.finish();
    for (auto& [name, running] : swept.contracts) running.finish();
    return swept;
}

}  // namespace

Result<Decimal> sum_ops(const Db& db, std::string_view account, Date from, Date to) {
    return sum(db, kSumOps, std::string(account), store::iso(from), store::iso(to));
}

Result<Decimal> sum_booked(const Db& db, std::string_view contract, Date from, Date to) {
    return sum(db, kSumBooked, std::string(contract), store::iso(from), store::iso(to));
}

Result<Decimal> pending(const Db& db, std::string_view account, Date day) {
    return sum(db, kPending, store::iso(day), std::string(account));
}

Result<std::vector<std::pair<Date, Decimal>>> snapshots(const Db& db, std::string_view account) {
    Query query = TRY(db.prepare(kSnapshots));
    TRY(query.bind_all(std::string(account)));
    std::vector<std::pair<Date, Decimal>> out;
    while (TRY(query.step())) {
        Date day = TRY(store::parse_iso(TRY(query.text(0))));
        out.emplace_back(day, Decimal::from_minor(TRY(query.integer(1))));
    }
    return out;
}

Result<std::optional<Decimal>> statement_booked(const Db& db, std::string_view account, Date day) {
    return booked_on(Queried{db, account}, TRY(contracts_of(db, account)), day);
}

Result<std::optional<Decimal>> statement_balance(const Db& db, std::string_view account, Date day) {
    return by_statements(Queried{db, account}, TRY(contracts_of(db, account)), day);
}

Result<std::optional<Decimal>> balance(const Db& db, std::string_view account, Date day) {
    auto shots = TRY(snapshots(db, account));
    if (shots.empty()) return statement_balance(db, account, day);
    return by_snapshots(Queried{db, account}, shots, day);
}

Result<std::vector<std::optional<Decimal>>> balances(const Db& db, std::string_view account,
                                                     const std::vector<Date>& days) {
    Known k = TRY(known(db, account));
    const Swept swept = TRY(sweep(db, account, k.contracts));
    return on_days(k, swept, days);
}

Result<std::vector<std::vector<std::optional<Decimal>>>> balances(const Db& db, const std::vector<std::string>& accounts,
                                                                  const std::vector<Date>& days,
                                                                  const std::vector<book::Op>* book_ops) {
    std::vector<Known> all;
    all.reserve(accounts.size());
    for (const std::string& account : accounts) all.push_back(TRY(known(db, account)));
    const std::vector<Swept> swept =
        book_ops ? TRY(sweep_book(accounts, all, *book_ops)) : TRY(sweep_all(db, accounts, all));
    std::vector<std::vector<std::optional<Decimal>>> out;
    out.reserve(accounts.size());
    for (std::size_t a = 0; a < accounts.size(); ++a) out.push_back(TRY(on_days(all[a], swept[a], days)));
    return out;
}

}  // namespace vornelok::ledger::balance
