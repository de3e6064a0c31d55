// The save check of every edit that stores a pattern (an alias, a category rule, a mark, and the
// undo edits that restore them): the book is loaded as it would be with the pattern stored, and
// the pattern is refused with "шаблон слишком сложный: {}" when the judge there refuses it
// (core/judge.hpp), so that what the book runs is what the save accepted. A pattern that does not
// compile is left to the caller's own check.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "core/store/sqlite.hpp"

namespace vornelok::store::tame {

// A category rule as stored ("re:…", "mcc:…", plain text).
Status rule(const sqlite::Connection& db, std::string_view rule);
// An alias as stored of the party labelled `label` (a new party when none is).
Status alias(const sqlite::Connection& db, std::string_view alias, std::string_view label);
// The same for an alias of a party or of a contract.
Status alias_of(const sqlite::Connection& db, std::string_view alias, std::optional<std::int64_t> party,
                const std::optional<std::string>& contract);

}  // namespace vornelok::store::tame
