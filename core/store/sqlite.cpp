/*
 * Wraps the SQLite C API so that destructors free the handles and failures come back as Result
 * texts. A Connection prepares a Query, which is bound, stepped and then read column by column
 * from its current row, with the storage class checked instead of converted. Error texts are taken
 * from the connection's latest failure, so they must be read before another call on it.
 * Transaction and Savepoint point at their Connection, which must outlive them and stay in place;
 * unless ended first, they roll back on destruction.
 */
#include "core/store/sqlite.hpp"

#include <sqlite3.h>

#include "core/store.hpp"

namespace vornelok::store::sqlite {

namespace {

// An empty pattern is the common case: a plain database failure.
std::unexpected<std::string> failure(std::string_view pattern, std::string_view message) {
    if (pattern.empty()) return std::unexpected(db_err(message));
    // The pattern is known only at run time and gets the message as its one argument; a pattern
    // asking for a second makes fmt throw.
    return std::unexpected(fmt::format(fmt::runtime(pattern), message));
}

std::string_view storage_class(int type) {
    switch (type) {
        case SQLITE_INTEGER: return "INTEGER";
        case SQLITE_FLOAT: return "REAL";
        case SQLITE_TEXT: return "TEXT";
        case SQLITE_BLOB: return "BLOB";
        default: return "NULL";
    }
}

// Only read_write may create the file or take a URI name. NOMUTEX drops the connection's own lock,
// so such a connection must not be used by two threads at once.
int open_flags(Mode mode) {
    switch (mode) {
        case Mode::read_write:
            return SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
        case Mode::read_only: return SQLITE_OPEN_READONLY;
        case Mode::read_only_one_thread: return SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX;
    }
    return SQLITE_OPEN_READONLY;
}

}  // namespace

// With statements still open, close_v2 puts off the release until the last one is finalized; plain
// sqlite3_close would refuse with SQLITE_BUSY.
void Connection::Close::operator()(sqlite3* db) const { sqlite3_close_v2(db); }

Result<Connection> Connection::open(const std::filesystem::path& file, Mode mode) {
    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(file.c_str(), &raw, open_flags(mode), nullptr);
    // Taken over before rc is checked, because a failed open usually still yields a handle that
    // must be closed. It is null only when SQLite could not allocate it, and then errstr supplies
    // the text.
    Connection db(raw);
    if (rc != SQLITE_OK) return failure({}, raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc));
    return db;
}

// Runs the statements one after another and stops at the first failure. Outside a transaction, the
// effects of the earlier ones remain.
Status Connection::exec(std::string_view sql, std::string_view error_pattern) const {
    const char* next = sql.data();
    const char* end = sql.data() + sql.size();
    while (next < end) {
        sqlite3_stmt* raw = nullptr;
        const char* tail = nullptr;
        int rc = sqlite3_prepare_v2(db_.get(), next, static_cast<int>(end - next), &raw, &tail);
        std::unique_ptr<sqlite3_stmt, Query::Finalize> stmt(raw);
        if (rc != SQLITE_OK) return failure(error_pattern, sqlite3_errmsg(db_.get()));
        next = tail;
        if (!stmt) continue;  // white space or a comment only
        // Rows are thrown away, but stepping must go on to SQLITE_DONE for the statement to
        // complete.
        while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
        }
        if (rc != SQLITE_DONE) return failure(error_pattern, sqlite3_errmsg(db_.get()));
    }
    return {};
}

Result<Query> Connection::prepare(std::string_view sql, std::string_view error_pattern) const {
    sqlite3_stmt* raw = nullptr;
    int rc = sqlite3_prepare_v2(db_.get(), sql.data(), static_cast<int>(sql.size()), &raw, nullptr);
    Query query(db_.get(), raw, error_pattern);
    if (rc != SQLITE_OK) return failure(error_pattern, sqlite3_errmsg(db_.get()));
    // SQLite reports success with a null statement for blank or comment-only text, so this needs
    // its own check.
    if (!raw) return failure(error_pattern, "пустой запрос");
    return query;
}

