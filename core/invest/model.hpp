// What the program keeps of the broker's data and how it is read out of the broker's JSON answers.
// The readers are lenient: a missing or ill-typed field takes its fixed default and never fails a
// reader; only a record without its identifier is dropped, and an operation without a readable
// date fails its page.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/date.hpp"
#include "core/decimal.hpp"
#include "core/invest/wire.hpp"
#include "core/result.hpp"

namespace vornelok::invest::model {

struct Account {
    std::string id;
    std::string name;
    std::string kind;  // "брокерский", "ИИС", "инвесткопилка"
    std::optional<Date> opened;
    std::optional<Date> closed;

    bool operator==(const Account&) const = default;
};

struct Instrument {
    std::string uid;
    std::string figi;
    std::string ticker;
    std::string class_code;
    std::string name;
    std::string kind;  // "bond", "share", "etf", "currency", …
    std::string currency;
    std::optional<Decimal> nominal;
    std::optional<Date> maturity;

    bool operator==(const Instrument&) const = default;
};

struct Operation {
    std::string id;
    std::string account;
    std::optional<std::string> parent;
    wire::Instant time;
    Date day;           // Moscow date of `time`
    std::string kind;   // "BUY", "COUPON", … without "OPERATION_TYPE_"
    std::string state;  // "EXECUTED", "CANCELED", "PROGRESS"
    std::optional<std::string> instrument;
    Decimal payment;  // money into the account positive
    std::string currency;
    std::optional<Decimal> price;
    std::optional<Decimal> commission;
    std::int64_t quantity = 0;
    std::string name;
    std::string description;
    // The broker sent a payment that does not read: it counts as zero, and the broker tables
    // keep the fact beside the zero so that the ledger's posting and the dashboard can name it.
    bool payment_unread = false;

    bool operator==(const Operation&) const = default;
};

struct Position {
    std::string instrument;
    std::string kind;
    Decimal quantity;
    std::optional<Decimal> average;
    std::optional<Decimal> price;
    std::optional<Decimal> nkd;  // accrued coupon interest of one bond
    std::string currency;
    std::optional<Decimal> yield;

    bool operator==(const Position&) const = default;
};

struct Portfolio {
    std::string account;
    Decimal total;
    std::string currency = "RUB";
    std::vector<Position> positions;

    bool operator==(const Portfolio&) const = default;
};

struct Page {
    std::vector<Operation> operations;
    std::optional<std::string> cursor;
};

std::vector<Account> accounts(const nlohmann::json& answer);
std::optional<Instrument> instrument(const nlohmann::json& answer);
// "операция брокера без даты: {}" (the operation id) for an operation without a readable date.
Result<Page> operations(const nlohmann::json& page);
Portfolio portfolio(const nlohmann::json& answer);

// The reading rules shared with the bond readers.
namespace read {

// The member `key` of an object; null for anything missing.
const nlohmann::json& field(const nlohmann::json& object, std::string_view key);
std::string text(const nlohmann::json& object, std::string_view key);
std::optional<std::string> optional_text(const nlohmann::json& object, std::string_view key);
// The upper-cased "currency" of a money object, when a non-empty string.
std::optional<std::string> currency(const nlohmann::json& money);
// The Moscow date of an RFC 3339 text, absent before 1 January 1972.
std::optional<Date> date(const nlohmann::json& object, std::string_view key);
std::string strip(std::string_view code, std::string_view prefix);
// A money or quotation that reads and is not zero.
std::optional<Decimal> nonzero(const nlohmann::json& value);

}  // namespace read

}  // namespace vornelok::invest::model
