/*
 * Inline JSON answers go through the four readers, and the structs that come back are compared
 * with values built by hand. Nothing is stored and no request is made, so a failure here points at
 * the reading rules alone. Many answers put a full record beside incomplete ones, which shows what
 * costs a field, what costs the record and what costs the whole page. Several times sit close to
 * Moscow midnight, because the day kept is the Moscow one while the texts are in UTC.
 */
#include "core/invest/model.hpp"

#include <gtest/gtest.h>

#include "core/date.hpp"

namespace vornelok::invest::model {
namespace {

using nlohmann::json;

Date ymd(int y, unsigned m, unsigned d) { return Date{std::chrono::year(y), std::chrono::month(m), std::chrono::day(d)}; }

Decimal dec(std::string_view text) { return *Decimal::parse(text); }

TEST(ModelAccounts, MapsKindsDatesAndDropsAccountsWithoutId) {
    // Moscow is three hours ahead of UTC, so account 2 opens exactly at midnight on 1 January 1972
    // and keeps that date, while its closing, one second earlier, still falls in 1971 and reads as
    // absent. Accounts 3 and 4 differ in the type text: the bare name is recognised without its
    // prefix, the lower-case one is not and takes the default kind. A numeric id counts as no id.
    auto got = accounts(json::parse(R"({"accounts": [
        {"id": "1", "name": "Брокерский", "type": "ACCOUNT_TYPE_TINKOFF", "openedDate": "2021-03-01T00:00:00Z"},
        {"id": "2", "name": "ИИС", "type": "ACCOUNT_TYPE_TINKOFF_IIS", "openedDate": "1971-12-31T21:00:00Z",
         "closedDate": "1971-12-31T20:59:59Z"},
        {"id": "3", "type": "TINKOFF_IIS"},
        {"id": "4", "type": "account_type_tinkoff_iis"},
        {"id": "5", "type": "ACCOUNT_TYPE_INVEST_BOX", "closedDate": 5},
        {"id": "", "name": "без номера"},
        {"name": "тоже без номера"},
        {"id": 6}
    ]})"));
    std::vector<Account> want{
        {"1", "Брокерский", "брокерский", ymd(2021, 3, 1), std::nullopt},
        {"2", "ИИС", "ИИС", ymd(1972, 1, 1), std::nullopt},
        {"3", "", "ИИС", std::nullopt, std::nullopt},
        {"4", "", "брокерский", std::nullopt, std::nullopt},
        {"5", "", "инвесткопилка", std::nullopt, std::nullopt},
    };
    EXPECT_EQ(got, want);
    // A null answer, or an object where the list belongs, gives an empty list and no failure.
    EXPECT_TRUE(accounts(json(nullptr)).empty());
    EXPECT_TRUE(accounts(json::parse(R"({"accounts": {}})")).empty());
}

TEST(ModelInstrument, ReadsTheInstrumentObject) {
    auto got = instrument(json::parse(R"({"instrument": {"uid": "u1", "figi": "F", "ticker": "T", "classCode": "TQCB",
        "name": "ОФЗ", "instrumentType": "bond", "currency": "rub", "nominal": {"units": "1000", "currency": "rub"},
        "maturityDate": "2030-05-14T00:00:00Z"}})"));
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, (Instrument{"u1", "F", "T", "TQCB", "ОФЗ", "bond", "RUB", dec("1000"), ymd(2030, 5, 14)}));

    // A maturity in 1970 lies before the earliest date kept and reads as absent, as does a nominal
    // that is no money object; neither costs the instrument.
    auto old = instrument(json::parse(R"({"instrument": {"uid": "u2", "maturityDate": "1970-01-01T00:00:00Z",
        "nominal": "x"}})"));
    ASSERT_TRUE(old);
    EXPECT_EQ(old->maturity, std::nullopt);
    EXPECT_EQ(old->nominal, std::nullopt);
    EXPECT_EQ(old->currency, "");
    // Midnight UTC is 03:00 in Moscow, the same date, so this is the first day that is kept.
    auto at_1972 = instrument(json::parse(R"({"instrument": {"uid": "u3", "maturityDate": "1972-01-01T00:00:00Z"}})"));
    EXPECT_EQ(at_1972->maturity, ymd(1972, 1, 1));

    for (std::string_view answer : {"null", "[]", R"({"instrument": []})", R"({"instrument": {"uid": ""}})",
                                    R"({"instrument": {"uid": 5}})"}) {
        SCOPED_TRACE(answer);
        EXPECT_FALSE(instrument(json::parse(answer)));
    }
}

