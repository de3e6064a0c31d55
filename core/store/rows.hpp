// Fixed SQL texts run with positional parameters, the parameter count checked first: the one place
// where a reader binds a list of values it was handed, so a text and its parameters that drifted
// apart fail loudly instead of reading NULL for a missing value.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/result.hpp"
#include "core/store/sqlite.hpp"

namespace vornelok::store::rows {

using Param = std::variant<sqlite::Null, std::int64_t, std::string>;

// `sql` prepared with `params` bound to ?1, ?2, …; "база: …" when the counts differ.
Result<sqlite::Query> bound(const sqlite::Connection& db, std::string_view sql, const std::vector<Param>& params);

}  // namespace vornelok::store::rows
