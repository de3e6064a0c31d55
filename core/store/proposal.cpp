/*
 * Counts proposals with status 'new'. The table is looked up in `sqlite_master` first, because
 * SQLite refuses to prepare a query on a missing table; that way its absence gives 0, not an
 * error.
 */
#include "core/store/proposal.hpp"

namespace vornelok::store::proposal {

namespace {

constexpr auto kHasTable = R"sql(
    SELECT EXISTS(SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'proposal'))sql";
constexpr auto kPending = R"sql(SELECT COUNT(*) FROM proposal WHERE status = 'new')sql";

Result<std::int64_t> single(const sqlite::Connection& db, const char* sql) {
    sqlite::Query q = TRY(db.prepare(sql));
    if (!TRY(q.step())) return 0;
    return q.integer(0);
}

}  // namespace

Result<std::int64_t> count(const sqlite::Connection& db) {
    if (TRY(single(db, kHasTable)) == 0) return 0;
    return single(db, kPending);
}

}  // namespace vornelok::store::proposal
