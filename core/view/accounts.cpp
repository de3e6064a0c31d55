/*
 * Builds account cards, daily balance points and the archive decision from the database, and turns
 * them into JSON. accounts reads the account rows and the set of accounts with snapshots once,
 * then card computes each balance, adds broker securities and converts to roubles. archive_check
 * reuses those cards, so it decides on the same balance the user sees. history takes its own path:
 * balances for a list of days, matched by index. Amounts leave as text from money, and a failed
 * read ends the whole call with its error.
 */
#include "core/view/accounts.hpp"

#include <chrono>
#include <cstdint>
#include <set>

#include "core/decimal.hpp"
#include "core/ledger/balance.hpp"
#include "core/ledger/snapshots.hpp"
#include "core/parsers.hpp"
#include "core/store.hpp"
#include "core/store/invest_history.hpp"
#include "core/view.hpp"
#include "core/view/limits.hpp"
#include "core/view/query.hpp"
#include "core/view/rates.hpp"

namespace vornelok::view::accounts {

namespace {

using store::sqlite::Connection;
using store::sqlite::Query;

constexpr int kStaleDays = 15;       // statements this old no longer tell today's balance
constexpr std::size_t kLongRun = 9;  // digit runs this long are account or card numbers
constexpr std::size_t kKeptDigits = 4;

// MAX(s.currency): an account with statements in two currencies still names one of them.
constexpr auto kAccounts = R"sql(
    SELECT a.folder, a.name, a.bank, a.kind, MAX(s.currency), MIN(s.period_from), MAX(s.covered_to), a.archived
    FROM account a JOIN statement s ON s.account = a.folder
    GROUP BY a.folder ORDER BY a.position, a.folder)sql";
// Read once for the whole list, so that has_snapshot costs no query per card.
constexpr auto kWithSnapshots = R"sql(SELECT DISTINCT account FROM snapshot)sql";
// statement_row reads these columns by index, so the two must change together.
constexpr auto kStatements = R"sql(
    SELECT period_from, covered_to, created, file_path, opening, closing, imported_at
    FROM statement WHERE account = ? ORDER BY period_from)sql";

// The fields stand in the column order of kAccounts, because account_row fills them by position.
struct AccountRow {
    std::string folder;
    std::string name;
    std::string bank;
    std::string kind;
    std::string currency;
    std::string data_from;
    std::string data_to;
    bool archived = false;
};

Result<AccountRow> account_row(const Query& q) {
    return AccountRow{TRY(q.text(0)), TRY(q.text(1)), TRY(q.text(2)), TRY(q.text(3)),
                      TRY(q.text(4)), TRY(q.text(5)), TRY(q.text(6)), TRY(q.integer(7)) != 0};
}

// None stays none, which keeps an unstated opening or closing balance apart from a stated "0.00".
std::optional<std::string> money_of_minor(const std::optional<std::int64_t>& units) {
    if (!units) return std::nullopt;
    return money(Decimal::from_minor(*units));
}

