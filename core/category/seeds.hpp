// The default categories and rules a new database starts with, as two fixed tables: the first
// is written when the category tables are created, the second adds categories and rules one
// migration later. The in-memory defaults are built from the same tables, so a database and
// the defaults agree on categories, kinds, display order and rule order.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "core/category/kind.hpp"

namespace vornelok::category::seeds {

// A row of the first table; its index in the table is its display position.
struct Base {
    std::optional<std::string_view> code;
    std::string_view name;
    Kind kind;
    std::optional<std::string_view> rule;
};

// A row of the second table: rules for the category of that name, which is created only when
// `create` is set and no category of that name exists.
struct Addition {
    std::string_view name;
    Kind kind;
    bool create;
    std::string_view rule;
};

std::span<const Base> base();
std::span<const Addition> additions();

}  // namespace vornelok::category::seeds
