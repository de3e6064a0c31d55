// A small RAII layer over libsqlite3: connections, batches, prepared queries with bound
// parameters, strict typed columns and a transaction guard. Every failure is a Result whose
// text is `store::db_err` of SQLite's own message ("база: {}"), or the caller's pattern where a
// step names its failure differently, so a violated constraint can still be told by the kind
// SQLite writes into its text ("UNIQUE", "CHECK", "FOREIGN KEY").
//
// A connection and its queries belong to the thread that opened them; a query must not outlive
// its connection.
#pragma once

#include <concepts>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "core/result.hpp"
#include "core/store/patience.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace vornelok::store::sqlite {

enum class Mode {
    read_write,  // READWRITE | CREATE | URI | NOMUTEX: creates a missing file
    read_only,   // READONLY alone: never creates anything
    read_only_one_thread,  // READONLY | NOMUTEX: a reader that never leaves the thread that opened it
};

class Query;

class Connection {
public:
    static Result<Connection> open(const std::filesystem::path& file, Mode mode);

    // Runs every statement of `sql` in order; the first failure stops the batch and is reported
    // through `error_pattern` (one "{}" for SQLite's message; empty: `store::db_err`).
    Status exec(std::string_view sql, std::string_view error_pattern = {}) const;

    // `error_pattern` must outlive the query (a string literal): the query reports every later
    // failure of binding, stepping and reading through it.
    Result<Query> prepare(std::string_view sql, std::string_view error_pattern = {}) const;

    // Prepares `sql`, binds `params` to ?1, ?2, … and steps it to the end.
    template <class... Params>
    Status run(std::string_view sql, const Params&... params) const;

    // A lock held by another connection is waited for out of `budget`, shared with the other
    // waits of the same work; when it is spent the statement fails with "database is locked".
    Status wait_within(std::shared_ptr<patience::Budget> budget);
    std::int64_t changes() const;
    std::int64_t last_insert_rowid() const;
    bool autocommit() const;
    // A copy of the whole database in memory, read in one snapshot, so that work that would hold a
    // lock for long (the save check of a pattern) can be rehearsed on it.
    Result<Connection> copy_in_memory() const;
    // A number that changes whenever another connection commits to the database.
    Result<std::int64_t> data_version() const;
    // The last failure was this read-only connection meeting the journal of a writer that died
    // inside its transaction: only a connection that may write can roll it back.
    bool met_hot_journal() const;
    // The last failure proved the file broken: it is no database, or its pages contradict each
    // other. A lock, a hot journal or a file the process may not read prove nothing.
    bool met_damage() const;

private:
    struct Close {
        void operator()(sqlite3* db) const;
    };
    explicit Connection(sqlite3* db) : db_(db) {}
    std::shared_ptr<patience::Budget> budget_;  // declared first: outlives the handle that waits on it
    std::unique_ptr<sqlite3, Close> db_;
};

// NULL as a bound parameter.
struct Null {};
inline constexpr Null null{};

class Query {
public:
    // Binds one value to parameter `index` (1-based; "?3" is index 3, a plain "?" takes the next).
    Status bind(int index, std::int64_t value);
    Status bind(int index, std::string_view text);
    Status bind(int index, Null);
    Status bind(int index, const std::string& text) { return bind(index, std::string_view(text)); }
    Status bind(int index, const char* text) { return bind(index, std::string_view(text)); }
    template <std::integral T>
    Status bind(int index, T value) { return bind(index, static_cast<std::int64_t>(value)); }
    template <class T>
    Status bind(int index, const std::optional<T>& value) {
        if (!value) return bind(index, null);
        return bind(index, *value);
    }

    // Binds `params` to parameters 1, 2, … in order.
    template <class... Params>
    Status bind_all(const Params&... params) {
        int index = 0;
        Status status;
        ((status = status ? bind(++index, params) : status), ...);
        return status;
    }

    // Advances to the next row: true when there is one, false when the query is done.
    Result<bool> step();
    // Steps to the end, ignoring any rows.
    Status run();
    // Rewinds the query for another run; bindings stay until replaced.
    Status reset();
    // How many parameters the statement takes (the largest "?N" index).
    int parameter_count() const;

    // Strict column readers (0-based): a value of another storage class is an error, never
    // converted. The optional forms accept NULL.
    Result<std::int64_t> integer(int column) const;
    Result<std::string> text(int column) const;
    Result<std::optional<std::int64_t>> optional_integer(int column) const;
    Result<std::optional<std::string>> optional_text(int column) const;
    // The same texts without a copy: valid only until the next step, reset or end of the query.
    Result<std::string_view> text_view(int column) const;
    Result<std::optional<std::string_view>> optional_text_view(int column) const;
    bool is_null(int column) const;

private:
    friend class Connection;
    struct Finalize {
        void operator()(sqlite3_stmt* stmt) const;
    };
    Query(sqlite3* db, sqlite3_stmt* stmt, std::string_view error_pattern)
        : db_(db), stmt_(stmt), error_pattern_(error_pattern) {}
    std::unexpected<std::string> error() const;
    std::unexpected<std::string> error(std::string_view message) const;
    // The storage class of `column` in the current row, kNoColumn past the query's columns.
    static constexpr int kNoColumn = -1;
    int type_of(int column) const;
    Status check_type(int column, int type, int wanted) const;
    std::string_view text_at(int column) const;

    sqlite3* db_;
    std::unique_ptr<sqlite3_stmt, Finalize> stmt_;
    std::string_view error_pattern_;
};

// A transaction that rolls back unless committed.
//
// `write` is the one form for every transaction that writes: it takes the write lock as it
// begins ("BEGIN IMMEDIATE"). A deferred transaction that reads first and then writes cannot wait
// for a competing writer (SQLite answers "database is locked" at once, without the busy timeout,
// to avoid a deadlock); one that holds the write lock from its start waits out the busy timeout
// instead, and everything it reads stays what its writes apply to.
// `read` is for work that only reads: one consistent view, no write lock; inside a transaction
// already, it is that transaction's view and ends with it.
class Transaction {
public:
    static Result<Transaction> write(const Connection& db);
    static Result<Transaction> read(const Connection& db);
    Transaction(Transaction&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}
    Transaction& operator=(Transaction&&) = delete;
    ~Transaction();

    Status commit();

private:
    static Result<Transaction> begin(const Connection& db, std::string_view begin_sql);
    explicit Transaction(const Connection* db) : db_(db) {}
    const Connection* db_;
};

// A savepoint inside the caller's transaction: its work is undone unless released, and what it
// released commits or rolls back with the enclosing transaction. Refused outside a transaction,
// where it would begin one without the write lock.
class Savepoint {
public:
    static Result<Savepoint> open(const Connection& db);
    Savepoint(Savepoint&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}
    Savepoint& operator=(Savepoint&&) = delete;
    ~Savepoint();

    Status release();

private:
    explicit Savepoint(const Connection* db) : db_(db) {}
    const Connection* db_;
};

template <class... Params>
Status Connection::run(std::string_view sql, const Params&... params) const {
    Query query = TRY(prepare(sql));
    TRY(query.bind_all(params...));
    return query.run();
}

}  // namespace vornelok::store::sqlite
