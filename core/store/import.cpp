#include "core/store/import.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>

#include <sodium.h>

#include "core/store.hpp"
#include "core/store/records.hpp"

namespace vornelok::store::import {

namespace {

constexpr auto kKnown = R"sql(SELECT 1 FROM statement WHERE file_sha256 = ?)sql";

// Ordered by id so that, where rows of several statements share a day, the newest row decides.
constexpr auto kStoredOps = R"sql(
    SELECT o.id, o.book_date, o.date, o.fp, s.covered_to, s.created
    FROM operation o JOIN statement s ON s.id = o.statement_id
    WHERE o.contract = ? AND o.book_date BETWEEN ? AND ?
    ORDER BY o.id)sql";

constexpr auto kStoredStatements = R"sql(
    SELECT period_from, covered_to, created FROM statement
    WHERE contract = ? AND period_from <= ? AND covered_to >= ?)sql";

constexpr auto kInsertAccount = R"sql(
    INSERT INTO account(folder, bank, name, kind) VALUES (?, ?, ?, ?) ON CONFLICT(folder) DO NOTHING)sql";

constexpr auto kInsertStatement = R"sql(
    INSERT INTO statement(account, contract, currency, period_from, covered_to, created, opening, closing,
                          file_sha256, file_path, imported_at)
    VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?))sql";

constexpr auto kDeleteOp = R"sql(DELETE FROM operation WHERE id = ?)sql";

constexpr auto kInsertOp = R"sql(
    INSERT INTO operation(statement_id, account, contract, currency, book_date, date, time, amount, op_amount,
                          op_currency, card, kind, doc_id, description, fp)
    VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?))sql";

constexpr std::size_t kReadChunk = 1 << 16;

enum class Coverage { none, partial, full };

// A day's fingerprints, sorted: two days are equal when their sorted lists are.
using Multiset = std::vector<std::string>;

// The full-day rule. A statement formed after its last day covers that day fully too; a day
// past its last covered day (an operation booked after the period end) it never covers fully.
bool covers_fully(Date day, Date covered, std::optional<Date> created) {
    return day < covered || (day == covered && created && day < *created);
}

Date day_of(const statement::Operation& op) { return op.book_date.value_or(op.date); }

std::string decimal_text(const std::optional<Decimal>& value) { return value ? value->to_string() : "None"; }

// Stored rows repeat their dates (a day's operations, a statement's coverage): read each text once.
struct DayReader {
    std::string text;
    Date day;

    Result<Date> read(const std::string& next) {
        if (next.empty() || next != text) {
            day = TRY(parse_iso(next));
            text = next;
        }
        return day;
    }
};

Result<std::optional<Date>> optional_day(DayReader& reader, const std::optional<std::string>& text) {
    if (!text) return std::optional<Date>();
    return std::optional<Date>(TRY(reader.read(*text)));
}

Result<std::vector<StoredOp>> stored_ops(const sqlite::Connection& db, const std::string& contract, Date from,
                                         Date to) {
    std::vector<StoredOp> ops;
    DayReader book_day, op_day, covered_day, created_day;
    auto query = TRY(db.prepare(kStoredOps));
    TRY(query.bind_all(contract, iso(from), iso(to)));
    while (TRY(query.step())) {
        auto day = TRY(book_day.read(TRY(query.text(1))));
        auto covered = TRY(covered_day.read(TRY(query.text(4))));
        auto created = TRY(optional_day(created_day, TRY(query.optional_text(5))));
        ops.push_back(StoredOp{
            .id = TRY(query.integer(0)),
            .day = day,
            .date = TRY(op_day.read(TRY(query.text(2)))),
            .fp = TRY(query.text(3)),
            .full = covers_fully(day, covered, created),
        });
    }
    return ops;
}

Result<std::vector<Span>> stored_statements(const sqlite::Connection& db, const std::string& contract, Date from,
                                            Date to) {
    std::vector<Span> spans;
    DayReader created_day;
    auto query = TRY(db.prepare(kStoredStatements));
    TRY(query.bind_all(contract, iso(to), iso(from)));
    while (TRY(query.step())) {
        spans.push_back(Span{
            .from = TRY(parse_iso(TRY(query.text(0)))),
            .covered = TRY(parse_iso(TRY(query.text(1)))),
            .created = TRY(optional_day(created_day, TRY(query.optional_text(2)))),
        });
    }
    return spans;
}

