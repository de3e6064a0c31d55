// Category proposals: rows that an outside program writes into the `proposal` table at any time,
// each proposing a rule for a category or a manual category for one operation. The user applies
// or rejects them; an applied one can be undone. The application never deletes a proposal row.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/result.hpp"
#include "core/store/registry_edit.hpp"
#include "core/store/sqlite.hpp"

namespace vornelok::store::proposal {

struct Rule {
    std::string pattern;
    bool operator==(const Rule&) const = default;
};
struct Operation {
    std::string account;  // the account folder
    std::string fp;       // the operation's fingerprint
    bool operator==(const Operation&) const = default;
};
// What a proposal changes: a rule for its category, or one operation's manual category.
using Target = std::variant<Rule, Operation>;

struct Proposal {
    std::int64_t id = 0;
    std::string created;  // as the other program wrote it, never read as a date
    std::int64_t category = 0;
    Target target;
    std::string note;
    bool operator==(const Proposal&) const = default;
};

// The pending proposals in ascending id; a damaged row is left out.
Result<std::vector<Proposal>> list(const sqlite::Connection& db);
// How many proposals are pending.
Result<std::int64_t> pending(const sqlite::Connection& db);
// As `pending`, and 0 on a database without the proposal table.
Result<std::int64_t> count(const sqlite::Connection& db);
// The proposal `id` with status `status` (category and target only).
Result<Proposal> get(const sqlite::Connection& db, std::int64_t id, std::string_view status);
// The `unapply_proposal` that undoes applying the pending proposal `id`; read before `apply`.
Result<registry::Edit> undo_of(const sqlite::Connection& db, std::int64_t id);
Status apply(const sqlite::Connection& db, std::int64_t id);
Status reject(const sqlite::Connection& db, std::int64_t id);
// Puts an applied proposal back to "new", removing its rule or putting back the previous manual
// category of its operation.
Status unapply(const sqlite::Connection& db, std::int64_t id, bool remove_rule, std::optional<std::int64_t> previous);

}  // namespace vornelok::store::proposal
