// Writing categories: the default categories as the hooks of the two migrations that bring the
// category tables, and the category edits (categories, rules, a party's category, an operation's
// manual category). Everything here runs inside the caller's transaction.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "core/store/sqlite.hpp"

namespace vornelok::store::category {

// The first table, positions from 0, then parties with the legacy incoming kind "salary" move
// to the salary category.
Status seed(const sqlite::Connection& db);
// The second table: missing categories created where allowed, rules added by category name.
Status seed_v4(const sqlite::Connection& db);

// A new category at the end of the display order; its id.
Result<std::int64_t> add(const sqlite::Connection& db, std::string_view name, std::string_view kind);
// Renames and re-kinds a category; a system category keeps its kind.
Status update(const sqlite::Connection& db, std::int64_t id, std::string_view name, std::string_view kind);
// Deletes a user's category; its rules, manual choices and proposals go with it.
Status remove(const sqlite::Connection& db, std::int64_t id);
// "категории нет в справочнике" unless category `id` exists.
Status exists(const sqlite::Connection& db, std::int64_t id);
// The text of a failed insert or update of a category.
std::string unique(std::string error);
// A new rule after checking its category, that it compiles and that it is not there yet; its id.
Result<std::int64_t> add_rule(const sqlite::Connection& db, std::int64_t category, std::string_view pattern);
Status delete_rule(const sqlite::Connection& db, std::int64_t id);
// Sets or clears the category of a party other than the owner.
Status set_party(const sqlite::Connection& db, std::int64_t party, std::optional<std::int64_t> category);
// Sets or clears the manual category of stored operation `operation`.
Status set_op(const sqlite::Connection& db, std::int64_t operation, std::optional<std::int64_t> category);
// The manual category of an operation by account folder and fingerprint, whether or not such an
// operation is stored.
Status set_manual(const sqlite::Connection& db, std::string_view account, std::string_view fp, std::int64_t category);

}  // namespace vornelok::store::category
