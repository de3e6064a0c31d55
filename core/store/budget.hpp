// Storage of the budget parameters: the one change object the interface sends, the amount reader
// for the user's typed sums, the versions as stored, and applying a change as a new version of
// the day.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

#include "core/budget.hpp"
#include "core/date.hpp"
#include "core/decimal.hpp"
#include "core/result.hpp"
#include "core/store/sqlite.hpp"

namespace vornelok::store::budget {

// "kind": "account": a new version of an account's parameters (words and texts as typed).
struct AccountEdit {
    std::string account;
    std::string role;
    std::optional<std::string> mode;
    std::optional<std::string> amount;
    std::string payouts;

    bool operator==(const AccountEdit&) const = default;
};

// "kind": "item": a new version of a spending item.
struct ItemEdit {
    std::string name;
    std::string amount;
    std::string payout;
    std::optional<std::string> account;

    bool operator==(const ItemEdit&) const = default;
};

// "kind": "remove_item": hides the item from the day on, keeping its history.
struct RemoveItem {
    std::string name;

    bool operator==(const RemoveItem&) const = default;
};

using BudgetEdit = std::variant<AccountEdit, ItemEdit, RemoveItem>;

// The change object; a missing required field, another "kind" or a value of the wrong JSON type
// is refused with its own text. Repeated keys cannot be seen in a parsed tree: the caller that
// parses the text refuses them.
Result<BudgetEdit> read_edit(const nlohmann::json& value);
// The change object that reads as `edit` again, absent optional fields written as null.
nlohmann::json edit_json(const BudgetEdit& edit);

Result<::vornelok::budget::Params> load(const sqlite::Connection& db);

// Stores the change as the version of `today`; nothing is stored when a check fails.
Status apply(const sqlite::Connection& db, const BudgetEdit& edit, Date today);

}  // namespace vornelok::store::budget
