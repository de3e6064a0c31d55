/*
 * sync and refresh_history run against a test database and a FakeApi, which hands out queued
 * answers and records the requests made. The tests then check three things: the counts returned,
 * the requests sent and the rows stored. Answers to one method are used in the order they were
 * queued, so the set-up has to follow the order in which accounts and instruments are visited. The
 * last test leaves the database mostly aside and gives hand-made operations, closes and coupons to
 * the history calculation itself.
 */
#include "core/invest/sync.hpp"

#include <gtest/gtest.h>

#include "core/invest/analytics/history.hpp"
#include "core/store/invest.hpp"
#include "core/store/invest_history.hpp"
#include "core/testing/db.hpp"
#include "core/testing/fake_api.hpp"

namespace vornelok::invest::sync {
namespace {

using nlohmann::json;
using testing::FakeApi;

Date ymd(int y, unsigned m, unsigned d) { return Date{std::chrono::year(y), std::chrono::month(m), std::chrono::day(d)}; }
wire::Instant at(std::string_view text) { return *wire::parse_time(text); }
Decimal dec(std::string_view text) { return *Decimal::parse(text); }

constexpr auto kOps = "OperationsService/GetOperationsByCursor";
constexpr auto kPortfolio = "OperationsService/GetPortfolio";

json money(std::string_view units) { return {{"units", units}, {"currency", "rub"}}; }

json operation(std::string id, std::string account, std::string date, std::string type, std::string payment,
               std::optional<std::string> instrument = std::nullopt, int quantity = 0) {
    // The state is executed in every case, since only such operations count as trades. A test that
    // needs another field value changes the returned object.
    json op{{"id", id}, {"brokerAccountId", account}, {"date", date}, {"type", "OPERATION_TYPE_" + type},
            {"state", "OPERATION_STATE_EXECUTED"}, {"payment", money(payment)}, {"quantityDone", quantity}};
    if (instrument) op["instrumentUid"] = *instrument;
    return op;
}

// Without hasNext the reader finds no cursor, so one page completes an account's operations and
// each account needs just one queued answer.
json page(std::vector<json> items) { return json{{"items", items}}; }

json position(std::string uid, std::string type, std::string quantity) {
    return {{"instrumentUid", uid}, {"instrumentType", type}, {"quantity", {{"units", quantity}}},
            {"currentPrice", money("1000")}};
}

// GoogleTest builds a new fixture for each test, so no rows pass from one test to the next.
class Sync : public ::testing::Test {
protected:
    const store::sqlite::Connection& db() { return db_.db(); }
    testing::TestDb db_;
};

TEST_F(Sync, StoresAccountsOperationsPortfoliosInstrumentsBondsAndHistory) {
    FakeApi api;
    api.answer_json("UsersService/GetAccounts", R"({"accounts": [
        {"id": "A", "name": "Брокерский", "type": "ACCOUNT_TYPE_TINKOFF", "openedDate": "2021-03-10T00:00:00Z"},
        {"id": "B", "name": "Старый", "type": "ACCOUNT_TYPE_TINKOFF", "closedDate": "2023-01-01T00:00:00Z"}]})");
    api.answer(kOps, page({operation("1", "A", "2024-05-28T07:00:00Z", "INPUT", "10000"),
                           operation("2", "A", "2024-05-29T07:00:00Z", "BUY", "-9000", "bond1", 9),
                           operation("3", "A", "2024-05-29T08:00:00Z", "BUY", "-100", "usd", 1)}));
    api.answer(kOps, page({operation("4", "B", "2022-01-10T07:00:00Z", "BUY", "-500", "sold", 1)}));
    // One portfolio is queued for two accounts, because B is closed and none is requested for it.
    api.answer(kPortfolio, json{{"accountId", "A"}, {"totalAmountPortfolio", money("10000")},
                                {"positions", {position("bond1", "bond", "9"), position("usd", "currency", "1")}}});
    api.answer_json("InstrumentsService/GetInstrumentBy", R"({"instrument": {"uid": "bond1", "instrumentType": "bond", "name": "ОФЗ"}})");
    api.answer_json("InstrumentsService/GetInstrumentBy", R"({"instrument": {"uid": "sold", "instrumentType": "bond", "name": "Старая"}})");
    api.answer_json("InstrumentsService/GetInstrumentBy", R"({"instrument": {"uid": "usd", "instrumentType": "currency", "name": "Доллар"}})");
    // BondBy answers in call order: the two instruments, then the two bonds' reference data.
    for (std::string_view uid : {"bond1", "sold", "bond1", "sold"})
        api.answer("InstrumentsService/BondBy", json{{"instrument", {{"uid", uid}, {"nominal", money("1000")}}}});
    // This one answer serves every candle request of the run, so both bonds end up with a last
    // close on 30 May.
    api.answer_json("MarketDataService/GetCandles", R"({"candles": [{"time": "2024-05-30T07:00:00Z", "close": {"units": "99"}}]})");

