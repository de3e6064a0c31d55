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
    SELECT o.id, o.book_date, o.fp, s.covered_to, s.created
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

struct NewDay {
    std::vector<std::size_t> ops;  // indexes into the statement's operations, statement order
    Multiset prints;
};

struct StoredDay {
    std::vector<std::int64_t> ids;
    Multiset prints;
    Coverage coverage = Coverage::none;
};

struct Span {
    Date from;
    Date covered;
    std::optional<Date> created;
};

struct Plan {
    std::vector<Date> written;  // ascending
    std::vector<std::int64_t> deleted;
    std::vector<Date> conflicts;
    std::size_t kept = 0;
};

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

Result<std::map<Date, StoredDay>> stored_days(const sqlite::Connection& db, const std::string& contract, Date from,
                                              Date to) {
    std::map<Date, StoredDay> days;
    DayReader book_day, covered_day, created_day;
    auto query = TRY(db.prepare(kStoredOps));
    TRY(query.bind_all(contract, iso(from), iso(to)));
    while (TRY(query.step())) {
        auto day = TRY(book_day.read(TRY(query.text(1))));
        auto covered = TRY(covered_day.read(TRY(query.text(3))));
        auto created = TRY(optional_day(created_day, TRY(query.optional_text(4))));
        auto& stored = days[day];
        stored.prints.push_back(TRY(query.text(2)));
        stored.ids.push_back(TRY(query.integer(0)));
        stored.coverage = covers_fully(day, covered, created) ? Coverage::full : Coverage::partial;
    }
    for (auto& [_, stored] : days) std::ranges::sort(stored.prints);
    return days;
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

Coverage coverage_by_statements(const std::vector<Span>& spans, Date day) {
    Coverage coverage = Coverage::none;
    for (const auto& span : spans) {
        if (day < span.from || span.covered < day) continue;
        if (covers_fully(day, span.covered, span.created)) return Coverage::full;
        coverage = Coverage::partial;
    }
    return coverage;
}

Plan plan(const std::map<Date, NewDay>& incoming, const std::map<Date, StoredDay>& stored, const std::vector<Span>& spans,
          const statement::Statement& statement, Date covered) {
    static const NewDay kNoNew;
    static const StoredDay kNoStored;
    std::vector<Date> days;
    for (const auto& [day, _] : incoming) days.push_back(day);
    for (const auto& [day, _] : stored) days.push_back(day);
    std::ranges::sort(days);
    days.erase(std::unique(days.begin(), days.end()), days.end());

    Plan plan;
    for (auto day : days) {
        auto in = incoming.find(day);
        auto st = stored.find(day);
        const auto& fresh = in == incoming.end() ? kNoNew : in->second;
        const auto& old = st == stored.end() ? kNoStored : st->second;
        auto coverage = st == stored.end() ? coverage_by_statements(spans, day) : old.coverage;
        if (coverage == Coverage::none) {
            plan.written.push_back(day);
        } else if (fresh.prints == old.prints) {
            continue;
        } else if (coverage == Coverage::full && covers_fully(day, covered, statement.created)) {
            plan.conflicts.push_back(day);
        } else if (coverage == Coverage::full) {
            ++plan.kept;
        } else {
            plan.written.push_back(day);
            plan.deleted.insert(plan.deleted.end(), old.ids.begin(), old.ids.end());
        }
    }
    return plan;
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
                         const statement::Statement& statement, const std::map<Date, NewDay>& incoming,
                         const std::vector<Date>& written, const std::vector<std::string>& prints,
                         std::size_t& added) {
    auto insert = TRY(db.prepare(kInsertOp));
    for (auto day : written) {
        auto in = incoming.find(day);
        if (in == incoming.end()) continue;
        for (auto index : in->second.ops) {
            const auto& op = statement.operations[index];
            TRY(insert.bind_all(statement_id, account.folder, statement.contract, statement.currency, iso(day),
                                iso(op.date), op.time, TRY(minor(op.amount)), TRY(optional_minor(op.op_amount)),
                                op.op_currency, op.card, op.kind, op.doc_id, op.description, prints[index]));
            TRY(insert.run());
            TRY(insert.reset());
            ++added;
        }
    }
    return {};
}

Status write(const sqlite::Connection& db, const statement::Statement& statement, const registry::Account& account,
             Date covered, std::string_view file_sha256, const std::optional<std::string>& file_path,
             const std::map<Date, NewDay>& incoming, const std::vector<std::string>& prints, const Plan& plan,
             Stored& stored) {
    auto transaction = TRY(sqlite::Transaction::begin(db, "BEGIN DEFERRED"));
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
    TRY(insert_operations(db, statement_id, account, statement, incoming, plan.written, prints, stored.added));
    if (statement.balance) {
        stored.snapshot = TRY(records::statement_snapshot(db, account.folder, statement.contract,
                                                          statement.balance->day, statement.created,
                                                          statement.balance->amount));
    }
    return transaction.commit();
}

}  // namespace

Date covered_to(const statement::Statement& statement) {
    if (statement.created && *statement.created < statement.period_to) return *statement.created;
    return statement.period_to;
}

Result<Stored> import_statement(const sqlite::Connection& db, const statement::Statement& statement,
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
    std::map<Date, NewDay> incoming;
    std::vector<std::string> prints;
    prints.reserve(statement.operations.size());
    for (std::size_t i = 0; i < statement.operations.size(); ++i) {
        const auto& op = statement.operations[i];
        auto day = day_of(op);
        from = std::min(from, day);
        to = std::max(to, day);
        prints.push_back(fingerprint(op));
        auto& slot = incoming[day];
        slot.ops.push_back(i);
        slot.prints.push_back(prints.back());
    }
    for (auto& [_, slot] : incoming) std::ranges::sort(slot.prints);

    auto stored_ops = TRY(stored_days(db, statement.contract, from, to));
    auto spans = TRY(stored_statements(db, statement.contract, from, to));
    auto decided = plan(incoming, stored_ops, spans, statement, covered);
    Stored stored;
    if (!decided.conflicts.empty()) {
        stored.conflicts = std::move(decided.conflicts);
        stored.status = Stored::Status::conflict;
        return stored;
    }
    stored.kept = decided.kept;
    TRY(write(db, statement, account->second, covered, file_sha256, file_path, incoming, prints, decided, stored));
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