Coverage coverage_by_statements(std::span<const Span> spans, Date day) {
    Coverage coverage = Coverage::none;
    for (const auto& span : spans) {
        if (day < span.from || span.covered < day) continue;
        if (covers_fully(day, span.covered, span.created)) return Coverage::full;
        coverage = Coverage::partial;
    }
    return coverage;
}

// One day of the comparison. The new statement speaks for the operations whose operation date
// and day both lie within its period ("own"); the rest of the day is "outside".
struct Day {
    std::vector<std::size_t> fresh;  // own new operations, statement order
    Multiset fresh_prints;
    std::vector<std::int64_t> ids;  // own stored operations
    Multiset stored_prints;
    Coverage stored = Coverage::none;  // of the own stored rows; the last row read decides
    std::vector<std::size_t> fresh_outside;
    Multiset stored_outside;
};

// Groups both sides by day, each side split into own and outside operations.
std::map<Date, Day> days_of(const statement::Statement& statement, std::span<const std::string> prints,
                            std::span<const StoredOp> stored) {
    auto own = [&](Date date, Date day) {
        auto within = [&](Date d) { return statement.period_from <= d && d <= statement.period_to; };
        return within(date) && within(day);
    };
    std::map<Date, Day> days;
    for (std::size_t i = 0; i < statement.operations.size(); ++i) {
        const auto& op = statement.operations[i];
        auto day = day_of(op);
        auto& slot = days[day];
        if (own(op.date, day)) {
            slot.fresh.push_back(i);
            slot.fresh_prints.push_back(prints[i]);
        } else {
            slot.fresh_outside.push_back(i);
        }
    }
    for (const auto& op : stored) {
        auto& slot = days[op.day];
        if (own(op.date, op.day)) {
            slot.ids.push_back(op.id);
            slot.stored_prints.push_back(op.fp);
            slot.stored = op.full ? Coverage::full : Coverage::partial;
        } else {
            slot.stored_outside.push_back(op.fp);
        }
    }
    for (auto& [_, slot] : days) {
        std::ranges::sort(slot.fresh_prints);
        std::ranges::sort(slot.stored_prints);
        std::ranges::sort(slot.stored_outside);
    }
    return days;
}

// The outside new operations of a day that are not stored yet, each fingerprint counted.
std::vector<std::size_t> missing_outside(Day& day, std::span<const std::string> prints) {
    std::vector<std::size_t> missing;
    for (auto index : day.fresh_outside) {
        auto stored = std::ranges::lower_bound(day.stored_outside, prints[index]);
        if (stored != day.stored_outside.end() && *stored == prints[index]) {
            day.stored_outside.erase(stored);
        } else {
            missing.push_back(index);
        }
    }
    return missing;
}

std::string local_now() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                       local.tm_hour, local.tm_min, local.tm_sec);
}

Result<std::optional<std::int64_t>> optional_minor(const std::optional<Decimal>& value) {
    if (!value) return std::optional<std::int64_t>();
    return std::optional<std::int64_t>(TRY(minor(*value)));
}

Status insert_operations(const sqlite::Connection& db, std::int64_t statement_id, const registry::Account& account,
                         const statement::Statement& statement, std::span<const std::size_t> inserted,
                         std::span<const std::string> prints) {
    auto insert = TRY(db.prepare(kInsertOp));
    for (auto index : inserted) {
        const auto& op = statement.operations[index];
        TRY(insert.bind_all(statement_id, account.folder, statement.contract, statement.currency, iso(day_of(op)),
                            iso(op.date), op.time, TRY(minor(op.amount)), TRY(optional_minor(op.op_amount)),
                            op.op_currency, op.card, op.kind, op.doc_id, op.description, prints[index]));
        TRY(insert.run());
        TRY(insert.reset());
    }
    return {};
}