    // The history expected below has 4 rows for A, 28 to 31 May, and 873 for B, one for each day
    // from 10 January 2022 to 31 May 2024 with both ends counted. A closed account's history still
    // runs to today.
    auto counts = sync(db(), api, at("2024-05-31T12:00:00Z"));
    ASSERT_TRUE(counts) << counts.error();
    // Instruments in byte order: bond1, sold, usd; both bonds lack reference data.
    EXPECT_EQ(*counts, (SyncCounts{.accounts = 2, .operations = 4, .new_operations = 4, .instruments = 3,
                                   .positions = 2, .bonds = 2, .history = 4 + 873}));
    // The order is the accounts, A's operations, A's portfolio and then B's operations, which is
    // what the indexes below rely on.
    auto calls = api.calls;
    EXPECT_EQ(calls[1].body["from"], "2021-03-09T00:00:00+00:00");
    EXPECT_EQ(calls[1].body["to"], "2024-05-31T12:00:00+00:00");
    EXPECT_EQ(calls[3].method, kOps);  // the closed account gets no portfolio request
    // B has no opening date, so its window starts one day before the fallback of 1 January 2015.
    EXPECT_EQ(calls[3].body["from"], "2014-12-31T00:00:00+00:00");
    std::vector<std::string> candles;
    for (const auto& c : calls)
        if (c.method == "MarketDataService/GetCandles") candles.push_back(c.body["instrumentId"]);
    // The dollar is a currency and gets no request. The sold bond's closes are wanted from 3
    // January 2022, a week before its purchase, and that long span takes three requests.
    EXPECT_EQ(candles, (std::vector<std::string>{"bond1", "sold", "sold", "sold"}));

    auto history = store::invest_history::history(db(), "A");
    ASSERT_TRUE(history);
    ASSERT_EQ(history->size(), 4u);
    // 9 bonds at 99 % of 1000 from the first close on; the dollar never counts.
    EXPECT_EQ(history->at(1).securities, Decimal());
    EXPECT_EQ(history->at(2).securities, dec("8910"));
    // 10000 paid in less 9000 for the bonds and 100 for the dollar leaves 900.
    EXPECT_EQ(history->at(3).cash, dec("900"));

    // A second run on the same day: the window starts 30 days before the last operation, the
    // stored instruments and the sold bond's data are not fetched again, the held bond is.
    FakeApi again;
    again.answer_json("UsersService/GetAccounts", R"({"accounts": [{"id": "A", "name": "Брокерский",
        "openedDate": "2021-03-10T00:00:00Z"}]})");
    // Operation 3 comes back inside the window that is read again; it counts as received but not
    // as new.
    again.answer(kOps, page({operation("3", "A", "2024-05-29T08:00:00Z", "BUY", "-100", "usd", 1)}));
    again.answer(kPortfolio, json{{"accountId", "A"}, {"positions", {position("bond1", "bond", "9")}}});
    again.answer_json("InstrumentsService/BondBy", R"({"instrument": {"uid": "bond1"}})");
    auto second = sync(db(), again, at("2024-05-31T13:00:00Z"));
    ASSERT_TRUE(second) << second.error();
    EXPECT_EQ(second->new_operations, 0u);
    EXPECT_EQ(second->operations, 1u);
    EXPECT_EQ(second->instruments, 0u);
    EXPECT_EQ(second->bonds, 1u);
    // The last stored operation is of 29 May at 08:00, and 30 days earlier is 29 April at the same
    // time.
    EXPECT_EQ(again.calls[1].body["from"], "2024-04-29T08:00:00+00:00");
    std::vector<std::string> bond_calls;
    for (const auto& c : again.calls)
        if (c.method == "InstrumentsService/BondBy") bond_calls.push_back(c.body["id"]);
    EXPECT_EQ(bond_calls, std::vector<std::string>{"bond1"});
    // Both bonds have a close stored for 30 May, so only 31 May is still wanted. The sold bond is
    // covered too, although its account is not in this answer, because traded instruments are read
    // from the database.
    for (const auto& c : again.calls) {
        if (c.method == "MarketDataService/GetCandles") {
            EXPECT_EQ(c.body["from"], "2024-05-31T00:00:00Z");
        }
    }
}

