// The statement model: what every bank parser builds from a statement PDF (and the broker
// posting builds from broker operations), the three readers parsers use for amounts, dates and
// kopecks, and the reconciliation of a statement with its own printed totals that the import
// runs before anything is stored.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/date.hpp"
#include "core/decimal.hpp"
#include "core/result.hpp"

namespace vornelok::statement {

// One statement row.
struct Operation {
    Date date;                           // operation date (a card payment's transaction date)
    std::optional<Date> book_date;       // booking date; the operation date stands in when absent
    std::optional<std::string> time;     // time of day as printed
    Decimal amount;                      // account currency: negative out, positive in; two places
    std::optional<Decimal> op_amount;    // amount in the transaction currency
    std::optional<std::string> op_currency;
    std::optional<std::string> card;     // card digits as printed
    std::optional<std::string> kind;     // operation kind code ("card_purchase", "sbp_in", …)
    std::optional<std::string> doc_id;   // the bank's document or operation id
    std::string description;

    // An operation with every optional field absent; parsers then set what they know.
    static Operation make(Date date, Decimal amount, std::string_view description);
};

// A balance the statement states for one day; stored as a balance snapshot on import.
struct DatedBalance {
    Date day;
    Decimal amount;
};

// One parsed statement; a plain value built once by its parser.
struct Statement {
    std::string bank;      // bank code of the format
    std::string contract;  // account or contract number as printed in the header
    std::string currency;  // e.g. "RUB"
    Date period_from;
    Date period_to;
    std::optional<Date> created;  // formation date
    std::optional<Decimal> opening;
    std::optional<Decimal> closing;
    std::optional<std::size_t> count;  // operations stated in the footer
    std::optional<Decimal> debit;      // footer total of money out, positive
    std::optional<Decimal> credit;     // footer total of money in, positive
    std::optional<DatedBalance> balance;
    std::optional<std::string> bank_id;  // the account as the bank's own side names it
    std::vector<Operation> operations;   // in statement order

    // One text per disagreement with the statement's own totals, in a fixed order; empty when
    // it agrees with itself. Never fails: refusing is the import's business.
    std::vector<std::string> reconcile() const;
};

// A bank amount text → exactly two fractional digits: "−1 234,56 ₽" → -1234.56,
// "1,234.56" → 1234.56, "1 000,50 руб." → 1000.50.
Result<Decimal> money(std::string_view text);
// "05.03.2024" (white space around it allowed) → the date.
Result<Date> day(std::string_view text);
// Rounded to two places, halves to even, and written with exactly two: 3 → 3.00.
Decimal cents(const Decimal& amount);

}  // namespace vornelok::statement
