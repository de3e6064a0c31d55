// Budget parameters: how each payout is spread over the accounts (their roles, modes, amounts and
// schedules) and over the spending items. Every change is a new version stamped with its day;
// the parameters in force on a day are the latest version of each account and item from that
// day or before.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/date.hpp"
#include "core/decimal.hpp"

namespace vornelok::budget {

// A day of month 1…31 written as an unsigned decimal number with an optional "+", digits only.
std::optional<std::uint8_t> parse_day(std::string_view text);

// When an account is topped up or an item is paid: at every payout, or once a month by a day.
class Schedule {
public:
    static Schedule all() { return Schedule(0); }
    static Schedule day(std::uint8_t day) { return Schedule(day); }
    // "all", or an unsigned decimal day 1…31 with an optional "+" ("05" and "+5" are day 5);
    // nothing else, not even surrounding spaces.
    static std::optional<Schedule> parse(std::string_view text);

    // "all" or the day without leading zeros.
    std::string code() const;
    // Whether it pays within `start` … the day before `end` (no end: unbounded).
    bool includes(Date start, std::optional<Date> end) const;
    // The day of month; absent for "all".
    std::optional<std::uint8_t> day_of_month() const;

    bool operator==(const Schedule&) const = default;

private:
    explicit Schedule(std::uint8_t day) : day_(day) {}
    std::uint8_t day_;  // 0 for "all"
};

// The payday of day `day` in the month of `start`, or the month's last day when shorter; when that
// lies before `start`, the same day of the following month.
Date payday_from(Date start, unsigned day);
// Day `day` of the month of `in`, or the month's last day when the month is shorter.
Date clamp_day(std::chrono::year_month in, unsigned day);

// The weekend rule: a Saturday moves back one day and a Sunday two, to the Friday before.
Date weekday_on_or_before(Date day);
Date add_days(Date day, int days);

enum class Mode { limit, fixed, on_demand };
std::optional<Mode> parse_mode(std::string_view word);
std::string_view word(Mode mode);

enum class Role { income, savings, expense, none };
std::optional<Role> parse_role(std::string_view word);
std::string_view word(Role role);

// One version of an account's parameters.
struct AccountParam {
    std::string account;  // the account folder
    Date since;
    Role role = Role::none;
    std::optional<Mode> mode;       // expense accounts only
    std::optional<Decimal> amount;  // limit or fixed sum; the buffer of the income account
    Schedule payouts = Schedule::all();
};

// One version of a spending item; amount 0 removes it from its day on.
struct Item {
    std::string name;
    Date since;
    Decimal amount;
    Schedule payout = Schedule::all();
    std::optional<std::string> account;
};

// Every version of both kinds, each list in the order of `since` as stored.
struct Params {
    std::vector<AccountParam> accounts;
    std::vector<Item> items;

    // The latest version of each account in force on `day`, ordered by the place of that version;
    // versions with role "none" are kept.
    std::vector<AccountParam> versions_on(Date day) const;
    // The same without role "none".
    std::vector<AccountParam> accounts_on(Date day) const;
    // The latest version of each item in force on `day`, removed items (amount 0) left out.
    std::vector<Item> items_on(Date day) const;
};

}  // namespace vornelok::budget