Status write(const sqlite::Connection& db, const statement::Statement& statement, const registry::Account& account,
             Date covered, std::string_view file_sha256, const std::optional<std::string>& file_path,
             std::span<const std::string> prints, const Plan& plan, Stored& stored) {
    TRY(db.run(kInsertAccount, account.folder, account.bank, account.name, account.kind()));
    std::optional<std::string> created;
    if (statement.created) created = iso(*statement.created);
    TRY(db.run(kInsertStatement, account.folder, statement.contract, statement.currency, iso(statement.period_from),
               iso(covered), created, TRY(optional_minor(statement.opening)), TRY(optional_minor(statement.closing)),
               file_sha256, file_path, local_now()));
    auto statement_id = db.last_insert_rowid();
    auto remove = TRY(db.prepare(kDeleteOp));
    for (auto id : plan.deleted) {
        TRY(remove.bind_all(id));
        TRY(remove.run());
        TRY(remove.reset());
    }
    stored.replaced = plan.deleted.size();
    TRY(insert_operations(db, statement_id, account, statement, plan.inserted, prints));
    stored.added = plan.inserted.size();
    if (statement.balance) {
        stored.snapshot = TRY(records::statement_snapshot(db, account.folder, statement.contract,
                                                          statement.balance->day, statement.created,
                                                          statement.balance->amount));
    }
    return {};
}

}  // namespace

// The day rule. A statement speaks only for the operations of its own period: those whose
// operation date and day (booking date, else operation date) both lie within period_from ..
// period_to. A purchase of the 31st processed on the 1st is listed by some banks in the month of
// its operation date (its day then lies after that statement's period) and by others in the month
// of its day (its operation date then lies before that statement's period); either way it lies
// outside one of the two statements, and that statement can say nothing about it.
// - Own operations are compared day by day as multisets of fingerprints: a day no stored
//   statement covers is written; equal days are left alone; a day both sides cover fully with
//   different operations is a conflict; a stored full day wins over a new partial one (kept);
//   a stored partial day is replaced by the new one. The stored coverage of a day comes from
//   the statements of its own stored rows (the newest row decides), else from the stored
//   statements whose period_from .. covered_to holds the day.
// - Outside operations are never compared, deleted or in conflict: a new one is added unless
//   its day already holds a stored operation with the same fingerprint (counted, so two equal
//   purchases stay two). The fingerprint holds both dates, so a stored operation is outside for
//   the new statement exactly when a new one with its fingerprint is.
// Where every operation date lies in its statement's period and equals its day, this is the
// plain day comparison; a byte-different copy of a stored statement adds and replaces nothing.
Plan plan(const statement::Statement& statement, std::span<const std::string> prints, std::span<const StoredOp> stored,
          std::span<const Span> spans) {
    auto covered = covered_to(statement);
    Plan plan;
    for (auto& [day, slot] : days_of(statement, prints, stored)) {
        auto inserted = missing_outside(slot, prints);
        if (!slot.fresh.empty() || !slot.ids.empty()) {
            auto coverage = slot.ids.empty() ? coverage_by_statements(spans, day) : slot.stored;
            if (coverage == Coverage::none) {
                inserted.insert(inserted.end(), slot.fresh.begin(), slot.fresh.end());
            } else if (slot.fresh_prints != slot.stored_prints) {
                if (coverage == Coverage::full && covers_fully(day, covered, statement.created)) {
                    plan.conflicts.push_back(day);
                } else if (coverage == Coverage::full) {
                    ++plan.kept;
                } else {
                    inserted.insert(inserted.end(), slot.fresh.begin(), slot.fresh.end());
                    plan.deleted.insert(plan.deleted.end(), slot.ids.begin(), slot.ids.end());
                }
            }
        }
        std::ranges::sort(inserted);
        plan.inserted.insert(plan.inserted.end(), inserted.begin(), inserted.end());
    }
    return plan;
}

Date covered_to(const statement::Statement& statement) {
    if (statement.created && *statement.created < statement.period_to) return *statement.created;
    return statement.period_to;
}

