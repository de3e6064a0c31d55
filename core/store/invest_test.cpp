/*
 * Exercises the broker store, the bond store and the history store against a test database seeded
 * with three accounts. The tests write through the store functions and read back through them, or
 * through plain SQL where no reader is used. Damage is put in with direct UPDATE and INSERT
 * statements, to pin down which bad values read as zero or none and which fail, and with what
 * message. Steps within a test build on the rows left by earlier steps, so their order matters.
 */
#include "core/store/invest.hpp"

#include <gtest/gtest.h>

#include "core/store/invest_bonds.hpp"
#include "core/store/invest_history.hpp"
#include "core/testing/db.hpp"

namespace vornelok::store {
namespace {

// The value of a call that must succeed.
template <class T>
T ok(Result<T> r) {
    // Records the failure with its error text and lets the test go on with a default value. A
    // failed call therefore cannot pass as an expected empty answer.
    EXPECT_TRUE(r) << r.error();
    return r ? std::move(*r) : T{};
}

namespace model = vornelok::invest::model;
namespace bond = vornelok::invest::bond;
namespace wire = vornelok::invest::wire;

Date ymd(int y, unsigned m, unsigned d) { return Date{std::chrono::year(y), std::chrono::month(m), std::chrono::day(d)}; }
// Dereferences the parse without a check, so it is only for literals known to be valid numbers.
Decimal dec(std::string_view text) { return *Decimal::parse(text); }

// Builds an executed RUB deposit with no instrument; tests then change the fields they care about.
// The time must be valid RFC 3339, as the parse is dereferenced unchecked. The day is derived from
// it in Moscow time, so 21:30 UTC on 31 March falls on 1 April.
model::Operation op(std::string id, std::string account, std::string_view time, std::string payment = "100") {
    auto at = *wire::parse_time(time);
    return model::Operation{.id = std::move(id), .account = std::move(account), .parent = std::nullopt, .time = at,
                            .day = wire::moscow_day(at), .kind = "INPUT", .state = "EXECUTED",
                            .instrument = std::nullopt, .payment = dec(payment), .currency = "RUB",
                            .price = std::nullopt, .commission = std::nullopt, .quantity = 0, .name = "",
                            .description = ""};
}

class InvestStore : public ::testing::Test {
protected:
    void SetUp() override {
        // Saved as B, A, C, while the reader is expected to answer C, A, B, so plain insertion
        // order would not satisfy the ordering test.
        for (const auto& account : {model::Account{"B", "Второй", "ИИС", ymd(2023, 1, 1), std::nullopt},
                                    model::Account{"A", "Первый", "брокерский", ymd(2022, 1, 1), std::nullopt},
                                    model::Account{"C", "Без даты", "брокерский", std::nullopt, std::nullopt}}) {
            auto saved = invest::save_account(db_.db(), account);
            ASSERT_TRUE(saved) << saved.error();
        }
    }
    const sqlite::Connection& db() { return db_.db(); }
    testing::TestDb db_;
};

TEST_F(InvestStore, AccountsComeInOpeningOrderWithTheirLatestValueAndKeepTheirFolder) {
    db_.account("broker", "Брокер", "t-invest");
    db_.exec("UPDATE invest_account SET folder = 'broker' WHERE id = 'A'");
    // Saves A a second time after its folder was linked by SQL. The name must change and the
    // folder must survive, so an account save may not replace the whole row.
    ASSERT_TRUE(invest::save_account(db(), {"A", "Переименован", "брокерский", ymd(2022, 1, 1), ymd(2024, 5, 1)}));
    ASSERT_TRUE(invest::save_operations(db(), {op("1", "B", "2024-01-01T10:00:00Z")}));
    model::Portfolio p{"B", dec("1500.5"), "RUB", {}};
    ASSERT_TRUE(invest::save_portfolio(db(), p, ymd(2024, 1, 1), "2024-01-01T10:00:00+00:00"));
    // A second day's snapshot for B. Only the later value, 1600 of 2 January, may appear in the
    // account list.
    p.total = dec("1600");
    ASSERT_TRUE(invest::save_portfolio(db(), p, ymd(2024, 1, 2), "2024-01-02T10:00:00+00:00"));

    auto got = invest::accounts(db());
    ASSERT_TRUE(got) << got.error();
    ASSERT_EQ(got->size(), 3u);
    // C has no opening date and comes first, then A from 2022, then B from 2023.
    EXPECT_EQ(got->at(0),
              (invest::AccountState{"C", "Без даты", "брокерский", std::nullopt, 0, std::nullopt, std::nullopt}));
    EXPECT_EQ(got->at(1),
              (invest::AccountState{"A", "Переименован", "брокерский", "broker", 0, std::nullopt, std::nullopt}));
    EXPECT_EQ(got->at(2), (invest::AccountState{"B", "Второй", "ИИС", std::nullopt, 1,
                                                invest::Value{ymd(2024, 1, 2), dec("1600"), "RUB",
                                                              "2024-01-02T10:00:00+00:00"},
                                                std::nullopt}));

    // The space makes the total unreadable. The account list fails on it and names account and
    // day, and does not show the portfolio as zero.
    db_.exec("UPDATE invest_value SET total = '1 600' WHERE day = '2024-01-02'");
    auto damaged = invest::accounts(db());
    ASSERT_FALSE(damaged);
    EXPECT_EQ(damaged.error(), R"(стоимость портфеля "B" "2024-01-02": не число "1 600": недопустимый символ в числе)");
    // The total is still damaged, yet the error is now about the day, so the day has to be read
    // first. A dot sorts after a hyphen, so as text this day still compares as later than
    // 2024-01-01.
    db_.exec("UPDATE invest_value SET day = '2024.01.02' WHERE day = '2024-01-02'");
    auto bad_day = invest::accounts(db());
    ASSERT_FALSE(bad_day);
    EXPECT_TRUE(bad_day.error().starts_with("не дата \"2024.01.02\": ")) << bad_day.error();
}

TEST_F(InvestStore, OperationsRoundTripAndCountOnlyNewIds) {
    // Fills the fields the helper leaves empty and picks values that are easily lost: half a
    // second, a commission with nine decimal places, a negative quantity and a set
    // `payment_unread`.
    auto first = op("1", "A", "2024-03-31T21:30:00.5Z", "-1005.50");
    first.parent = "p";
    first.kind = "BUY";
    first.instrument = "u1";
    first.currency = "USD";
    first.price = dec("100.55");
    first.commission = dec("0.000000005");
    first.quantity = -6;
    first.name = "ОФЗ";
    first.description = "покупка";
    first.payment_unread = true;
    auto list = std::vector{first, op("2", "B", "2024-01-01T00:00:00Z"), op("3", "A", "2024-02-01T00:00:00Z")};
    EXPECT_EQ(invest::save_operations(db(), list), 3);
    // Saving the same ids again must count nothing as new and still overwrite: the changed state
    // is checked after the read.
    list[1].state = "CANCELED";
    EXPECT_EQ(invest::save_operations(db(), list), 0);
    // One id twice in a single call counts once, and the later entry wins: operation 4 ends up
    // with the time of 2 April.
    EXPECT_EQ(invest::save_operations(db(), {op("4", "A", "2024-04-01T00:00:00Z"), op("4", "A", "2024-04-02T00:00:00Z")}),
              1);
    EXPECT_EQ(invest::save_operations(db(), {}), 0);

    auto all = invest::operations(db(), std::nullopt);
    ASSERT_TRUE(all) << all.error();
    std::vector<std::string> ids;
    for (const auto& o : *all) ids.push_back(o.id);
    // Time order across both accounts: 1 January, 1 February, 31 March, 2 April.
    EXPECT_EQ(ids, (std::vector<std::string>{"2", "3", "1", "4"}));
    EXPECT_EQ(all->at(0).state, "CANCELED");
    EXPECT_EQ(all->at(2), first);
    EXPECT_FALSE(all->at(1).payment_unread);
    EXPECT_EQ(wire::time_text(all->at(3).time), "2024-04-02T00:00:00+00:00");
    EXPECT_EQ(invest::operations(db(), "B")->size(), 1u);

    auto last = invest::last_operation(db(), "A");
    ASSERT_TRUE(last && *last);
    EXPECT_EQ(wire::time_text(**last), "2024-04-02T00:00:00+00:00");
    // Account C has no operations, which is an empty answer and not an error.
    EXPECT_EQ(ok(invest::last_operation(db(), "C")), std::optional<wire::Instant>());
}

TEST_F(InvestStore, DamagedOperationRowsFailOrReadLeniently) {
    ASSERT_TRUE(invest::save_operations(db(), {op("1", "A", "2024-01-01T00:00:00Z")}));
    // Unreadable payment and price both read as zero. The price is then present with the value
    // zero, while the NULL commission stays absent.
    db_.exec("UPDATE invest_operation SET payment = 'x', price = 'y', commission = NULL");
    auto lenient = invest::operations(db(), "A");
    ASSERT_TRUE(lenient);
    EXPECT_EQ(lenient->at(0).payment, Decimal());
    EXPECT_EQ(lenient->at(0).price, Decimal());
    EXPECT_EQ(lenient->at(0).commission, std::nullopt);

    // Dates are strict where amounts are lenient: month 13 fails the whole read.
    db_.exec("UPDATE invest_operation SET day = '2024-13-01'");
    EXPECT_TRUE(invest::operations(db(), "A").error().starts_with("не дата \"2024-13-01\": "));
    // The day is still broken, but the error names the time, so the time is read before the day.
    db_.exec("UPDATE invest_operation SET time = '2024-01-01 00:00'");
    EXPECT_EQ(invest::operations(db(), "A").error(),
              "время операции брокера: не время RFC 3339: \"2024-01-01 00:00\"");
    // The same bad time that fails the operation list gives no last operation here, without an
    // error.
    EXPECT_EQ(ok(invest::last_operation(db(), "A")), std::optional<wire::Instant>());
}

TEST_F(InvestStore, ADaysPortfolioIsReplacedByTheLaterSync) {
    model::Position bond_position{"u1", "bond", dec("5"), dec("990"), dec("1001.5"), dec("12.34"), "RUB", dec("57.5")};
    model::Position gone{"u2", "etf", dec("3"), std::nullopt, std::nullopt, std::nullopt, "USD", std::nullopt};
    ASSERT_TRUE(invest::save_portfolio(db(), {"A", dec("100"), "RUB", {bond_position, gone}}, ymd(2024, 1, 1), "s1"));
    ASSERT_TRUE(invest::save_portfolio(db(), {"A", dec("90"), "RUB", {bond_position}}, ymd(2024, 1, 2), "s2"));
    // Goes back to 1 January after 2 January was saved. The first day's positions are replaced as
    // a set, so u2 vanishes from it, and the second day is left alone.
    ASSERT_TRUE(invest::save_portfolio(db(), {"A", dec("95"), "RUB", {bond_position}}, ymd(2024, 1, 1), "s3"));
    auto rows = db().prepare(R"sql(SELECT day, instrument, quantity, average, nkd, yield FROM invest_position
                                   ORDER BY day, instrument)sql");
    ASSERT_TRUE(rows);
    std::vector<std::string> seen;
    while (rows->step().value()) {
        // A dash would mark a NULL column. The rows expected below have none, since the remaining
        // position has all three optional figures.
        seen.push_back(fmt::format("{} {} {} {} {} {}", *rows->text(0), *rows->text(1), *rows->text(2),
                                   rows->optional_text(3)->value_or("-"), rows->optional_text(4)->value_or("-"),
                                   rows->optional_text(5)->value_or("-")));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"2024-01-01 u1 5 990 12.34 57.5", "2024-01-02 u1 5 990 12.34 57.5"}));
    auto value = db().prepare("SELECT total, synced FROM invest_value WHERE account = 'A' AND day = '2024-01-01'");
    ASSERT_TRUE(value->step().value());
    // The first day's total was 100 and its mark s1; both now come from the third save.
    EXPECT_EQ(*value->text(0), "95");
    EXPECT_EQ(*value->text(1), "s3");
}