// Accepts both kinds of slash and masks after cutting:
// "statement/sber/rub/40817810000000001234_2024.pdf" gives "…1234_2024.pdf". A path that ends in a
// slash gives an empty name.
std::string last_component(std::string_view path) {
    std::size_t slash = path.find_last_of("/\\");
    return mask_numbers(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

Result<StatementView> statement_row(const Query& q) {
    StatementView s;
    s.from = TRY(q.text(0));
    s.to = TRY(q.text(1));
    s.created = TRY(q.optional_text(2));
    s.file = TRY(q.optional_text(3));
    if (s.file) s.name = last_component(*s.file);
    s.opening = money_of_minor(TRY(q.optional_integer(4)));
    s.closing = money_of_minor(TRY(q.optional_integer(5)));
    s.imported = TRY(q.text(6));
    return s;
}

// Counts calendar days without the first one, negative when `to` comes before `from`: March 16 to
// March 31 is 15.
std::int64_t days_between(Date from, Date to) {
    return (std::chrono::sys_days{to} - std::chrono::sys_days{from}).count();
}

Result<AccountView> card(const Connection& db, const AccountRow& row, Date day, const ledger::book::Rates& rates,
                         const std::set<std::string>& with_snapshots) {
    Date covered = TRY(store::parse_iso(row.data_to));
    Date as_of = day;
    auto balance = TRY(ledger::balance::balance(db, row.folder, day));
    // Falls back only when the statements end before the day asked for. as_of moves together with
    // the balance, so the securities below are taken for the same day and the card names the day
    // its amount belongs to.
    if (!balance && covered < day) {
        as_of = covered;
        balance = TRY(ledger::balance::balance(db, row.folder, covered));
    }
    // Securities only add to a known balance; alone they would pass for the whole amount, so the
    // card then stays without one.
    if (balance)
        if (auto securities = TRY(store::invest_history::securities(db, row.folder, as_of)))
            balance = TRY(in_range(balance->checked_add(*securities)));

    // Staleness is measured from the last covered day, not from as_of: a snapshot may give a
    // balance for today while the statements are still old.
    AccountView v{.id = row.folder,
                  .name = row.name,
                  .bank = row.bank,
                  .bank_name = parsers::bank_name(row.bank),
                  .archived = row.archived,
                  .kind = row.kind,
                  .currency = row.currency,
                  .data_from = row.data_from,
                  .data_to = row.data_to,
                  .stale = days_between(covered, day) >= kStaleDays,
                  .has_snapshot = with_snapshots.contains(row.folder),
                  .statements = TRY(query(db, kStatements, {row.folder}, statement_row))};
    if (balance) {
        v.balance = money(*balance);
        // Multiplies the unrounded balance and rounds once, in money: 1010.00 at 100.5 gives
        // 101505.00. Without a rate for the currency balance_rub stays none and the rest of the
        // card is still filled.
        if (auto rate = rates.find(row.currency); rate != rates.end()) v.balance_rub = money(TRY(in_range(balance->checked_mul(rate->second))));
        v.as_of = store::iso(as_of);
    }
    return v;
}

}  // namespace

Result<std::vector<AccountView>> accounts(const Connection& db, Date day, const ledger::book::Rates& rates) {
    // The inner join drops accounts without statements, which is why archive_check may find no
    // card.
    std::vector<AccountRow> rows = TRY(query(db, kAccounts, {}, account_row));
    std::vector<std::string> folders =
        TRY(query(db, kWithSnapshots, {}, [](const Query& q) { return q.text(0); }));
    std::set<std::string> with_snapshots(folders.begin(), folders.end());
    std::vector<AccountView> cards;
    cards.reserve(rows.size());
    for (const AccountRow& row : rows) cards.push_back(TRY(card(db, row, day, rates, with_snapshots)));
    return cards;
}

Result<std::vector<Point>> history(const Connection& db, std::string_view account, Date from, Date to) {
    // Both ends count, hence the + 1. The check comes before the list of days is built, so an
    // enormous period costs nothing; a reversed one gives zero or less and passes on to the next
    // line.
    if (days_between(from, to) + 1 > kMaxPeriodDays) return fail(std::string(kPeriodTooLong));
    std::vector<Point> points;
    if (to < from) return points;
    auto checks = TRY(ledger::snapshots::snapshot_checks(db, account));
    std::vector<Date> days;
    // sys_days steps over month ends and leap days, which a year-month-day value cannot do by
    // adding days.
    for (auto d = std::chrono::sys_days{from}; d <= std::chrono::sys_days{to}; d += std::chrono::days{1})
        days.emplace_back(d);
    // balances[i] belongs to days[i]; the loop below relies on that order.
    auto balances = TRY(ledger::balance::balances(db, account, days));
    for (std::size_t i = 0; i < days.size(); ++i) {
        Date day = days[i];
        bool unknown = false;
        // Both bounds are strict, because the balance on a snapshot's own day is known. An
        // uncovered stretch between March 1 and March 10 marks March 2 to 9.
        for (const auto& check : checks)
            if (check.from < day && day < check.day && !check.covered) unknown = true;
        auto securities = TRY(store::invest_history::securities(db, std::string(account), day));
        Point p{.day = store::iso(day), .unknown = unknown};
        // Missing securities count as zero, but a missing balance leaves the point without an
        // amount.
        if (balances[i]) p.balance = money(*balances[i] + securities.value_or(Decimal::from_minor(0)));
        points.push_back(std::move(p));
    }
    return points;
}

Status archive_check(const Connection& db, const ledger::book::Book& book, std::string_view account, Date today) {
    // Builds every card to find one, so an error in another account's card also fails this check.
    std::vector<AccountView> cards = TRY(accounts(db, today, rates_on(book, today)));
    for (const AccountView& c : cards) {
        if (c.id != account) continue;
        if (!c.balance) return fail("{}: остаток неизвестен — введите остаток (0 на день закрытия), затем архивируйте", c.name);
        // Tests the card's rounded text, not the raw sum: 0.004 shows as "0.00" and passes, -0.01
        // is refused. The amount may be that of the last covered day when today has none.
        if (TRY(Decimal::parse(*c.balance)).is_zero()) return {};
        return fail("{}: на счёте {} {} — в архив можно только пустой счёт", c.name, *c.balance, c.currency);
    }
    return {};
}

std::string mask_numbers(std::string_view text) {
    std::string out;
    // Masking never lengthens the text: "…" takes three bytes in UTF-8 and four digits follow,
    // seven bytes for a run of at least nine.
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t run = i;
        while (run < text.size() && text[run] >= '0' && text[run] <= '9') ++run;
        // No digit here: copy one byte. The bytes of a multi-byte UTF-8 character lie outside '0'
        // to '9', so they pass one by one and the character stays whole.
        if (run == i) {
            out += text[i++];
            continue;
        }
        std::string_view digits = text.substr(i, run - i);
        // The whole run is measured before anything is written: "123456789" becomes "…6789", while
        // the parts of "2024-01-31" are too short and stay.
        if (digits.size() >= kLongRun) {
            out += "…";
            out += digits.substr(digits.size() - kKeptDigits);
        } else {
            out += digits;
        }
        i = run;
    }
    return out;
}

void to_json(Json& out, const StatementView& v) {
    out = Json{{"from", v.from},           {"to", v.to},
               {"created", nullable(v.created)}, {"file", nullable(v.file)},
               {"name", nullable(v.name)},       {"imported", v.imported},
               {"opening", nullable(v.opening)}, {"closing", nullable(v.closing)}};
}

// The keys are written in the order the interface receives them, and a test compares that order.
// Each statement goes through its own to_json.
void to_json(Json& out, const AccountView& v) {
    out = Json{{"id", v.id},
               {"name", v.name},
               {"bank", v.bank},
               {"bank_name", v.bank_name},
               {"archived", v.archived},
               {"kind", v.kind},
               {"currency", v.currency},
               {"data_from", v.data_from},
               {"data_to", v.data_to},
               {"balance", nullable(v.balance)},
               {"balance_rub", nullable(v.balance_rub)},
               {"as_of", nullable(v.as_of)},
               {"stale", v.stale},
               {"has_snapshot", v.has_snapshot},
               {"statements", v.statements}};
}

void to_json(Json& out, const Point& v) {
    out = Json{{"day", v.day}, {"balance", nullable(v.balance)}, {"unknown", v.unknown}};
}

}  // namespace vornelok::view::accounts
