// Account-number classification: the first five digits of a Russian account number are its
// balance account (what kind of account it is), digits six to eight its currency. Accepted forms
// are twenty ASCII digits, or five digits, "RUR" and seven digits.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/regex.hpp"

namespace vornelok {

struct AccountClass {
    std::string prefix;                 // the first five characters
    std::string kind;                   // class name, "счёт" when no class row matches
    std::optional<std::string> currency;
    std::optional<std::string> holder;  // "<ИП>", "<организация>", "<казначейство>" or absent

    bool operator==(const AccountClass&) const = default;
};

namespace accounts {

// Absent when the text is not an account number in one of the two forms.
std::optional<AccountClass> classify(std::string_view number);
// ISO code for a three-character currency code of an account number ("810" → "RUB").
std::optional<std::string> currency(std::string_view code);
// True when every character is an ASCII digit; the empty text is true.
bool is_number(std::string_view text);
// Account numbers in free text: twenty digits or 5 digits + "RUR" + 7 digits, not touching a
// digit or a Latin capital letter. Compiled once per process.
const Regex& account_pattern();

}  // namespace accounts
}  // namespace vornelok
