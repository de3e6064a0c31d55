/*
 * Breaks a portfolio down by class, issuer, rating, term and coupon, and warns about concentration
 * and high risk. Each breakdown runs group() with a different labelling function; class and issuer
 * cover all items, while the other three cover bonds alone. The issuer shares are then read back
 * to find bond issuers above the limit. Values are summed as exact decimals, and an overflow ends
 * the whole computation with an error.
 */
#include "core/invest/analytics/structure.hpp"

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <string_view>

#include <fmt/format.h>

#include "core/invest/analytics/number.hpp"

namespace vornelok::invest::analytics::structure {
namespace {

// Serves both as the issuer label of government bonds and as the key that exempts them from the
// concentration warning.
constexpr std::string_view kGovernment = "Минфин (ОФЗ)";
constexpr double kIssuerLimit = 25.0;  // percent of the portfolio with one bond issuer
const Decimal kHighRiskLimit = *Decimal::from_parts(20, 2);
constexpr double kYearDays = 365.25;

bool is_bond(const Item& item) { return item.kind == "bond"; }

bool government(const Item& item) {
    return is_bond(item) && (item.ticker.starts_with("SU") || item.name.starts_with("ОФЗ"));
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The pieces point into the given text, which must outlive them.
std::vector<std::string_view> words(std::string_view text) {
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && is_space(text[i])) ++i;
        size_t start = i;
        while (i < text.size() && !is_space(text[i])) ++i;
        if (i > start) out.push_back(text.substr(start, i - start));
    }
    return out;
}

// A word that ends the issuer part of a bond name: a series number or a programme mark.
bool series_word(std::string_view word) {
    // One digit anywhere is enough, so a word such as БО-01 ends the issuer although it is not in
    // the list below.
    if (std::ranges::any_of(word, [](char c) { return c >= '0' && c <= '9'; })) return true;
    return word == "Б" || word == "П" || word == "БО" || word == "ПБО";
}

std::string term_label(const Item& item, Date today) {
    if (!item.maturity) return "Без срока";
    auto days = (std::chrono::sys_days(*item.maturity) - std::chrono::sys_days(today)).count();
    // A bond maturing in 365 days is at 0.9993 years and counts as under a year; at 366 days it
    // moves to the next band. A past maturity is negative and also falls under a year.
    double years = static_cast<double>(days) / kYearDays;
    if (years < 1) return "До года";
    if (years < 3) return "1–3 года";
    if (years < 5) return "3–5 лет";
    return "Больше 5 лет";
}

std::string coupon_label(const Item& item) { return item.floating ? "Плавающий" : "Фиксированный"; }

Result<Decimal> total_of(const std::vector<const Item*>& items) {
    Decimal total;
    for (const Item* item : items) total = TRY(number::add(total, item->value));
    return total;
}

Result<Group> group(std::string title, bool bonds, const std::vector<const Item*>& items,
                    const std::function<std::string(const Item&)>& label) {
    Decimal total = TRY(total_of(items));
    std::map<std::string, Decimal> sums;  // byte order, so equal values stay in label order
    for (const Item* item : items) {
        // A label seen for the first time starts from a zero sum.
        Decimal& sum = sums[label(*item)];
        sum = TRY(number::add(sum, item->value));
    }
    Group g{std::move(title), {}, bonds};
    // The percentage is of this group's own total, so bond groups add up to 100 % of the bonds,
    // not of the portfolio. A zero total gives 0.0.
    for (auto& [name, value] : sums) g.shares.push_back(Share{name, value, number::percent(value, total).value_or(0.0)});
    std::ranges::stable_sort(g.shares, std::greater<>(), &Share::value);
    return g;
}

Result<std::optional<std::string>> high_risk_warning(const std::vector<Item>& items) {
    Decimal risky, all;
    for (const auto& item : items) {
        all = TRY(number::add(all, item.value));
        if (item.risk == "высокий") risky = TRY(number::add(risky, item.value));
    }
    // Keeps the division below from a zero divisor; an empty portfolio ends here too.
    if (all.is_zero()) return std::nullopt;
    auto ratio = risky.checked_div(all);
    if (!ratio) return fail(std::string(number::kTooLarge));
    // The limit is compared as an exact decimal, so 20 of 100 gives no warning and 21 of 100 does.
    // The printed percentage is rounded, so 20.4 % shows as 20 %.
    if (*ratio <= kHighRiskLimit) return std::nullopt;
    double percent = number::percent(risky, all).value_or(0.0);
    return fmt::format("бумаги высокого риска — {:.0f} % портфеля", percent);
}

}  // namespace

std::string class_of(const Item& item) {
    if (is_bond(item)) return government(item) ? "ОФЗ" : "Корпоративные облигации";
    if (item.kind == "share") return "Акции";
    if (item.kind == "etf") return "Фонды";
    if (item.kind == "currency") return "Деньги";
    return "Прочее";
}

std::string issuer(const Item& item) {
    if (!is_bond(item)) return item.name;
    if (government(item)) return std::string(kGovernment);
    std::string out;
    for (std::string_view word : words(item.name)) {
        if (series_word(word)) break;
        if (!out.empty()) out += ' ';
        out += word;
    }
    // A name that starts with a series word leaves nothing, so the full name is used.
    return out.empty() ? item.name : out;
}

std::string rating_group(const Item& item) {
    if (government(item)) return "Госбумаги";
    std::string upper = item.rating;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    // Runs after the upper-casing, so both ruAA- and AA(RU) lose the mark.
    for (size_t at; (at = upper.find("RU")) != std::string::npos;) upper.erase(at, 2);
    auto all = words(upper);
    std::string letters;
    if (!all.empty())
        for (char c : all.back())
            if (c >= 'A' && c <= 'Z') letters += c;
    if (letters.empty()) return "Без рейтинга";
    if (letters == "AAA" || letters == "AA" || letters == "A" || letters == "BBB") return letters;
    return "Ниже BBB";
}

Result<Structure> structure(const std::vector<Item>& items, Date today) {
    // Pointers into items avoid copying and stay valid because items outlives this call.
    std::vector<const Item*> all, bonds;
    for (const auto& item : items) {
        all.push_back(&item);
        if (is_bond(item)) bonds.push_back(&item);
    }
    Structure s;
    s.groups.push_back(TRY(group("Класс", false, all, class_of)));
    s.groups.push_back(TRY(group("Эмитент", false, all, issuer)));
    s.groups.push_back(TRY(group("Рейтинг облигаций", true, bonds, rating_group)));
    auto term = [today](const Item& item) { return term_label(item, today); };
    s.groups.push_back(TRY(group("Срок до погашения", true, bonds, term)));
    s.groups.push_back(TRY(group("Купон", true, bonds, coupon_label)));

    // Index 1 is the issuer group, so the order of the push_back calls above matters.
    for (const auto& share : s.groups[1].shares) {
        if (!(share.share > kIssuerLimit) || share.label == kGovernment) continue;
        // The issuer group also holds shares, funds and cash under their own names. A label is
        // warned about when a bond carries it, though its percentage includes every item with that
        // label.
        bool bond_issuer = std::ranges::any_of(bonds, [&](const Item* b) { return issuer(*b) == share.label; });
        if (bond_issuer)
            s.warnings.push_back(fmt::format("{}: {:.0f} % портфеля у одного эмитента — при дефолте потеря этой доли",
                                             share.label, share.share));
    }
    if (auto warning = TRY(high_risk_warning(items))) s.warnings.push_back(*warning);
    return s;
}

}  // namespace vornelok::invest::analytics::structure
