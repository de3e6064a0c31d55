// The save check of every edit that stores a pattern (an alias, a category rule, a mark, and the
// undo edits that restore them): the pattern is judged (core/judge.hpp) over the book's distinct
// stored texts and the probe texts, and refused with "шаблон слишком сложный: {}" when the judge
// refuses it. A pattern that does not compile is left to the caller's own check.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "core/store/sqlite.hpp"

namespace vornelok::store::tame {

// The distinct stored texts of every operation.
Result<std::vector<std::string>> book_texts(const sqlite::Connection& db);

// A category rule as stored ("re:…", "mcc:…", plain text).
Status rule(const sqlite::Connection& db, std::string_view rule);
// An alias as stored, whose matches become `label`.
Status alias(const sqlite::Connection& db, std::string_view alias, std::string_view label);
// The same for an alias of a party or of a contract (its account's name).
Status alias_of(const sqlite::Connection& db, std::string_view alias, std::optional<std::int64_t> party,
                const std::optional<std::string>& contract);

}  // namespace vornelok::store::tame
