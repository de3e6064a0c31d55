// Marks: a counterparty named by a piece of statement text. The user gives a label and a pattern;
// the party (created when missing) gets the pattern as an alias. The same checks guard the mark
// and untracked previews, so `check` only reads.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "core/result.hpp"
#include "core/store/registry_edit.hpp"
#include "core/store/sqlite.hpp"

namespace vornelok::store::mark {

struct Checked {
    std::string label;
    std::string pattern;
};

// The label and the pattern trimmed, or why they cannot make a mark: checked in a fixed order
// (empty label, too long a label, service label, pattern too short, the owner's label, an own account's name).
Result<Checked> check(const sqlite::Connection& db, std::string_view label, std::string_view pattern);
// Whether party `party` already has an alias with exactly this pattern.
Result<bool> has_alias(const sqlite::Connection& db, std::int64_t party, std::string_view pattern);
// Adds the mark; answers its undo: `delete_party` (with the new alias) when the party was
// created, else `delete_alias`.
Result<registry::Edit> apply(const sqlite::Connection& db, std::string_view label, std::string_view pattern);

}  // namespace vornelok::store::mark
