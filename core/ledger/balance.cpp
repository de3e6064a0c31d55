#include "core/ledger/balance.hpp"

#include <chrono>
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

struct StatementRow {
    Date from;
    Date covered_to;
    std::optional<std::int64_t> opening;
    std::optional<std::int64_t> closing;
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

// What one contract adds to the account's balance on `day`, or nothing when it cannot tell.
Result<std::optional<Decimal>> contract_part(const Db& db, const std::string& contract, Date day) {
    std::vector<StatementRow> rows = TRY(contract_statements(db, contract));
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
        Decimal booked = TRY(sum_booked(db, contract, previous_day(base->from), day));
        return Decimal::from_minor(*base->opening) + booked;
    }
    if (last->closing == 0) return Decimal::from_minor(0);
    return std::nullopt;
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
    Query query = TRY(db.prepare(kContracts));
    TRY(query.bind_all(std::string(account)));
    std::vector<std::string> contracts;
    while (TRY(query.step())) contracts.push_back(TRY(query.text(0)));
    if (contracts.empty()) return std::nullopt;
    Decimal total = Decimal::from_minor(0);
    for (const std::string& contract : contracts) {
        std::optional<Decimal> part = TRY(contract_part(db, contract, day));
        if (!part) return std::nullopt;
        total += *part;
    }
    return total;
}

Result<std::optional<Decimal>> statement_balance(const Db& db, std::string_view account, Date day) {
    std::optional<Decimal> booked = TRY(statement_booked(db, account, day));
    if (!booked) return std::nullopt;
    return *booked + TRY(pending(db, account, day));
}

Result<std::optional<Decimal>> balance(const Db& db, std::string_view account, Date day) {
    auto shots = TRY(snapshots(db, account));
    if (shots.empty()) return statement_balance(db, account, day);
    for (auto it = shots.rbegin(); it != shots.rend(); ++it) {
        auto [shot_day, amount] = *it;
        if (shot_day <= day) return amount + TRY(sum_ops(db, account, shot_day, day));
    }
    auto [first_day, amount] = shots.front();
    return amount - TRY(sum_ops(db, account, day, first_day));
}

}  // namespace vornelok::ledger::balance