TEST_F(Sync, AFailingSecondPortfolioKeepsThePrefixAndRunsNoLaterStep) {
    FakeApi api;
    api.answer_json("UsersService/GetAccounts", R"({"accounts": [{"id": "A"}, {"id": "B"}]})");
    api.answer(kOps, page({operation("1", "A", "2024-05-28T07:00:00Z", "BUY", "-10", "share", 1)}));
    api.answer(kOps, page({operation("2", "B", "2024-05-28T07:00:00Z", "INPUT", "10")}));
    api.answer(kPortfolio, json{{"accountId", "A"}, {"positions", {position("share", "share", "1")}}});
    api.fail(kPortfolio, "Т-Инвестиции недоступны: сбой");
    EXPECT_EQ(sync(db(), api, at("2024-05-31T12:00:00Z")), fail("Т-Инвестиции недоступны: сбой"));
    // B's operation is there as well: an account's operations are saved before its portfolio is
    // requested.
    EXPECT_EQ(store::invest::operations(db(), std::nullopt)->size(), 2u);
    auto accounts = store::invest::accounts(db());
    ASSERT_EQ(accounts->size(), 2u);
    // Only A got a portfolio before the failure. The check accepts either place, so it does not
    // depend on the order in which accounts are read back.
    EXPECT_TRUE(accounts->at(0).value || accounts->at(1).value);
    EXPECT_EQ(api.methods().back(), kPortfolio);
    // Fetching instruments starts after the last account, so the share met in A's operations was
    // not looked up.
    EXPECT_FALSE(store::invest::known_instrument(db(), "share").value());
}

