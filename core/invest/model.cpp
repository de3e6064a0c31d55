/*
 * Turns the broker's JSON answers into the model's accounts, instruments, operations and
 * portfolio. The readers in read never fail on a missing or mistyped field: they give a null, an
 * empty text or no value, and the builders above and below them choose the default. Entries
 * without an identifier are dropped, and only an operation without a readable date makes a whole
 * page fail.
 */
#include "core/invest/model.hpp"

#include <algorithm>

namespace vornelok::invest::model {
namespace {

using nlohmann::json;

// read::date treats an earlier day as no date; this day itself is kept.
const Date kFirstDay{std::chrono::year(1972), std::chrono::January, std::chrono::day(1)};

// Changes ASCII letters only, whatever the locale, and leaves other bytes alone, so UTF-8 text
// stays intact.
std::string upper(std::string text) {
    std::ranges::transform(text, text.begin(), [](char c) { return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c; });
    return text;
}

// A missing or mistyped list becomes an empty one, so callers loop zero times. The static array
// keeps the returned reference valid; otherwise it points into the object, which must outlive it.
const json& array_of(const json& object, std::string_view key) {
    static const json empty = json::array();
    const json& value = read::field(object, key);
    return value.is_array() ? value : empty;
}

// An unknown or empty type counts as an ordinary broker account.
std::string account_kind(std::string_view type) {
    std::string code = read::strip(type, "ACCOUNT_TYPE_");
    if (code == "INVEST_BOX") return "инвесткопилка";
    if (code == "TINKOFF_IIS") return "ИИС";
    return "брокерский";
}

// A missing and a zero quantityDone both fall back to the total less the rest: 10 ordered with 3
// left gives 7. A difference outside 64 bits gives 0.
std::int64_t quantity(const json& item) {
    auto done = wire::integer(read::field(item, "quantityDone"));
    if (done && *done != 0) return *done;
    std::int64_t all = wire::integer(read::field(item, "quantity")).value_or(0);
    std::int64_t rest = wire::integer(read::field(item, "quantityRest")).value_or(0);
    std::int64_t left = 0;
    if (__builtin_sub_overflow(all, rest, &left)) return 0;
    return left;
}

// A payment that is absent becomes zero without a mark. One that is present but does not read also
// becomes zero, but sets payment_unread, so that the ledger can name the operation instead of
// losing it as a zero.
Operation operation(const json& item, wire::Instant time) {
    const json& payment = read::field(item, "payment");
    return Operation{
        .id = read::text(item, "id"),
        .account = read::text(item, "brokerAccountId"),
        .parent = read::optional_text(item, "parentOperationId"),
        .time = time,
        .day = wire::moscow_day(time),
        .kind = read::strip(read::text(item, "type"), "OPERATION_TYPE_"),
        .state = read::strip(read::text(item, "state"), "OPERATION_STATE_"),
        .instrument = read::optional_text(item, "instrumentUid"),
        .payment = wire::decimal(payment).value_or(Decimal()),
        .currency = read::currency(payment).value_or("RUB"),
        .price = read::nonzero(read::field(item, "price")),
        .commission = read::nonzero(read::field(item, "commission")),
        .quantity = quantity(item),
        .name = read::text(item, "name"),
        .description = read::text(item, "description"),
        .payment_unread = !payment.is_null() && !wire::decimal(payment),
    };
}

// The currency comes from the current price, then from the average price, then is taken as RUB. A
// zero nkd becomes no value, while a zero price, average or yield is kept.
Position position(const json& item) {
    const json& price = read::field(item, "currentPrice");
    const json& average = read::field(item, "averagePositionPrice");
    return Position{
        .instrument = read::text(item, "instrumentUid"),
        .kind = read::text(item, "instrumentType"),
        .quantity = wire::decimal(read::field(item, "quantity")).value_or(Decimal()),
        .average = wire::decimal(average),
        .price = wire::decimal(price),
        .nkd = read::nonzero(read::field(item, "currentNkd")),
        .currency = read::currency(price).or_else([&] { return read::currency(average); }).value_or("RUB"),
        .yield = wire::decimal(read::field(item, "expectedYield")),
    };
}

}  // namespace

namespace read {

// Returns a shared null for a missing key or a non-object, so lookups can be chained without
// checks. A found value is a reference into the object, which must stay alive.
const json& field(const json& object, std::string_view key) {
    static const json none;
    if (!object.is_object()) return none;
    auto it = object.find(key);
    return it == object.end() ? none : *it;
}

std::string text(const json& object, std::string_view key) {
    const json& value = field(object, key);
    return value.is_string() ? value.get<std::string>() : std::string();
}

// An empty string counts as missing.
std::optional<std::string> optional_text(const json& object, std::string_view key) {
    std::string value = text(object, key);
    if (value.empty()) return std::nullopt;
    return value;
}

std::optional<std::string> currency(const json& money) {
    auto code = optional_text(money, "currency");
    if (!code) return std::nullopt;
    return upper(std::move(*code));
}

// The moment is turned into its Moscow day before the comparison with kFirstDay, so the limit
// applies to the day that would be stored.
std::optional<Date> date(const json& object, std::string_view key) {
    const json& value = field(object, key);
    if (!value.is_string()) return std::nullopt;
    auto time = wire::parse_time(value.get_ref<const std::string&>());
    if (!time) return std::nullopt;
    Date day = wire::moscow_day(*time);
    if (day < kFirstDay) return std::nullopt;
    return day;
}

// A code without the prefix comes back unchanged: "OPERATION_TYPE_BUY" and "BUY" both give "BUY".
std::string strip(std::string_view code, std::string_view prefix) {
    if (code.starts_with(prefix)) code.remove_prefix(prefix.size());
    return std::string(code);
}

// Zero and an unreadable value give the same empty result, so a caller cannot tell them apart.
std::optional<Decimal> nonzero(const json& value) {
    auto read = wire::decimal(value);
    if (!read || read->is_zero()) return std::nullopt;
    return read;
}

}  // namespace read

std::vector<Account> accounts(const json& answer) {
    std::vector<Account> list;
    for (const json& item : array_of(answer, "accounts")) {
        Account account{read::text(item, "id"), read::text(item, "name"), account_kind(read::text(item, "type")),
                        read::date(item, "openedDate"), read::date(item, "closedDate")};
        if (!account.id.empty()) list.push_back(std::move(account));
    }
    return list;
}

// Only the uid is required. Other texts may be empty, and the nominal and maturity may have no
// value.
std::optional<Instrument> instrument(const json& answer) {
    const json& item = read::field(answer, "instrument");
    auto uid = read::optional_text(item, "uid");
    if (!uid) return std::nullopt;
    return Instrument{
        .uid = *uid,
        .figi = read::text(item, "figi"),
        .ticker = read::text(item, "ticker"),
        .class_code = read::text(item, "classCode"),
        .name = read::text(item, "name"),
        .kind = read::text(item, "instrumentType"),
        .currency = upper(read::text(item, "currency")),
        .nominal = wire::decimal(read::field(item, "nominal")),
        .maturity = read::date(item, "maturityDate"),
    };
}

// Builds one page; the caller asks for the next one with its cursor.
Result<Page> operations(const json& page) {
    Page read_page;
    for (const json& item : array_of(page, "items")) {
        const json& date = read::field(item, "date");
        std::optional<wire::Instant> time;
        // get_ref throws on a value of another type, so the string check has to come first.
        if (date.is_string()) {
            if (auto parsed = wire::parse_time(date.get_ref<const std::string&>())) time = *parsed;
        }
        // Fails the page rather than skipping the entry, and runs before the id check, so an
        // undated entry without an id fails it too.
        if (!time) return fail("операция брокера без даты: {}", read::text(item, "id"));
        Operation op = operation(item, *time);
        if (!op.id.empty()) read_page.operations.push_back(std::move(op));
    }
    const json& more = read::field(page, "hasNext");
    // The cursor is set only when hasNext is true, so a cursor sent with the last page is ignored.
    if (more.is_boolean() && more.get<bool>()) read_page.cursor = read::optional_text(page, "nextCursor");
    return read_page;
}

// A missing total reads as zero roubles, and positions without an instrument uid are left out of
// the list.
Portfolio portfolio(const json& answer) {
    const json& total = read::field(answer, "totalAmountPortfolio");
    Portfolio result{read::text(answer, "accountId"), wire::decimal(total).value_or(Decimal()),
                     read::currency(total).value_or("RUB"), {}};
    for (const json& item : array_of(answer, "positions")) {
        Position held = position(item);
        if (!held.instrument.empty()) result.positions.push_back(std::move(held));
    }
    return result;
}

}  // namespace vornelok::invest::model