model::Instrument instrument(std::string uid) {
    return model::Instrument{uid, "F", "T", "C", "Бумага", "bond", "RUB", dec("1000"), ymd(2030, 1, 1)};
}

TEST_F(InvestStore, BondsNeedTheirInstrumentAndReplaceCouponsAndEvents) {
    bond::BondInfo info{"b1", 2, true, false, false, true, ymd(2027, 1, 1), "средний", "financial", "АКРА AA", false,
                        dec("700"), ymd(2030, 1, 1)};
    std::vector<bond::Coupon> coupons{{"b1", 1, ymd(2024, 6, 1), dec("35.9"), "RUB", "фиксированный", 182},
                                      {"b1", 2, ymd(2024, 12, 1), Decimal(), "RUB", "плавающий", 183}};
    // Listed with the 2030 maturity before the 2027 call, so reading by day has to turn them
    // round, as `by_day` spells out.
    std::vector<bond::Event> events{{"b1", "MTY", 1, ymd(2030, 1, 1), dec("1000"), std::nullopt, "погашение"},
                                    {"b1", "CALL", 0, ymd(2027, 1, 1), std::nullopt, dec("100"), ""}};
    // The instrument is not stored yet, so the save answers false and the read after it must find
    // no bond.
    EXPECT_EQ(invest_bonds::save(db(), info, coupons, events), false);
    EXPECT_EQ(ok(invest_bonds::info(db(), "b1")), std::optional<bond::BondInfo>());

    EXPECT_EQ(invest::known_instrument(db(), "b1"), false);
    ASSERT_TRUE(invest::save_instrument(db(), instrument("b1")));
    EXPECT_EQ(invest::known_instrument(db(), "b1"), true);
    EXPECT_EQ(invest_bonds::save(db(), info, coupons, events), true);
    EXPECT_EQ(invest_bonds::info(db(), "b1"), info);
    EXPECT_EQ(invest_bonds::coupons(db(), "b1"), coupons);
    std::vector<bond::Event> by_day{events[1], events[0]};
    EXPECT_EQ(invest_bonds::events(db(), "b1"), by_day);

    // A shorter answer removes what it no longer holds: the second coupon and both events go,
    // although nothing deleted them by name.
    EXPECT_EQ(invest_bonds::save(db(), info, {coupons[0]}, {}), true);
    EXPECT_EQ(invest_bonds::coupons(db(), "b1"), std::vector<bond::Coupon>{coupons[0]});
    EXPECT_EQ(invest_bonds::events(db(), "b1"), std::vector<bond::Event>{});
}