// An account whose holdings leave their range gets no history (its earlier rows go) and is named
// with why, and the why is kept with it; the other accounts get theirs and the synchronisation
// answers. A payment that does not read is stored as a zero marked unread.
TEST_F(Sync, AnAccountWhoseHistoryOverflowsGetsNoneAndTheRestGoesOn) {
    db_.broker_account("B", "брокерский");
    // An earlier row for B, there to show that a failed calculation clears what was stored before.
    ASSERT_TRUE(store::invest_history::save_history(db(), "B", {{ymd(2024, 5, 1), dec("1"), dec("2")}}));
    FakeApi api;
    // Any closing date marks an account as closed, even 30 June when the run is on 31 May, so no
    // portfolio has to be queued.
    api.answer_json("UsersService/GetAccounts", R"({"accounts": [
        {"id": "A", "name": "Брокерский", "closedDate": "2024-06-30T00:00:00Z"},
        {"id": "B", "closedDate": "2024-06-30T00:00:00Z"}]})");
    // Operation 4 pays one unit more than a signed 64-bit integer holds, so it is stored as zero
    // and A's history still succeeds.
    api.answer(kOps, page({operation("1", "A", "2024-05-28T07:00:00Z", "INPUT", "10000"),
                           operation("4", "A", "2024-05-28T08:00:00Z", "INPUT", "9223372036854775808")}));
    json most = operation("2", "B", "2024-05-29T07:00:00Z", "BUY", "-1", "share");
    // This is the largest signed 64-bit number, so buying one more share the next day takes the
    // holding out of range.
    most["quantityDone"] = "9223372036854775807";
    api.answer(kOps, page({most, operation("3", "B", "2024-05-30T07:00:00Z", "BUY", "-1", "share", 1)}));
    api.answer_json("InstrumentsService/GetInstrumentBy", R"({"instrument": {"uid": "share", "instrumentType": "share"}})");
    // With no closes at all the failure can come only from the quantity held, not from a price.
    api.answer_json("MarketDataService/GetCandles", R"({"candles": []})");
    auto counts = sync(db(), api, at("2024-05-31T12:00:00Z"));
    ASSERT_TRUE(counts) << counts.error();
    // The four rows are A's, for 28 to 31 May; B adds none.
    EXPECT_EQ(counts->history, 4u);
    EXPECT_EQ(store::invest_history::history(db(), "A")->size(), 4u);
    EXPECT_TRUE(store::invest_history::history(db(), "B")->empty());
    // An account the broker gave no name is named by its id.
    EXPECT_EQ(counts->no_history, (std::vector<NoHistory>{{"B", "B", std::string(kTooLarge)}}));
    std::vector<std::string> kept;
    auto accounts = store::invest::accounts(db());
    ASSERT_TRUE(accounts) << accounts.error();
    for (const auto& account : *accounts)
        kept.push_back(fmt::format("{} {}", account.id, account.no_history.value_or("-")));
    EXPECT_EQ(kept, (std::vector<std::string>{"B " + std::string(kTooLarge), "A -"}));
    std::vector<std::string> stored;
    auto operations = store::invest::operations(db(), "A");
    ASSERT_TRUE(operations) << operations.error();
    for (const auto& op : *operations)
        stored.push_back(fmt::format("{} {} {}", op.id, op.payment, op.payment_unread));
    EXPECT_EQ(stored, (std::vector<std::string>{"1 10000 false", "4 0 true"}));
}

TEST_F(Sync, AnInstrumentClosedTodayFetchesNoCloses) {
    db_.broker_account("A", "брокерский");
    // The operation is stored directly, as refresh_history reads operations from the database. No
    // instrument is saved for it, so its kind and currency are empty.
    model::Operation buy;
    buy.id = "1";
    buy.account = "A";
    buy.time = at("2024-05-20T07:00:00Z");
    buy.day = ymd(2024, 5, 20);
    buy.kind = "BUY";
    buy.state = "EXECUTED";
    buy.instrument = "share";
    buy.payment = dec("-100");
    buy.currency = "RUB";
    buy.quantity = 1;
    ASSERT_TRUE(store::invest::save_operations(db(), {buy}));
    ASSERT_TRUE(store::invest_history::save_candles(db(), "share", {{ymd(2024, 5, 31), dec("101")}}));
    FakeApi api;
    auto rows = refresh_history(db(), api, ymd(2024, 5, 31));
    ASSERT_TRUE(rows) << rows.error();
    // 20 to 31 May with both ends counted is 12 days.
    EXPECT_EQ(rows->rows, 12u);
    EXPECT_TRUE(rows->missing.empty());
    EXPECT_TRUE(api.calls.empty());
    // One share at 101, counted one to one although its currency is empty.
    EXPECT_EQ(store::invest_history::history(db(), "A")->back().securities, dec("101"));
}

