// Untracked own accounts: parties that are the user's own accounts whose statements are not
// kept, so transfers to and from them count as own. Each may name its bank ("" for none).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/result.hpp"
#include "core/store/registry_edit.hpp"
#include "core/store/sqlite.hpp"

namespace vornelok::store::untracked {

// Marks the party `label` (created when missing) as an untracked account recognised by
// `pattern`; answers its undo.
Result<registry::Edit> mark(const sqlite::Connection& db, std::string_view label, std::string_view bank,
                            std::string_view pattern);
// Sets a party's untracked flag and bank, and drops `drop_alias` when it is an alias of that
// party; answers the `set_untracked` that puts flag and bank back.
Result<registry::Edit> set(const sqlite::Connection& db, std::int64_t party, bool untracked, std::string_view bank,
                           std::optional<std::int64_t> drop_alias);

}  // namespace vornelok::store::untracked