Status Connection::wait_within(std::shared_ptr<patience::Budget> budget) {
    // SQLite keeps only the raw pointer given below; the shared_ptr held here keeps the budget
    // alive while the handler can be called.
    budget_ = std::move(budget);
    // A nonzero return makes SQLite try the lock again; zero lets the call fail with SQLITE_BUSY.
    auto on_busy = [](void* budget, int tries) { return static_cast<patience::Budget*>(budget)->wait(tries) ? 1 : 0; };
    if (sqlite3_busy_handler(db_.get(), on_busy, budget_.get()) != SQLITE_OK)
        return failure({}, sqlite3_errmsg(db_.get()));
    return {};
}

std::int64_t Connection::changes() const { return sqlite3_changes64(db_.get()); }

std::int64_t Connection::last_insert_rowid() const { return sqlite3_last_insert_rowid(db_.get()); }

bool Connection::autocommit() const { return sqlite3_get_autocommit(db_.get()) != 0; }

Result<Connection> Connection::copy_in_memory() const {
    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(":memory:", &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                             nullptr);
    Connection copy(raw);
    if (rc != SQLITE_OK) return failure({}, raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc));
    // Errors of the backup are recorded on the destination connection, hence raw in the messages.
    sqlite3_backup* backup = sqlite3_backup_init(raw, "main", db_.get(), "main");
    if (!backup) return failure({}, sqlite3_errmsg(raw));
    // Every page in one step: one read snapshot of the source.
    rc = sqlite3_backup_step(backup, -1);
    // Finish runs whatever the step returned, since it frees the backup. It does not report a busy
    // or locked step, so rc is checked separately.
    int finished = sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE) return failure({}, sqlite3_errstr(rc));
    if (finished != SQLITE_OK) return failure({}, sqlite3_errmsg(raw));
    // This setting belongs to the connection, not to the copied pages, so it has to be made again.
    TRY(copy.exec("PRAGMA foreign_keys = ON"));
    return copy;
}

// The number changes when another connection commits to the database, not on this connection's own
// commits; compare only values read through the same connection.
Result<std::int64_t> Connection::data_version() const {
    Query q = TRY(prepare("PRAGMA data_version"));
    TRY(q.step());
    return q.integer(0);
}

// Ask right after the failed call, as a later call may replace the code. It means a journal needs
// rolling back and this connection may not write.
bool Connection::met_hot_journal() const { return sqlite3_extended_errcode(db_.get()) == SQLITE_READONLY_ROLLBACK; }

bool Connection::met_damage() const {
    // The low byte is the primary code: SQLITE_CORRUPT_INDEX, 779, becomes 11, SQLITE_CORRUPT.
    int code = sqlite3_extended_errcode(db_.get()) & 0xff;
    return code == SQLITE_NOTADB || code == SQLITE_CORRUPT;
}

void Query::Finalize::operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }

std::unexpected<std::string> Query::error() const { return failure(error_pattern_, sqlite3_errmsg(db_)); }

std::unexpected<std::string> Query::error(std::string_view message) const {
    return failure(error_pattern_, message);
}

Status Query::bind(int index, std::int64_t value) {
    if (sqlite3_bind_int64(stmt_.get(), index, value) != SQLITE_OK) return error();
    return {};
}

Status Query::bind(int index, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the text, so the caller's view may end before the step.
    if (sqlite3_bind_text64(stmt_.get(), index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8) !=
        SQLITE_OK)
        return error();
    return {};
}

Status Query::bind(int index, Null) {
    if (sqlite3_bind_null(stmt_.get(), index) != SQLITE_OK) return error();
    return {};
}

Result<bool> Query::step() {
    int rc = sqlite3_step(stmt_.get());
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    return error();
}

Status Query::run() {
    while (TRY(step())) {
    }
    return {};
}

// Bound values survive a reset. After a failed step, sqlite3_reset returns that failure again, so
// this fails too.
Status Query::reset() {
    if (sqlite3_reset(stmt_.get()) != SQLITE_OK) return error();
    return {};
}

int Query::parameter_count() const { return sqlite3_bind_parameter_count(stmt_.get()); }

int Query::type_of(int column) const {
    // SQLite leaves the type of a column out of range undefined, so the index is checked first.
    if (column < 0 || column >= sqlite3_column_count(stmt_.get())) return kNoColumn;
    return sqlite3_column_type(stmt_.get(), column);
}