TEST(ModelOperations, ReadsAPageWithItsCursor) {
    auto page = operations(json::parse(R"({"hasNext": true, "nextCursor": "c2", "items": [
        {"id": "op1", "brokerAccountId": "A", "parentOperationId": "p", "date": "2024-03-31T21:30:00Z",
         "type": "OPERATION_TYPE_BUY", "state": "OPERATION_STATE_EXECUTED", "instrumentUid": "u1",
         "payment": {"units": "-1005", "nano": -500000000, "currency": "usd"},
         "price": {"units": "100", "nano": 550000000}, "commission": {"units": "0"},
         "quantityDone": "0", "quantity": "10", "quantityRest": "4", "name": "ОФЗ", "description": "покупка"},
        {"id": "op2", "date": "2024-03-31T20:59:59.123Z", "type": "COUPON", "state": "EXECUTED",
         "payment": {"units": "0"}, "price": {"units": "0", "nano": 0}, "quantityDone": 7, "quantity": "10"},
        {"id": "", "date": "2024-03-31T20:00:00Z"}
    ]})"));
    ASSERT_TRUE(page) << page.error();
    EXPECT_EQ(page->cursor, "c2");
    // The third item has a date but an empty id, so it is dropped and the page still succeeds.
    ASSERT_EQ(page->operations.size(), 2u);
    const Operation& buy = page->operations[0];
    EXPECT_EQ(buy.id, "op1");
    EXPECT_EQ(buy.account, "A");
    EXPECT_EQ(buy.parent, "p");
    // 21:30 UTC on 31 March is 00:30 on 1 April in Moscow: the day moves on while the time stays
    // in UTC.
    EXPECT_EQ(buy.day, ymd(2024, 4, 1));
    EXPECT_EQ(wire::time_text(buy.time), "2024-03-31T21:30:00+00:00");
    EXPECT_EQ(buy.kind, "BUY");
    EXPECT_EQ(buy.state, "EXECUTED");
    EXPECT_EQ(buy.instrument, "u1");
    EXPECT_EQ(buy.payment.to_string(), "-1005.5");
    EXPECT_EQ(buy.currency, "USD");
    EXPECT_EQ(buy.price, dec("100.55"));
    // A zero commission reads as absent, unlike a zero payment, which stays a plain zero.
    EXPECT_EQ(buy.commission, std::nullopt);
    // A done quantity of 0 does not settle the matter: the reader falls back to the ordered 10
    // less the 4 still open, which is 6.
    EXPECT_EQ(buy.quantity, 6);
    EXPECT_EQ(buy.name, "ОФЗ");
    EXPECT_EQ(buy.description, "покупка");
    const Operation& coupon = page->operations[1];
    EXPECT_EQ(coupon.day, ymd(2024, 3, 31));
    EXPECT_EQ(coupon.payment, Decimal());
    EXPECT_EQ(coupon.currency, "RUB");
    EXPECT_EQ(coupon.price, std::nullopt);
    EXPECT_EQ(coupon.quantity, 7);
    EXPECT_EQ(coupon.parent, std::nullopt);
    EXPECT_EQ(coupon.instrument, std::nullopt);
    EXPECT_FALSE(buy.payment_unread);
    EXPECT_FALSE(coupon.payment_unread);
}

// A payment that does not read counts as zero, as the reader always took it, and says so; a
// payment the broker left out is a zero it sent.
TEST(ModelOperations, APaymentThatDoesNotReadIsAZeroMarkedUnread) {
    struct Case {
        std::string_view payment;
        bool unread;
    };
    // 9223372036854775808 is one more than a signed 64-bit integer holds, so the units cannot be
    // read. A bad nano or a bare text spoils the payment in the same way, while an object without
    // units or a null is a plain zero and stays unmarked.
    for (auto [payment, unread] : std::initializer_list<Case>{
             {R"({"units": "9223372036854775808", "currency": "rub"})", true},
             {R"({"units": "1", "nano": "x", "currency": "rub"})", true},
             {R"("12.50")", true},
             {R"({"currency": "rub"})", false},
             {R"({"units": "0", "nano": 0, "currency": "rub"})", false},
             {"null", false},
         }) {
        SCOPED_TRACE(payment);
        json item = {{"id", "op"}, {"date", "2024-03-31T20:00:00Z"}, {"type", "OPERATION_TYPE_INPUT"},
                     {"payment", json::parse(payment)}};
        auto page = operations(json{{"items", json::array({item})}});
        ASSERT_TRUE(page) << page.error();
        ASSERT_EQ(page->operations.size(), 1u);
        EXPECT_EQ(page->operations[0].payment, Decimal());
        EXPECT_EQ(page->operations[0].payment_unread, unread);
    }
}

