/*
 * Maps an account number to its class, currency and holder stub through two constant tables.
 * classify checks the form first, then cuts the prefix and currency code out by position and looks
 * each up; an unknown prefix or currency still gives a result, with that part generic or absent.
 * account_pattern finds the same two forms inside free text, so a change of form has to be made
 * both there and in accepted_form.
 */
#include "core/accounts.hpp"

#include <array>
#include <utility>

namespace vornelok::accounts {
namespace {

constexpr std::size_t kDigitsForm = 20;
constexpr std::size_t kRurForm = 15;
constexpr std::size_t kPrefix = 5;

struct ClassRow {
    std::string_view prefix;
    std::string_view kind;
    std::string_view holder;  // empty: no holder stub
};

// The table order decides ties between prefixes of equal length.
constexpr std::array<ClassRow, 20> kClasses{{
    {"40817", "счёт физлица", ""},
    {"40820", "счёт физлица-нерезидента", ""},
    {"423", "вклад физлица", ""},
    {"426", "вклад физлица-нерезидента", ""},
    {"40914", "кошелёк физлица", ""},
    {"455", "кредит физлица", ""},
    {"457", "кредит физлица-нерезидента", ""},
    {"40802", "счёт ИП", "<ИП>"},
    {"405", "счёт госорганизации", "<организация>"},
    {"406", "счёт госорганизации", "<организация>"},
    {"407", "счёт организации", "<организация>"},
    {"40807", "счёт организации-нерезидента", "<организация>"},
    {"03100", "казначейский счёт", "<казначейство>"},
    {"03212", "казначейский счёт", "<казначейство>"},
    {"40101", "счёт казначейства", "<казначейство>"},
    {"40102", "счёт казначейства", "<казначейство>"},
    {"301", "корсчёт банка", ""},
    {"3023", "транзитный счёт банка", ""},
    {"4742", "расчётный счёт банка", ""},
    {"706", "счёт доходов и расходов банка", ""},
}};

constexpr std::array<std::pair<std::string_view, std::string_view>, 14> kCurrencies{{
    {"810", "RUB"}, {"643", "RUB"}, {"RUR", "RUB"}, {"840", "USD"}, {"978", "EUR"},
    {"156", "CNY"}, {"398", "KZT"}, {"949", "TRY"}, {"826", "GBP"}, {"756", "CHF"},
    {"392", "JPY"}, {"933", "BYN"}, {"051", "AMD"}, {"981", "GEL"},
}};

bool accepted_form(std::string_view number) {
    if (number.size() == kDigitsForm) return is_number(number);
    // The size test runs first, so the substr calls stay in range: 5 digits, RUR at offset 5, then
    // 7 digits.
    return number.size() == kRurForm && is_number(number.substr(0, kPrefix)) &&
           number.substr(kPrefix, 3) == "RUR" && is_number(number.substr(kPrefix + 3));
}

}  // namespace

bool is_number(std::string_view text) {
    // Compares bytes with '0' and '9', so the locale plays no part and the bytes of non-ASCII
    // digits in UTF-8 fail.
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

std::optional<std::string> currency(std::string_view code) {
    if (code.size() != 3) return std::nullopt;
    for (auto [from, iso] : kCurrencies)
        if (from == code) return std::string(iso);
    return std::nullopt;
}

std::optional<AccountClass> classify(std::string_view number) {
    if (!accepted_form(number)) return std::nullopt;
    AccountClass out{std::string(number.substr(0, kPrefix)), "счёт", currency(number.substr(kPrefix, 3)), std::nullopt};
    const ClassRow* best = nullptr;
    // Strict > keeps the earlier row on equal length. No prefix in the table begins another one
    // now, so length matters only once an overlapping row is added, such as 408 beside 40817.
    for (const ClassRow& row : kClasses)
        if (number.starts_with(row.prefix) && (!best || row.prefix.size() > best->prefix.size())) best = &row;
    if (best) {
        out.kind = std::string(best->kind);
        if (!best->holder.empty()) out.holder = std::string(best->holder);
    }
    return out;
}

const Regex& account_pattern() {
    // The lookarounds make a run of 21 digits yield nothing, rather than its first or last 20.
    static const Regex re = Regex::constant(R"((?<![\dA-Z])(?:\d{20}|\d{5}RUR\d{7})(?![\dA-Z]))");
    return re;
}

}  // namespace vornelok::accounts