// Without this check SQLite would convert silently, reading the text 'x' as integer 0. A TEXT
// owner read by integer(0) gives "столбец 0 (owner): ожидался INTEGER, а не TEXT".
Status Query::check_type(int column, int type, int wanted) const {
    if (type == wanted) return {};
    if (type == kNoColumn) return error(fmt::format("нет столбца {}", column));
    const char* name = sqlite3_column_name(stmt_.get(), column);
    return error(fmt::format("столбец {} ({}): ожидался {}, а не {}", column, name ? name : "?",
                             storage_class(wanted), storage_class(type)));
}

// The text of a TEXT column; the pointer first, then its length, as SQLite asks.
std::string_view Query::text_at(int column) const {
    const unsigned char* data = sqlite3_column_text(stmt_.get(), column);
    int size = sqlite3_column_bytes(stmt_.get(), column);
    return {reinterpret_cast<const char*>(data), static_cast<std::size_t>(size)};
}

bool Query::is_null(int column) const { return type_of(column) == SQLITE_NULL; }

Result<std::int64_t> Query::integer(int column) const {
    TRY(check_type(column, type_of(column), SQLITE_INTEGER));
    return sqlite3_column_int64(stmt_.get(), column);
}

Result<std::string> Query::text(int column) const { return std::string(TRY(text_view(column))); }

// The view points into SQLite's memory and ends with the next step, reset or finalize; text()
// copies it for longer use.
Result<std::string_view> Query::text_view(int column) const {
    TRY(check_type(column, type_of(column), SQLITE_TEXT));
    return text_at(column);
}

Result<std::optional<std::string_view>> Query::optional_text_view(int column) const {
    int type = type_of(column);
    if (type == SQLITE_NULL) return std::nullopt;
    TRY(check_type(column, type, SQLITE_TEXT));
    return text_at(column);
}

Result<std::optional<std::int64_t>> Query::optional_integer(int column) const {
    int type = type_of(column);
    if (type == SQLITE_NULL) return std::nullopt;
    TRY(check_type(column, type, SQLITE_INTEGER));
    return sqlite3_column_int64(stmt_.get(), column);
}

Result<std::optional<std::string>> Query::optional_text(int column) const {
    auto view = TRY(optional_text_view(column));
    if (!view) return std::nullopt;
    return std::string(*view);
}

Result<Transaction> Transaction::begin(const Connection& db, std::string_view begin_sql) {
    // If this fails no Transaction is made, so nothing is rolled back.
    TRY(db.exec(begin_sql));
    return Transaction(&db);
}

// IMMEDIATE takes the write lock here, so contention shows at the start and not midway, when a
// read turns into a write.
Result<Transaction> Transaction::write(const Connection& db) { return begin(db, "BEGIN IMMEDIATE"); }

Result<Transaction> Transaction::read(const Connection& db) {
    // Inside a transaction already, its view is the consistent one (the save check reads the book
    // inside the edit's own transaction); that transaction's owner ends it.
    if (!db.autocommit()) return Transaction(nullptr);
    // With DEFERRED the snapshot is fixed by the first read, not by this statement.
    return begin(db, "BEGIN DEFERRED");
}

Transaction::~Transaction() {
    // SQLite may have rolled back by itself after an error such as a full disk; autocommit is then
    // on and another ROLLBACK would fail.
    if (db_ && !db_->autocommit()) (void)db_->exec("ROLLBACK");
}

Status Transaction::commit() {
    // A null db_ means the transaction is someone else's, so there is nothing to commit. If COMMIT
    // fails, db_ stays set and the destructor rolls back.
    if (!db_) return {};
    TRY(db_->exec("COMMIT"));
    db_ = nullptr;
    return {};
}

Result<Savepoint> Savepoint::open(const Connection& db) {
    // Outside a transaction SAVEPOINT would open one itself, and RELEASE would then commit it.
    if (db.autocommit()) return fail("база: точка сохранения вне транзакции");
    TRY(db.exec("SAVEPOINT nested"));
    return Savepoint(&db);
}

Savepoint::~Savepoint() {
    // ROLLBACK TO undoes the changes but leaves the savepoint on the stack; RELEASE takes it off.
    // With repeated names SQLite picks the innermost.
    if (db_ && !db_->autocommit()) (void)db_->exec("ROLLBACK TO nested; RELEASE nested");
}

Status Savepoint::release() {
    // The changes pass to the enclosing transaction and last only if that commits. Call this once:
    // success clears db_.
    TRY(db_->exec("RELEASE nested"));
    db_ = nullptr;
    return {};
}

}  // namespace vornelok::store::sqlite