TEST_F(InvestStore, DamagedBondRowsReadLenientlyOrFailAsTheColumnsSay) {
    ASSERT_TRUE(invest::save_instrument(db(), instrument("b1")));
    // Written by SQL because the save functions take typed values and could not store such text.
    // The bond columns not listed are left to the table's defaults.
    db_.exec(R"sql(INSERT INTO invest_bond(uid, call_date, nominal, maturity) VALUES ('b1', NULL, 'x', '01.01.2030');
                   INSERT INTO invest_coupon VALUES ('b1', 1, '2024-06-01', 'x', 'RUB', 'прочий', 0);
                   INSERT INTO invest_event VALUES ('b1', 'MTY', 1, '2030-01-01', 'x', '', '');)sql");
    auto read = invest_bonds::info(db(), "b1");
    ASSERT_TRUE(read && *read);
    // Nominal and maturity may be absent, so unreadable text in either reads as none and the rest
    // of the bond is still returned.
    EXPECT_EQ((*read)->nominal, std::nullopt);
    EXPECT_EQ((*read)->maturity, std::nullopt);
    // The same text reads differently by column: zero for a coupon's pay, which is required, and
    // none for an event's, which is optional.
    EXPECT_EQ(invest_bonds::coupons(db(), "b1")->at(0).pay, Decimal());
    EXPECT_EQ(invest_bonds::events(db(), "b1")->at(0).pay, std::nullopt);
    EXPECT_EQ(invest_bonds::events(db(), "b1")->at(0).value, std::nullopt);

    // A nominal that reads but lies outside what the broker can send is refused, named by its bond.
    db_.exec("UPDATE invest_bond SET nominal = '-170141183460469231731687303715884105728'");
    // This one does parse, or it would read as none like the text before it. It is 39 digits long,
    // while the lower bound of the broker's domain is about −9.22 × 10¹⁸.
    EXPECT_EQ(invest_bonds::info(db(), "b1"),
              fail(R"(облигация "b1": не число "-170141183460469231731687303715884105728": число слишком велико)"));
    // The nominal is repaired first, so that the refusal just tested cannot hide the wrong column
    // type tested next.
    db_.exec("UPDATE invest_bond SET nominal = '1000'");
    db_.exec("UPDATE invest_bond SET coupons_per_year = 'два'");
    auto wrong_type = invest_bonds::info(db(), "b1");
    ASSERT_FALSE(wrong_type);
    EXPECT_TRUE(wrong_type.error().starts_with("база: ")) << wrong_type.error();
    // A coupon needs its day, so a bad one fails the read, unlike the bond's maturity above.
    db_.exec("UPDATE invest_coupon SET day = 'x'");
    auto bad_day = invest_bonds::coupons(db(), "b1");
    ASSERT_FALSE(bad_day);
    EXPECT_TRUE(bad_day.error().starts_with("не дата \"x\""));
}

