/*
 * Turns bank account records between JSON and BankAccount and judges their contents. Reading
 * checks shape alone: a list goes through the single reader element by element, and the first bad
 * element fails the whole list. Whether the texts make sense is a separate question, so a caller
 * has to run the validity check after reading.
 */
#include "app/bank/accounts.hpp"

#include <algorithm>
#include <array>

#include "core/json_kind.hpp"
#include "core/text.hpp"

namespace vornelok::bank::accounts {
namespace {

constexpr std::size_t kMinId = 6, kMaxId = 20, kMaxName = 100, kCurrency = 3;

bool digit(char c) { return c >= '0' && c <= '9'; }
bool upper(char c) { return c >= 'A' && c <= 'Z'; }

Result<std::string> text_member(const nlohmann::json& object, std::string_view name) {
    auto found = object.find(name);
    // The messages reach the caller unchanged, so a missing field is named, while a wrong type
    // reports just the kind found.
    if (found == object.end()) return fail("missing field `{}`", name);
    if (!found->is_string()) return fail("invalid type: {}, expected a string", json_kind(*found));
    return found->get<std::string>();
}

}  // namespace

Result<BankAccount> read(const nlohmann::json& value) {
    if (!value.is_object()) return fail("invalid type: {}, expected struct BankAccount", json_kind(value));
    // Braced initialisers run left to right, so with several bad members the error is about the
    // earliest in this order.
    return BankAccount{TRY(text_member(value, "id")), TRY(text_member(value, "name")), TRY(text_member(value, "kind")),
                       TRY(text_member(value, "currency"))};
}

Result<std::vector<BankAccount>> read_list(const nlohmann::json& value) {
    if (!value.is_array()) return fail("invalid type: {}, expected a sequence", json_kind(value));
    std::vector<BankAccount> list;
    for (const auto& element : value) list.push_back(TRY(read(element)));
    return list;
}

bool valid(const BankAccount& account) {
    bool id = account.id.size() >= kMinId && account.id.size() <= kMaxId && std::ranges::all_of(account.id, digit);
    // Counted with text::length, unlike the byte counts used for the id and currency, which must
    // be ASCII anyway.
    bool name = text::length(account.name) <= kMaxName;
    bool currency = account.currency.empty() || (account.currency.size() == kCurrency && std::ranges::all_of(account.currency, upper));
    bool kind = account.kind == "Current" || account.kind == "Saving";
    return id && name && currency && kind;
}

nlohmann::ordered_json to_json(const BankAccount& account) {
    return nlohmann::ordered_json{
        {"id", account.id}, {"name", account.name}, {"kind", account.kind}, {"currency", account.currency}};
}

}  // namespace vornelok::bank::accounts