TEST(ModelOperations, CursorOnlyWithHasNextTrueAndAText) {
    struct Case {
        std::string_view page;
        std::optional<std::string> cursor;
    };
    // hasNext must be the boolean true, not the text. An empty cursor reads as none even when more
    // pages are announced.
    for (const auto& c : std::initializer_list<Case>{
             {R"({"hasNext": true, "nextCursor": "x"})", "x"},
             {R"({"hasNext": true, "nextCursor": ""})", std::nullopt},
             {R"({"hasNext": "true", "nextCursor": "x"})", std::nullopt},
             {R"({"hasNext": false, "nextCursor": "x"})", std::nullopt},
             {R"({"nextCursor": "x"})", std::nullopt},
             {R"(null)", std::nullopt},
         }) {
        SCOPED_TRACE(c.page);
        auto page = operations(json::parse(c.page));
        ASSERT_TRUE(page);
        EXPECT_EQ(page->cursor, c.cursor);
        EXPECT_TRUE(page->operations.empty());
    }
}

TEST(ModelOperations, AnOperationWithoutADateFailsThePage) {
    for (std::string_view third : {R"({"id": "op3"})", R"({"id": "op3", "date": 5})",
                                   R"({"id": "op3", "date": "31.03.2024"})"}) {
        SCOPED_TRACE(third);
        // Doubled braces print as single ones in a fmt pattern, so only the lone pair takes the
        // third item. The two readable operations before it are lost with the page.
        std::string page = fmt::format(R"({{"items": [{{"id": "op1", "date": "2024-01-01T00:00:00Z"}},
            {{"id": "op2", "date": "2024-01-02T00:00:00Z"}}, {}]}})", third);
        auto got = operations(json::parse(page));
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error(), "операция брокера без даты: op3");
    }
    // An item with neither id nor date fails the page instead of being dropped, so the date is
    // checked before the identifier. The message then ends in an empty id.
    auto unnamed = operations(json::parse(R"({"items": [{}]})"));
    ASSERT_FALSE(unnamed);
    EXPECT_EQ(unnamed.error(), "операция брокера без даты: ");
}

TEST(ModelPortfolio, ReadsPositionsAndDefaults) {
    auto got = portfolio(json::parse(R"({"accountId": "A",
        "totalAmountPortfolio": {"units": "12345", "nano": 670000000, "currency": "rub"},
        "positions": [
          {"instrumentUid": "u1", "instrumentType": "bond", "quantity": {"units": "5"},
           "averagePositionPrice": {"units": "990", "currency": "rub"},
           "currentPrice": {"units": "1001", "nano": 500000000, "currency": "rub"},
           "currentNkd": {"units": "12", "nano": 340000000}, "expectedYield": {"units": "57", "nano": 500000000}},
          {"instrumentUid": "u2", "instrumentType": "etf", "quantity": {"units": "3"},
           "averagePositionPrice": {"units": "10", "currency": "usd"}, "currentNkd": {"units": "0"}},
          {"instrumentUid": "u3", "quantity": "x"},
          {"instrumentUid": "", "quantity": {"units": "1"}}
        ]})"));
    EXPECT_EQ(got.account, "A");
    EXPECT_EQ(got.total.to_string(), "12345.67");
    EXPECT_EQ(got.currency, "RUB");
    // The second position has no current price, so its currency comes from the average price, and
    // its zero nkd reads as absent. The third has an unreadable quantity and no prices: it stays,
    // with a zero quantity and the default RUB. The fourth has an empty uid and is dropped.
    std::vector<Position> want{
        {"u1", "bond", dec("5"), dec("990"), dec("1001.5"), dec("12.34"), "RUB", dec("57.5")},
        {"u2", "etf", dec("3"), dec("10"), std::nullopt, std::nullopt, "USD", std::nullopt},
        {"u3", "", Decimal(), std::nullopt, std::nullopt, std::nullopt, "RUB", std::nullopt},
    };
    EXPECT_EQ(got.positions, want);

    auto empty = portfolio(json::parse("[1, 2]"));
    EXPECT_EQ(empty, (Portfolio{"", Decimal(), "RUB", {}}));
}

}  // namespace
}  // namespace vornelok::invest::model
