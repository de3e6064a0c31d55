// Test support: broker data written through the broker store's own functions — accounts,
// instruments, operations, portfolios and bonds — in one short call each.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/invest/bond.hpp"
#include "core/invest/model.hpp"
#include "core/invest/wire.hpp"
#include "core/store/invest.hpp"
#include "core/store/invest_bonds.hpp"
#include "core/testing/db.hpp"

namespace vornelok::testing::broker {

namespace model = invest::model;
namespace bond = invest::bond;

inline Date ymd(int y, unsigned m, unsigned d) {
    return Date{std::chrono::year(y), std::chrono::month(m), std::chrono::day(d)};
}
// The parse result is used without a check, so the text must be a valid decimal; pass only
// literals that the test itself controls.
inline Decimal dec(std::string_view text) { return *Decimal::parse(text); }

inline void account(const TestDb& t, std::string id, std::string name, std::string kind = "брокерский",
                    std::optional<Date> opened = std::nullopt, std::optional<Date> closed = std::nullopt) {
    auto saved = store::invest::save_account(t.db(), {std::move(id), std::move(name), std::move(kind), opened, closed});
    // ASSERT_TRUE returns from this helper alone: after a failed save the calling test goes on,
    // with the failure recorded. It also requires the function around it to return void, which is
    // why the saving helpers hand nothing back.
    ASSERT_TRUE(saved) << saved.error();
}

inline void instrument(const TestDb& t, std::string uid, std::string ticker, std::string name, std::string kind = "bond",
                       std::optional<Date> maturity = std::nullopt) {
    // `uid` is copied here, not moved, because the second field is built from it as well: "u1"
    // gives "Fu1", so different uids also differ in that field.
    model::Instrument i{uid, "F" + uid, std::move(ticker), "TQCB", std::move(name), std::move(kind), "RUB",
                        std::nullopt, maturity};
    auto saved = store::invest::save_instrument(t.db(), i);
    ASSERT_TRUE(saved) << saved.error();
}

// Amounts and times stay text here and are converted by operations(). The five members without a
// default value come first, so a test can list just those and leave the rest out.
struct Op {
    std::string id;
    std::string account;
    std::string time;  // RFC 3339
    std::string kind;
    std::string payment;
    std::optional<std::string> instrument = std::nullopt;
    std::string state = "EXECUTED";
    std::int64_t quantity = 0;
    std::optional<std::string> price = std::nullopt;
    std::string currency = "RUB";
};

// The whole list is converted first and saved in one call, in the order given.
inline void operations(const TestDb& t, const std::vector<Op>& ops) {
    std::vector<model::Operation> out;
    for (const auto& o : ops) {
        // The result is dereferenced unchecked, so a malformed time must not be passed. The day
        // below is computed from this same instant, so a test cannot give an operation a day that
        // contradicts its time.
        auto at = *invest::wire::parse_time(o.time);
        // Designated initializers must follow the order in which model::Operation declares its
        // members; moving a member there breaks this line at compile time.
        out.push_back(model::Operation{.id = o.id, .account = o.account, .parent = std::nullopt, .time = at,
                                       .day = invest::wire::moscow_day(at), .kind = o.kind, .state = o.state,
                                       .instrument = o.instrument, .payment = dec(o.payment), .currency = o.currency,
                                       .price = o.price.transform([](const std::string& p) { return dec(p); }),
                                       .commission = std::nullopt, .quantity = o.quantity, .name = "",
                                       .description = ""});
    }
    auto saved = store::invest::save_operations(t.db(), out);
    ASSERT_TRUE(saved) << saved.error();
}

inline model::Position position(std::string uid, std::string_view quantity, std::optional<std::string_view> price,
                                std::optional<std::string_view> nkd = std::nullopt,
                                std::optional<std::string_view> average = std::nullopt, std::string kind = "bond",
                                std::string currency = "RUB") {
    // An absent value stays absent instead of becoming zero, so a test can tell a position without
    // a price from one priced at 0.
    auto opt = [](std::optional<std::string_view> text) { return text.transform([](std::string_view v) { return dec(v); }); };
    // The parameters run price, nkd, average, but the model takes average, price, nkd. All three
    // have the same type, so a mix-up here would compile silently.
    return model::Position{std::move(uid), std::move(kind), dec(quantity), opt(average), opt(price), opt(nkd),
                           std::move(currency), std::nullopt};
}

inline void portfolio(const TestDb& t, std::string account, Date day, std::string_view total,
                      std::vector<model::Position> positions, std::string currency = "RUB") {
    model::Portfolio p{std::move(account), dec(total), std::move(currency), std::move(positions)};
    // The time passed last is the same for every portfolio, whatever `day` is; portfolios saved
    // here differ by their day, not by this time.
    auto saved = store::invest::save_portfolio(t.db(), p, day, "2025-01-01T10:00:00+00:00");
    ASSERT_TRUE(saved) << saved.error();
}

// Numbered by its month, so that the coupons of one bond never share a number.
inline bond::Coupon coupon(std::string uid, Date day, std::string_view pay, std::int64_t period = 182) {
    // December 2024 gives 2024 * 12 + 12 = 24300 and January 2025 gives 2025 * 12 + 1 = 24301, so
    // numbers grow across a new year without a clash. This holds while a bond has at most one
    // coupon in a calendar month.
    std::int64_t number = static_cast<int>(day.year()) * 12 + static_cast<unsigned>(day.month());
    return bond::Coupon{std::move(uid), number, day, dec(pay), "RUB", "фиксированный", period};
}

inline bond::Event mty(std::string uid, Date day, std::optional<std::string_view> pay) {
    std::int64_t number = static_cast<int>(day.year()) * 12 + static_cast<unsigned>(day.month());
    // The event is numbered like a coupon, by year and month. A missing `pay` is kept as null, for
    // a payment whose size is not given.
    return bond::Event{std::move(uid), "MTY", number, day, pay.transform([](std::string_view v) { return dec(v); }),
                       std::nullopt, ""};
}

// A bond of nominal 1000 paying twice a year; the instrument must be stored first.
inline bond::BondInfo bond_info(std::string uid, std::optional<Date> maturity) {
    // Members not set below keep the defaults of BondInfo, and a null `maturity` is passed on as
    // null.
    bond::BondInfo info;
    info.uid = std::move(uid);
    info.coupons_per_year = 2;
    info.nominal = dec("1000");
    info.maturity = maturity;
    return info;
}

inline void bond_data(const TestDb& t, const bond::BondInfo& info, const std::vector<bond::Coupon>& coupons,
                      const std::vector<bond::Event>& events = {}) {
    auto saved = store::invest_bonds::save(t.db(), info, coupons, events);
    // The two checks differ: this one catches an error of the store and must come first, since the
    // next one dereferences the result; the next catches a save that succeeded but answered false.
    ASSERT_TRUE(saved) << saved.error();
    ASSERT_TRUE(*saved) << "the instrument " << info.uid << " is not stored";
}

}  // namespace vornelok::testing::broker