TEST_F(InvestStore, ClosesAccumulateAndReplaceTheirDay) {
    EXPECT_EQ(ok(invest_history::last_candle(db(), "u")), std::optional<Date>());
    ASSERT_TRUE(invest_history::save_candles(db(), "u", {{ymd(2024, 1, 1), dec("100.5")}, {ymd(2024, 1, 2), dec("101")}}));
    // Overlaps the first batch on 2 January only: that close turns from 101 to 102, and 1 January
    // keeps its 100.5.
    ASSERT_TRUE(invest_history::save_candles(db(), "u", {{ymd(2024, 1, 2), dec("102")}}));
    EXPECT_EQ(ok(invest_history::last_candle(db(), "u")), std::optional<Date>(ymd(2024, 1, 2)));
    auto closes = invest_history::candles(db(), "u");
    ASSERT_TRUE(closes);
    EXPECT_EQ(*closes, (std::map<Date, Decimal>{{ymd(2024, 1, 1), dec("100.5")}, {ymd(2024, 1, 2), dec("102")}}));
    // A close is never read as zero: one unreadable value fails the call, named by instrument and
    // day.
    db_.exec("UPDATE invest_candle SET close = 'n/a' WHERE day = '2024-01-01'");
    EXPECT_EQ(invest_history::candles(db(), "u").error(),
              R"(цена бумаги "u" "2024-01-01": не число "n/a": недопустимый символ в числе)");
}

