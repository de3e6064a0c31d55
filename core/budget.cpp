/*
 * Picks the parameter versions in force on a day and does the calendar arithmetic for paydays.
 * Params runs its lists through in_force and only then drops switched-off entries. Schedule keeps
 * day 0 as the mark for every payout, and its range test goes through payday_from and clamp_day,
 * so a day that a short month lacks becomes that month's last day. The parse functions return
 * nothing for unknown text.
 */
#include "core/budget.hpp"

#include <algorithm>
#include <chrono>

namespace vornelok::budget {

namespace {

constexpr std::uint8_t kLastDay = 31;

// The latest version of each key in force on `day`: a version taken later replaces the one of
// the same key taken before, and the result follows the places of the versions kept.
template <class Version, class Key>
std::vector<Version> in_force(const std::vector<Version>& versions, Date day, Key key) {
    std::vector<Version> taken;
    for (const Version& v : versions) {
        if (v.since > day) continue;
        // Erasing and appending moves a key to the place of its newest version: A from 1 January,
        // B from the 5th and A from the 10th give B, A on the 12th. List order decides, not the
        // dates, so the lists must be stored in the order of since.
        std::erase_if(taken, [&](const Version& t) { return key(t) == key(v); });
        taken.push_back(v);
    }
    return taken;
}

}  // namespace

std::optional<std::uint8_t> parse_day(std::string_view text) {
    // Removes one plus sign; a second one fails the digit test, and a lone plus leaves empty text,
    // which is refused.
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    unsigned value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
        if (value > kLastDay) return std::nullopt;  // stops before a long number could wrap
    }
    if (value == 0) return std::nullopt;
    return static_cast<std::uint8_t>(value);
}

std::optional<Schedule> Schedule::parse(std::string_view text) {
    if (text == "all") return all();
    // parse_day refuses 0, so no text but "all" can produce the 0 that stands for it.
    return parse_day(text).transform(day);
}

std::string Schedule::code() const { return day_ == 0 ? "all" : std::to_string(day_); }

std::optional<std::uint8_t> Schedule::day_of_month() const {
    if (day_ == 0) return std::nullopt;
    return day_;
}

bool Schedule::includes(Date start, std::optional<Date> end) const {
    if (day_ == 0) return true;
    // Later paydays need no test, as the first one from start is the earliest. With start 20
    // March, day 5 and end 5 April the answer is false, since end is exclusive.
    return !end || payday_from(start, day_) < *end;
}

Date clamp_day(std::chrono::year_month in, unsigned day) {
    unsigned last = static_cast<unsigned>((in / std::chrono::last).day());
    return in / std::chrono::day{std::min(day, last)};
}

Date payday_from(Date start, unsigned day) {
    std::chrono::year_month month = start.year() / start.month();
    Date payday = clamp_day(month, day);
    // Taken only when the day exists in this month but has gone by: day 30 from 31 January 2023
    // becomes 28 February.
    if (payday < start) payday = clamp_day(month + std::chrono::months{1}, day);
    return payday;
}

Date add_days(Date day, int days) { return Date{std::chrono::sys_days{day} + std::chrono::days{days}}; }

Date weekday_on_or_before(Date day) {
    std::chrono::weekday weekday{std::chrono::sys_days{day}};
    if (weekday == std::chrono::Saturday) return add_days(day, -1);
    if (weekday == std::chrono::Sunday) return add_days(day, -2);
    return day;
}

std::optional<Mode> parse_mode(std::string_view word) {
    if (word == "limit") return Mode::limit;
    if (word == "fixed") return Mode::fixed;
    if (word == "on_demand") return Mode::on_demand;
    return std::nullopt;
}

std::string_view word(Mode mode) {
    switch (mode) {
        case Mode::limit: return "limit";
        case Mode::fixed: return "fixed";
        case Mode::on_demand: return "on_demand";
    }
    return "";
}

std::optional<Role> parse_role(std::string_view word) {
    if (word == "income") return Role::income;
    if (word == "savings") return Role::savings;
    if (word == "expense") return Role::expense;
    if (word == "none") return Role::none;
    return std::nullopt;
}

std::string_view word(Role role) {
    switch (role) {
        case Role::income: return "income";
        case Role::savings: return "savings";
        case Role::expense: return "expense";
        case Role::none: return "none";
    }
    return "";
}

std::vector<AccountParam> Params::versions_on(Date day) const {
    return in_force(accounts, day, [](const AccountParam& a) -> const std::string& { return a.account; });
}

std::vector<AccountParam> Params::accounts_on(Date day) const {
    std::vector<AccountParam> taken = versions_on(day);
    // Done after in_force: dropping the "none" versions earlier would bring back the account's
    // older version.
    std::erase_if(taken, [](const AccountParam& a) { return a.role == Role::none; });
    return taken;
}

std::vector<Item> Params::items_on(Date day) const {
    std::vector<Item> taken = in_force(items, day, [](const Item& i) -> const std::string& { return i.name; });
    // As with roles, a zero amount must first replace the older version and only then be removed.
    std::erase_if(taken, [](const Item& i) { return i.amount.is_zero(); });
    return taken;
}

}  // namespace vornelok::budget