TEST(History, RowsFromTheFirstExecutedDayToToday) {
    // The day is derived from the time as a Moscow date, so the two cannot disagree.
    auto op = [](std::string id, std::string time, std::string kind, std::string payment,
                 std::optional<std::string> instrument = std::nullopt, std::int64_t quantity = 0,
                 std::string currency = "RUB", std::string state = "EXECUTED") {
        model::Operation o;
        o.id = id;
        o.time = at(time);
        o.day = wire::moscow_day(o.time);
        o.kind = kind;
        o.state = state;
        o.payment = dec(payment);
        o.currency = currency;
        o.instrument = instrument;
        o.quantity = quantity;
        return o;
    };
    // The share is bought on 1 January but has no close until the 3rd, so it adds nothing to the
    // first two rows and 2505 from then on.
    std::map<Date, Decimal> share_closes{{ymd(2024, 1, 3), dec("250.5")}};
    std::map<Date, Decimal> bond_closes{{ymd(2024, 1, 1), dec("98.5")}};
    bond::BondInfo info;
    info.nominal = dec("1000");
    // The second coupon has no amount yet, so the accrued interest after 2 January is worked out
    // from the 30 of the coupon before it.
    std::vector<bond::Coupon> coupons{{"b", 1, ymd(2024, 1, 2), dec("30"), "RUB", "", 182},
                                      {"b", 2, ymd(2024, 7, 2), Decimal(), "RUB", "", 182}};
    // A dollar share counts at the Bank of Russia rate of the day, and not before the first rate.
    std::map<Date, Decimal> dollar_closes{{ymd(2024, 1, 1), dec("2")}};
    testing::TestDb db;
    db.rate("USD", "2024-01-02", "100");
    auto rates = cbr::CbrRates::load(db.db());
    ASSERT_TRUE(rates) << rates.error();
    analytics::history::Table table{{"share", {&share_closes, nullptr, nullptr, "RUB"}},
                                    {"bond", {&bond_closes, &info, &coupons, ""}},
                                    {"dollar", {&dollar_closes, nullptr, nullptr, "USD"}}};
    // The operations are out of order on purpose, and the result must not depend on it. The
    // cancelled one of December neither starts the history nor adds cash. Cash counts rubles only:
    // 5000 less 2505 and 2000 is 495 on each day, whatever the dollar payments.
    auto rows = analytics::history::history(
        {op("5", "2024-01-04T07:00:00Z", "BOND_REPAYMENT_FULL", "0", "bond"),
         op("7", "2024-01-01T10:00:00Z", "BUY", "-2", "dollar", 1, "USD"),
         op("2", "2024-01-01T08:00:00Z", "BUY", "-2505", "share", 10),
         op("1", "2024-01-01T07:00:00Z", "INPUT", "5000"),
         op("3", "2024-01-01T09:00:00Z", "BUY", "-2000", "bond", 2),
         op("4", "2024-01-02T09:00:00Z", "INPUT", "100", std::nullopt, 0, "USD"),
         op("6", "2023-12-01T09:00:00Z", "INPUT", "100", std::nullopt, 0, "RUB", "CANCELED")},
        table, *rates, ymd(2024, 1, 4));
    // On 2 January a new coupon period starts with nothing accrued: two bonds at 985 make 1970,
    // and the dollar share adds 2 at a rate of 100, giving 2170. A day later the bonds have
    // accrued 2 × 30 / 182, about 0.33, and the share's 2505 joins, giving 4675.33. After the
    // repayment on the 4th, 2505 and 200 remain.
    ASSERT_TRUE(rows) << rows.error();
    using Row = analytics::history::Row;
    // 2024-01-01: bond at 985 + nkd of the first period (30 × 181/182) = 1014.835…, × 2.
    EXPECT_EQ(*rows, (std::vector<Row>{{ymd(2024, 1, 1), dec("495"), dec("2029.67")},
                                       {ymd(2024, 1, 2), dec("495"), dec("2170.00")},
                                       {ymd(2024, 1, 3), dec("495"), dec("4675.33")},
                                       {ymd(2024, 1, 4), dec("495"), dec("2705.00")}}));
    EXPECT_EQ(analytics::history::history({}, table, *rates, ymd(2024, 1, 4)), std::vector<Row>{});

    // From 2 January to 2 April is 91 of the 182 days, half the period, so half of 30 has accrued.
    EXPECT_EQ(analytics::history::nkd(coupons, ymd(2024, 4, 2)), dec("15"));
    // Nothing is accrued on the day of the last coupon.
    EXPECT_EQ(analytics::history::nkd(coupons, ymd(2024, 7, 2)), Decimal());
    // A coupon period of zero days gives zero instead of a division by zero.
    EXPECT_EQ(analytics::history::nkd({{"b", 1, ymd(2024, 1, 2), dec("30"), "RUB", "", 0}}, ymd(2024, 1, 1)),
              Decimal());
}

}  // namespace
}  // namespace vornelok::invest::sync