TEST_F(InvestStore, HistoryIsReplacedWholeAndSecuritiesAddLinkedAccounts) {
    using Row = invest_history::Row;
    ASSERT_TRUE(invest_history::save_history(db(), "A", {{ymd(2024, 1, 1), dec("10"), dec("100")},
                                                         {ymd(2024, 1, 3), dec("10"), dec("110")}}));
    ASSERT_TRUE(invest_history::save_history(db(), "B", {{ymd(2024, 1, 2), dec("5"), dec("50")}}));
    EXPECT_EQ(invest_history::history(db(), "A"),
              (std::vector<Row>{{ymd(2024, 1, 1), dec("10"), dec("100")}, {ymd(2024, 1, 3), dec("10"), dec("110")}}));

    db_.account("broker", "Брокер", "t-invest");
    db_.account("plain", "Карта");
    auto on = [&](std::string folder, Date day) { return invest_history::securities(db(), folder, day); };
    // Both accounts already have history, but neither is linked to the folder yet, so the answer
    // is none.
    EXPECT_EQ(ok(on("broker", ymd(2024, 1, 2))), std::optional<Decimal>());
    db_.exec("UPDATE invest_account SET folder = 'broker' WHERE id IN ('A', 'B')");
    // Once accounts are linked, a day before their first row gives zero and no longer none.
    EXPECT_EQ(ok(on("broker", ymd(2023, 12, 31))), std::optional<Decimal>(Decimal()));
    EXPECT_EQ(ok(on("broker", ymd(2024, 1, 1))), std::optional<Decimal>(dec("100")));
    // A has no row on 2 January, so its 100 of the day before is carried forward and added to B's
    // 50.
    EXPECT_EQ(ok(on("broker", ymd(2024, 1, 2))), std::optional<Decimal>(dec("150")));
    // Long after the last rows the latest ones still count: A's 110 of 3 January and B's 50 make
    // 160.
    EXPECT_EQ(ok(on("broker", ymd(2024, 2, 1))), std::optional<Decimal>(dec("160")));
    EXPECT_EQ(ok(on("plain", ymd(2024, 2, 1))), std::optional<Decimal>());

    db_.exec("UPDATE invest_history SET cash = 'x', securities = 'y' WHERE account = 'B'");
    EXPECT_EQ(invest_history::history(db(), "B"), (std::vector<Row>{{ymd(2024, 1, 2), Decimal(), Decimal()}}));
    // B's unreadable securities count as zero, so only A's 100 remains and the sum does not fail.
    EXPECT_EQ(ok(on("broker", ymd(2024, 1, 2))), std::optional<Decimal>(dec("100")));

    // A history that could not be computed leaves none, and why stays with the account until a
    // history is written again.
    auto why = [&](std::string id) {
        auto accounts = invest::accounts(db());
        for (const auto& account : accounts.value())
            if (account.id == id) return account.no_history;
        // A text of its own for an unknown id, so a missing account cannot be taken for one
        // without a reason.
        return std::optional<std::string>("no such account");
    };
    // The empty list removes A's rows while the reason is stored on the account; B's reason must
    // stay empty.
    ASSERT_TRUE(invest_history::save_history(db(), "A", {}, "число слишком велико"));
    EXPECT_EQ(invest_history::history(db(), "A"), std::vector<Row>{});
    EXPECT_EQ(why("A"), "число слишком велико");
    EXPECT_EQ(why("B"), std::nullopt);
    // Saved without a reason, which clears the earlier one.
    ASSERT_TRUE(invest_history::save_history(db(), "A", {{ymd(2024, 1, 1), dec("10"), dec("100")}}));
    EXPECT_EQ(why("A"), std::nullopt);
    // An empty history with no reason is also accepted and leaves no rows behind.
    ASSERT_TRUE(invest_history::save_history(db(), "A", {}));
    EXPECT_EQ(invest_history::history(db(), "A"), std::vector<Row>{});

    // A and B are still linked, so the none that follows can only come from the check for the
    // table. This step is last because history calls need that table.
    db_.exec("DROP TABLE invest_history");
    EXPECT_EQ(ok(on("broker", ymd(2024, 1, 2))), std::optional<Decimal>());
}

}  // namespace
}  // namespace vornelok::store
