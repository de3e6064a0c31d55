// Payout sources: parties whose incoming payments (a salary, typically) are spread over pay
// periods, with their usual payout days of the month. Payouts are found among the book's
// incoming operations, and the next paydays and their amounts are foreseen from them. Nominal
// paydays stay where the days put them; only comparisons with today use the weekend rule.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/date.hpp"
#include "core/decimal.hpp"
#include "core/ledger/book.hpp"

namespace vornelok::budget::payouts {

struct Source {
    std::string label;
    std::vector<std::uint8_t> days;  // 1..31, ascending, without repeats; may be empty
};

// One payout: the operations of one source that belong together.
struct Payout {
    std::string party;
    std::vector<std::string> accounts;  // folders that received money, in order of first receipt
    Decimal amount;                     // in the accounts' currencies
    std::size_t count = 0;
    Date first;
    Date last;
    std::optional<Date> nominal;  // the payday it belongs to; sources with payout days only
};

// A payday still to come: the source's label and the nominal date.
struct Expected {
    std::string party;
    Date date;
};

using Days = std::vector<std::uint8_t>;

// The paydays of the month of `date` and of the months before and after, clamped to each
// month's end; ascending, without repeats. `days` is never empty.
std::vector<Date> candidates(Date date, const Days& days);
// The first payday strictly after `date`.
Date next_nominal(Date date, const Days& days);
// The payday nearest to `date`; the later one on a tie.
Date nominal(Date date, const Days& days);

// The payouts among the incoming operations of a classified list, ordered by their first day.
std::vector<Payout> detect(const std::vector<ledger::book::Op>& ops, const std::vector<Source>& sources);
// The amount to expect from `party` for a payday: its last payout on the same day of month, or
// its last payout.
std::optional<Decimal> estimate(const std::vector<Payout>& payouts, std::string_view party,
                                std::optional<Date> nominal);
// The next two unpaid paydays of each source with payout days, by date.
std::vector<Expected> expected(const std::vector<Source>& sources, const std::vector<Payout>& payouts, Date today);

}  // namespace vornelok::budget::payouts
