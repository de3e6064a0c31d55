// The one reader through which a view runs a fixed SQL text of its own: the rows in the order the
// text's ORDER BY gives, each turned into a record by the caller's reader. The first failure —
// preparing, a parameter count that differs from the text's, stepping, a column of the wrong
// type — ends the call as "база: {}", never with part of the rows.
#pragma once

#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/result.hpp"
#include "core/store/rows.hpp"
#include "core/store/sqlite.hpp"

namespace vornelok::view {

using Param = store::rows::Param;

// `read` maps one row: (const sqlite::Query&) → Result<Row>.
template <class Read>
auto query(const store::sqlite::Connection& db, std::string_view sql, const std::vector<Param>& params, Read&& read)
    -> Result<std::vector<typename std::invoke_result_t<Read&, const store::sqlite::Query&>::value_type>> {
    using Row = typename std::invoke_result_t<Read&, const store::sqlite::Query&>::value_type;
    store::sqlite::Query q = TRY(store::rows::bound(db, sql, params));
    std::vector<Row> rows;
    while (TRY(q.step())) rows.push_back(TRY(read(q)));
    return rows;
}

}  // namespace vornelok::view
