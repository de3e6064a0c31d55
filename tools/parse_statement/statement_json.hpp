// A parsed Statement as JSON, with every operation's fingerprint: what `parse_statement` prints
// and what the expected side of a statement fixture holds. Dates are ISO, amounts plain decimals
// with their own scale, absent values null.
#pragma once

#include <nlohmann/json.hpp>

#include "core/statement.hpp"

namespace vornelok::parse_statement {

nlohmann::ordered_json to_json(const statement::Statement& statement);

}  // namespace vornelok::parse_statement