namespace {

// The decision and the writes, inside a transaction the caller holds.
Result<Stored> store_statement(const sqlite::Connection& db, const statement::Statement& statement,
                               const registry::Registry& registry, std::string_view file_sha256,
                               const std::optional<std::string>& file_path) {
    {
        auto known = TRY(db.prepare(kKnown));
        TRY(known.bind_all(file_sha256));
        if (TRY(known.step())) {
            Stored stored;
            stored.status = Stored::Status::known;
            return stored;
        }
    }
    auto account = registry.accounts.find(statement.contract);
    if (account == registry.accounts.end()) return fail("счёт выписки не найден в справочнике");
    auto covered = covered_to(statement);

    // Every day the statement touches, also operations booked outside its period.
    Date from = statement.period_from;
    Date to = covered;
    std::vector<std::string> prints;
    prints.reserve(statement.operations.size());
    for (const auto& op : statement.operations) {
        from = std::min(from, day_of(op));
        to = std::max(to, day_of(op));
        prints.push_back(fingerprint(op));
    }

    auto stored_rows = TRY(stored_ops(db, statement.contract, from, to));
    auto spans = TRY(stored_statements(db, statement.contract, from, to));
    auto decided = plan(statement, prints, stored_rows, spans);
    Stored stored;
    if (!decided.conflicts.empty()) {
        stored.conflicts = std::move(decided.conflicts);
        stored.status = Stored::Status::conflict;
        return stored;
    }
    stored.kept = decided.kept;
    TRY(write(db, statement, account->second, covered, file_sha256, file_path, prints, decided, stored));
    return stored;
}

}  // namespace

Result<Stored> import_statement(const sqlite::Connection& db, const statement::Statement& statement,
                                const registry::Registry& registry, std::string_view file_sha256,
                                const std::optional<std::string>& file_path) {
    // The reads that decide and the writes share one write lock: a second import of the same
    // days waits and then sees this one's rows, so nothing is stored twice.
    auto transaction = TRY(sqlite::Transaction::write(db));
    Stored stored = TRY(store_statement(db, statement, registry, file_sha256, file_path));
    if (stored.status == Stored::Status::stored) TRY(transaction.commit());
    return stored;
}

Result<Stored> import_within(const sqlite::Connection& db, const statement::Statement& statement,
                             const registry::Registry& registry, std::string_view file_sha256,
                             const std::optional<std::string>& file_path) {
    auto savepoint = TRY(sqlite::Savepoint::open(db));
    Stored stored = TRY(store_statement(db, statement, registry, file_sha256, file_path));
    TRY(savepoint.release());
    return stored;
}

std::string fingerprint(const statement::Operation& op) {
    crypto_hash_sha256_state state;
    crypto_hash_sha256_init(&state);
    auto put = [&](std::string_view text) {
        crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    };
    auto field = [&](std::string_view text) {
        put(text);
        put("|");
    };
    auto optional = [&](const std::optional<std::string>& text) { field(text ? std::string_view(*text) : "None"); };
    field(iso(op.date));
    field(op.book_date ? iso(*op.book_date) : "None");
    optional(op.time);
    field(op.amount.to_string());
    field(decimal_text(op.op_amount));
    optional(op.op_currency);
    optional(op.doc_id);
    put(op.description);
    std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
    crypto_hash_sha256_final(&state, digest.data());
    return hex(digest);
}

Result<std::string> sha256_file(const std::filesystem::path& file) {
    struct Close {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::unique_ptr<std::FILE, Close> in(std::fopen(file.c_str(), "rb"));
    if (!in) return fail("{}: {}", file.string(), std::strerror(errno));
    crypto_hash_sha256_state state;
    crypto_hash_sha256_init(&state);
    std::vector<unsigned char> chunk(kReadChunk);
    while (auto got = std::fread(chunk.data(), 1, chunk.size(), in.get())) {
        crypto_hash_sha256_update(&state, chunk.data(), got);
    }
    if (std::ferror(in.get())) return fail("{}: {}", file.string(), std::strerror(errno));
    std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
    crypto_hash_sha256_final(&state, digest.data());
    return hex(digest);
}

std::string hex(std::span<const unsigned char> bytes) {
    constexpr std::string_view kDigits = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (auto b : bytes) {
        out += kDigits[b >> 4];
        out += kDigits[b & 0x0F];
    }
    return out;
}

}  // namespace vornelok::store::import
