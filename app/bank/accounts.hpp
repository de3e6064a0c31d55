// The accounts the bank's page lists: read strictly from the accounts script's value (or from a
// command's argument) and checked before any of them is shown or sent back to the page.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.hpp"

namespace vornelok::bank::accounts {

struct BankAccount {
    std::string id;        // the bank's number: 6 to 20 ASCII digits
    std::string name;      // at most 100 characters
    std::string kind;      // "Current" or "Saving"
    std::string currency;  // "" or three letters A–Z
};

// The four text members "id", "name", "kind", "currency"; other members are ignored.
Result<BankAccount> read(const nlohmann::json& value);
// A JSON array of such objects.
Result<std::vector<BankAccount>> read_list(const nlohmann::json& value);

bool valid(const BankAccount& account);

nlohmann::ordered_json to_json(const BankAccount& account);

}  // namespace vornelok::bank::accounts
