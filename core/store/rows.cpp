/*
 * Prepares a text and binds its values in list order, handing back a query not yet stepped; a
 * wrong count or a failed bind comes back as the error instead.
 */
#include "core/store/rows.hpp"

#include "core/store.hpp"

namespace vornelok::store::rows {

Result<sqlite::Query> bound(const sqlite::Connection& db, std::string_view sql, const std::vector<Param>& params) {
    sqlite::Query q = TRY(db.prepare(sql));
    if (q.parameter_count() != static_cast<int>(params.size()))
        return fail(db_err(fmt::format("запросу нужно параметров: {}, дано: {}", q.parameter_count(), params.size())));
    for (std::size_t i = 0; i < params.size(); ++i) {
        // SQLite numbers parameters from 1, so params[0] goes to ?1.
        int index = static_cast<int>(i) + 1;
        TRY(std::visit([&](const auto& value) { return q.bind(index, value); }, params[i]));
    }
    return q;
}

}  // namespace vornelok::store::rows
