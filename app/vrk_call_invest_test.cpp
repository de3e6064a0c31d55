// The broker commands end to end: `vrk call` with the keychain program and the broker address
// pointed at fakes, real curl in between, against a fresh data directory.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/decimal.hpp"
#include "core/store/schema.hpp"
#include "core/sys/process.hpp"
#include "core/testing/child_leaks.hpp"
#include "core/testing/db.hpp"
#include "core/testing/fake_http.hpp"
#include "core/testing/fake_secret_tool.hpp"
#include "core/testing/rows.hpp"

namespace vornelok::vrk_call_invest_test {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kToken = "t.CANARY_ef0123456789xyz";

// The wire form's extremes: 64-bit units and nano at both ends, and the smallest nano of each sign.
constexpr std::string_view kMax = R"({"units": "9223372036854775807", "nano": 9223372036854775807, "currency": "rub"})";
constexpr std::string_view kMin = R"({"units": "-9223372036854775808", "nano": "-9223372036854775808", "currency": "rub"})";
constexpr std::string_view kUnitsMax = R"({"units": "9223372036854775807", "nano": 999999999, "currency": "rub"})";
constexpr std::string_view kUnitsMin = R"({"units": "-9223372036854775808", "nano": -999999999, "currency": "rub"})";
constexpr std::string_view kTiny = R"({"nano": 1, "currency": "rub"})";
constexpr std::string_view kTinyNegative = R"({"nano": -1, "currency": "rub"})";
// Their values, as the broker tables keep them.
constexpr std::string_view kMaxValue = "9223372046078147843.854775807";
constexpr std::string_view kMinValue = "-9223372046078147844.854775808";

struct Called {
    int code = -1;
    std::string out;
    std::string err;
};

class VrkCallInvest : public ::testing::Test {
protected:
    void SetUp() override {
        data_ = dir_.path() / "data-dir";
        ::setenv("VORNELOK_DATA", data_.c_str(), 1);
    }

    // One account with a deposit and a purchase of a share held since.
    void ordinary_broker() {
        server_.serve(".UsersService/GetAccounts",
                      {200, R"({"accounts": [{"id": "2000123", "name": "Брокерский", "type": "ACCOUNT_TYPE_TINKOFF",
                                             "openedDate": "2026-01-05T00:00:00Z"}]})"});
        server_.serve(".OperationsService/GetOperationsByCursor", {200, R"({"items": [
            {"id": "1", "brokerAccountId": "2000123", "date": "2026-01-10T07:00:00Z", "type": "OPERATION_TYPE_INPUT",
             "state": "OPERATION_STATE_EXECUTED", "payment": {"units": "10000", "currency": "rub"}},
            {"id": "2", "brokerAccountId": "2000123", "date": "2026-01-11T07:00:00Z", "type": "OPERATION_TYPE_BUY",
             "state": "OPERATION_STATE_EXECUTED", "payment": {"units": "-2505", "currency": "rub"},
             "instrumentUid": "share", "quantityDone": "10"}]})"});
        server_.serve(".OperationsService/GetPortfolio",
                      {200, R"({"accountId": "2000123", "totalAmountPortfolio": {"units": "10000", "currency": "rub"},
                                "positions": [{"instrumentUid": "share", "instrumentType": "share",
                                               "quantity": {"units": "10"}, "currentPrice": {"units": "250", "currency": "rub"}}]})"});
        server_.serve(".InstrumentsService/GetInstrumentBy",
                      {200, R"({"instrument": {"uid": "share", "instrumentType": "share", "name": "Акция", "currency": "rub"}})"});
        server_.serve(".MarketDataService/GetCandles",
                      {200, R"({"candles": [{"time": "2026-01-12T07:00:00Z", "close": {"units": "250", "nano": 500000000}}]})"});
    }

    // Answers that carry the extremes of the wire form in every kind of value: payments, prices,
    // commissions and quantities of operations, positions, the portfolio's total, nominals,
    // coupons, events and closes.
    void extreme_broker() {
        using nlohmann::json;
        const json max = json::parse(kMax), min = json::parse(kMin), units_max = json::parse(kUnitsMax),
                   units_min = json::parse(kUnitsMin), tiny = json::parse(kTiny), tiny_negative = json::parse(kTinyNegative);
        auto op = [](std::string id, std::string date, std::string type, const json& payment, json more = json::object()) {
            json item{{"id", id}, {"brokerAccountId", "2000123"}, {"date", date}, {"type", "OPERATION_TYPE_" + type},
                      {"state", "OPERATION_STATE_EXECUTED"}, {"payment", payment}};
            item.update(more);
            return item;
        };
        const std::string most = "9223372036854775807", least = "-9223372036854775808";
        json operations = json::array({
            op("w1", "2026-01-10T07:00:00Z", "INPUT", units_max),
            op("w2", "2026-01-10T08:00:00Z", "OUTPUT", units_min),
            op("w3", "2026-01-11T07:00:00Z", "BUY", min,
               {{"instrumentUid", "bond"}, {"price", max}, {"commission", min}, {"quantityDone", most}}),
            op("w4", "2026-01-11T08:00:00Z", "SELL", max,
               {{"instrumentUid", "share"}, {"price", tiny}, {"commission", max}, {"quantityDone", least}}),
            op("w5", "2026-01-12T07:00:00Z", "COUPON", max, {{"instrumentUid", "bond"}}),
            op("w6", "2026-01-12T08:00:00Z", "DIVIDEND", tiny_negative, {{"instrumentUid", "share"}}),
            op("w7", "2026-01-13T07:00:00Z", "BROKER_FEE", min),
            op("w8", "2026-01-13T08:00:00Z", "BOND_TAX", units_max, {{"instrumentUid", "bond"}}),
            // quantity − quantityRest leaves the 64 bits: the quantity reads as 0
            op("w9", "2026-01-14T07:00:00Z", "BUY", {{"units", "-1000"}, {"currency", "rub"}},
               {{"instrumentUid", "share"}, {"price", {{"units", "100"}}}, {"quantity", most}, {"quantityRest", "-1"}}),
            op("w10", "2026-01-14T08:00:00Z", "INPUT", {{"units", "10000"}, {"currency", "rub"}}),
        });
        server_.serve(".UsersService/GetAccounts",
                      {200, R"({"accounts": [{"id": "2000123", "name": "Брокерский", "openedDate": "2026-01-05T00:00:00Z"}]})"});
        server_.serve(".OperationsService/GetOperationsByCursor", {200, json{{"items", operations}}.dump()});
        json positions = json::array({
            {{"instrumentUid", "bond"}, {"instrumentType", "bond"}, {"quantity", max}, {"averagePositionPrice", min},
             {"currentPrice", max}, {"currentNkd", max}, {"expectedYield", min}},
            {{"instrumentUid", "share"}, {"instrumentType", "share"}, {"quantity", min}, {"averagePositionPrice", tiny},
             {"currentPrice", tiny_negative}, {"currentNkd", tiny}, {"expectedYield", max}},
        });
        server_.serve(".OperationsService/GetPortfolio",
                      {200, json{{"accountId", "2000123"}, {"totalAmountPortfolio", max}, {"positions", positions}}.dump()});
        server_.serve(".InstrumentsService/GetInstrumentBy",
                      {200, json{{"instrument", {{"uid", "bond"}, {"instrumentType", "bond"}, {"name", "Облигация"},
                                                 {"currency", "rub"}, {"nominal", max},
                                                 {"maturityDate", "2030-06-01T00:00:00Z"}}}}.dump()});
        server_.serve(".InstrumentsService/GetInstrumentBy",
                      {200, R"({"instrument": {"uid": "share", "instrumentType": "share", "name": "Акция", "currency": "rub"}})"});
        server_.serve(".InstrumentsService/BondBy",
                      {200, json{{"instrument", {{"uid", "bond"}, {"instrumentType", "bond"}, {"nominal", min},
                                                 {"couponQuantityPerYear", most}, {"maturityDate", "2030-06-01T00:00:00Z"},
                                                 {"callDate", "2028-06-01T00:00:00Z"}}}}.dump()});
        json coupons = json::array({
            {{"couponNumber", "1"}, {"couponDate", "2026-06-01T00:00:00Z"}, {"payOneBond", max}, {"couponPeriod", most},
             {"couponType", "COUPON_TYPE_FIX"}},
            {{"couponNumber", least}, {"couponDate", "2026-12-01T00:00:00Z"}, {"payOneBond", min}, {"couponPeriod", least}},
            {{"couponNumber", "3"}, {"couponDate", "2027-06-01T00:00:00Z"}, {"payOneBond", tiny}, {"couponPeriod", 182}},
        });
        server_.serve(".InstrumentsService/GetBondCoupons", {200, json{{"events", coupons}}.dump()});
        json events = json::array({{{"eventType", "EVENT_TYPE_MTY"}, {"eventNumber", most}, {"eventDate", "2030-06-01T00:00:00Z"},
                                    {"payOneBond", max}, {"value", min}}});
        server_.serve(".InstrumentsService/GetBondEvents", {200, json{{"events", events}}.dump()});
        json candles = json::array({{{"time", "2026-01-12T07:00:00Z"}, {"close", max}},
                                    {{"time", "2026-01-13T07:00:00Z"}, {"close", min}},
                                    {{"time", "2026-01-14T07:00:00Z"}, {"close", tiny}}});
        server_.serve(".MarketDataService/GetCandles", {200, json{{"candles", candles}}.dump()});
    }

    Called vrk(std::vector<std::string> args) {
        args.insert(args.begin(), {"call", "--broker", fmt::format("http://{}/rest/x.v1", server_.host()), "--keychain",
                                   tool_.program().path});
        auto out = sys::run(sys::Command{fs::path(std::getenv("VORNELOK_BIN")) / "vrk", args});
        EXPECT_TRUE(out) << out.error();
        if (!out) return {};
        return Called{out->exit.code.value_or(-1), out->out, out->err};
    }

    std::string scalar(std::string_view sql) {
        auto db = store::schema::open_readonly(data_ / "data" / "vornelok.db");
        EXPECT_TRUE(db) << db.error();
        return db ? testing::scalar(*db, sql) : "";
    }

    testing::TempDir dir_;
    fs::path data_;
    testing::FakeSecretTool tool_;
    testing::FakeHttp server_;
};

TEST_F(VrkCallInvest, TokenThenSynchronisationTwice) {
    ordinary_broker();
    testing::ChildLeakChecks leaks;  // this scenario's calls end with a leak scan
    auto no_token = vrk({"invest_sync"});
    EXPECT_EQ(no_token.code, 1);
    EXPECT_EQ(no_token.err, "токена нет — подключите Т-Инвестиции\n");

    auto malformed = vrk({"invest_token", R"({"token": "not a token"})"});
    EXPECT_EQ(malformed.code, 1);
    EXPECT_EQ(malformed.err, "это не похоже на токен T-Invest: нужен токен из настроек Т-Инвестиций\n");

    auto stored = vrk({"invest_token", fmt::format(R"({{"token": "{}"}})", kToken)});
    EXPECT_EQ(stored.code, 0) << stored.err;
    EXPECT_EQ(stored.out, "null\n");

    auto first = vrk({"invest_sync"});
    EXPECT_EQ(first.code, 0) << first.err;
    EXPECT_EQ(first.out, "\"счетов 1, операций в учёте 2, позиций 1, облигаций 0\"\n");
    EXPECT_EQ(scalar("SELECT group_concat(amount || ' ' || description, '; ') FROM operation"),
              "1000000 Пополнение брокерского счета; -250500 Покупка Акция × 10");
    EXPECT_EQ(scalar("SELECT folder FROM invest_account"), "t-invest/brokerskiy");
    EXPECT_EQ(scalar("SELECT cash || ' ' || securities FROM invest_history WHERE day = '2026-01-12'"), "7495 2505.0");

    auto second = vrk({"invest_sync"});
    EXPECT_EQ(second.code, 0) << second.err;
    EXPECT_EQ(second.out, "\"счетов 1, операций в учёте 2, позиций 1, облигаций 0\"\n");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM operation"), "2");

    for (const auto& request : server_.requests()) EXPECT_EQ(request.authorization, fmt::format("Bearer {}", kToken));
    for (const auto& run : {no_token, malformed, stored, first, second}) {
        EXPECT_EQ(run.out.find("CANARY"), std::string::npos);
        EXPECT_EQ(run.err.find("CANARY"), std::string::npos);
    }
    EXPECT_EQ(tool_.argv().find("CANARY"), std::string::npos);
    for (const auto& entry : fs::recursive_directory_iterator(data_)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(bytes.find("CANARY"), std::string::npos) << entry.path();
    }

    for (int i = 0; i < 2; ++i) {
        auto removed = vrk({"invest_token", R"({"token": null})"});
        EXPECT_EQ(removed.code, 0) << removed.err;
        EXPECT_EQ(removed.out, "null\n");
    }
    EXPECT_FALSE(tool_.has_item());
}

// The broker's wire form carries 64-bit units and nano of either sign: a synchronisation over
// answers at those extremes succeeds and stores every value exactly, and every read that uses
// them answers, or says that a figure is too large: never a signal, never a failed synchronisation.
TEST_F(VrkCallInvest, TheWireFormsExtremesAreStoredExactlyAndEveryReadAnswers) {
    extreme_broker();
    tool_.store(kToken);
    auto first = vrk({"invest_sync"});
    ASSERT_EQ(first.code, 0) << first.err;
    // The answer names the rows the ledger could not take and the history that could not be built.
    const std::string answer = fmt::format(
        "\"счетов 1, операций в учёте 3, позиций 2, облигаций 1; Брокерский: операции брокера не вошли в учёт — 7 "
        "из 10: 10.01.2026 Пополнение брокерского счета на 9223372036854775807.999999999 ₽ (сумма больше, чем "
        "вмещает учёт), 10.01.2026 Вывод средств с брокерского счета на -9223372036854775808.999999999 ₽ (сумма "
        "больше, чем вмещает учёт), 11.01.2026 Покупка Облигация × 9223372036854775807 на {} ₽ (сумма больше, чем "
        "вмещает учёт) и ещё 4; Брокерский: истории стоимости нет — число слишком велико\"\n",
        kMinValue);
    EXPECT_EQ(first.out, answer);
    auto second = vrk({"invest_sync"});
    ASSERT_EQ(second.code, 0) << second.err;
    EXPECT_EQ(second.out, answer);

    struct Stored {
        std::string sql, want;
    };
    for (const auto& [sql, want] : std::vector<Stored>{
             {"SELECT group_concat(id || ' ' || payment || ' ' || COALESCE(price, '-') || ' ' || COALESCE(commission, '-') "
              "|| ' ' || quantity, '; ') FROM (SELECT * FROM invest_operation ORDER BY time)",
              fmt::format("w1 9223372036854775807.999999999 - - 0; w2 -9223372036854775808.999999999 - - 0; "
                          "w3 {1} {0} {1} 9223372036854775807; w4 {0} 0.000000001 {0} -9223372036854775808; "
                          "w5 {0} - - 0; w6 -0.000000001 - - 0; w7 {1} - - 0; w8 9223372036854775807.999999999 - - 0; "
                          "w9 -1000 100 - 0; w10 10000 - - 0",
                          kMaxValue, kMinValue)},
             {"SELECT group_concat(instrument || ' ' || quantity || ' ' || average || ' ' || price || ' ' || nkd || ' ' || "
              "yield, '; ') FROM (SELECT * FROM invest_position ORDER BY instrument)",
              fmt::format("bond {0} {1} {0} {0} {1}; share {1} 0.000000001 -0.000000001 0.000000001 {0}", kMaxValue,
                          kMinValue)},
             {"SELECT total FROM invest_value", std::string(kMaxValue)},
             {"SELECT group_concat(uid || ' ' || COALESCE(nominal, '-'), '; ') FROM (SELECT * FROM invest_instrument ORDER BY uid)",
              fmt::format("bond {}; share -", kMinValue)},
             {"SELECT coupons_per_year || ' ' || nominal FROM invest_bond", fmt::format("9223372036854775807 {}", kMinValue)},
             {"SELECT group_concat(number || ' ' || pay || ' ' || period, '; ') FROM (SELECT * FROM invest_coupon ORDER BY day)",
              fmt::format("1 {} 9223372036854775807; -9223372036854775808 {} -9223372036854775808; 3 0.000000001 182",
                          kMaxValue, kMinValue)},
             {"SELECT number || ' ' || pay || ' ' || value FROM invest_event",
              fmt::format("9223372036854775807 {} {}", kMaxValue, kMinValue)},
             {"SELECT group_concat(close, '; ') FROM (SELECT * FROM invest_candle WHERE instrument = 'bond' ORDER BY day)",
              fmt::format("{}; {}; 0.000000001", kMaxValue, kMinValue)},
             // The account's daily value leaves the decimal's range: it has no history, and the
             // synchronisation went on.
             {"SELECT COUNT(*) FROM invest_history", "0"},
             {"SELECT name || ': ' || no_history FROM invest_account", "Брокерский: число слишком велико"},
             // The ledger holds what its 64-bit kopecks can; the rest stays in the broker tables.
             {"SELECT group_concat(doc_id || ' ' || amount, '; ') FROM (SELECT * FROM operation ORDER BY date, time)",
              "w6 0; w9 -100000; w10 1000000"},
         }) {
        SCOPED_TRACE(sql);
        EXPECT_EQ(scalar(sql), want);
    }

    struct Read {
        std::string_view command, args;
    };
    for (auto [command, args] : std::initializer_list<Read>{
             {"overview", R"({"start":"2015-01-01","end":"2030-12-31"})"},
             {"analytics", R"({"start":"2026-01-01","end":"2026-12-31"})"},
             {"operations", R"({"query":{"start":"2015-01-01","end":"2030-12-31"}})"},
             {"completeness", "{}"},
             {"history", R"({"account":"t-invest/brokerskiy","from":"2026-01-01","to":"2026-02-01"})"},
             {"directory", "{}"},
             {"pay_periods", "{}"},
             {"distribution", "{}"},
             {"tax_year", R"({"year":2026})"},
             {"invest", "{}"},
             {"invest_bond", R"({"uid":"bond"})"},
             {"invest_bond", R"({"uid":"share"})"},
         }) {
        SCOPED_TRACE(command);
        auto read = vrk({std::string(command), std::string(args)});
        if (read.code == 0) {
            EXPECT_TRUE(nlohmann::json::accept(read.out)) << read.out.substr(0, 200);
        } else {
            EXPECT_EQ(read.code, 1);
            EXPECT_NE(read.err.find(kTooLarge), std::string::npos) << read.err.substr(0, 200);
        }
    }
}

// Three broker accounts whose operations hold rows past the ledger's 64-bit kopecks and a payment
// that does not read, among ordinary ones: the answer counts the rows posted and names, per
// account, those left out and why; the overview warns of them on every later call; the ledger
// holds the good rows.
TEST_F(VrkCallInvest, TheSynchronisationNamesTheRowsTheLedgerLeftOut) {
    using nlohmann::json;
    auto money = [](std::string units, std::int64_t nano = 0) {
        return json{{"units", units}, {"nano", nano}, {"currency", "rub"}};
    };
    auto op = [](std::string id, std::string account, std::string date, std::string type, json payment) {
        return json{{"id", id}, {"brokerAccountId", account}, {"date", date}, {"type", "OPERATION_TYPE_" + type},
                    {"state", "OPERATION_STATE_EXECUTED"}, {"payment", payment}};
    };
    server_.serve(".UsersService/GetAccounts", {200, R"({"accounts": [
        {"id": "2000111", "name": "Брокерский", "openedDate": "2026-01-05T00:00:00Z", "closedDate": "2026-06-01T00:00:00Z"},
        {"id": "2000222", "name": "ИИС", "type": "ACCOUNT_TYPE_TINKOFF_IIS", "openedDate": "2026-01-05T00:00:00Z",
         "closedDate": "2026-06-01T00:00:00Z"},
        {"id": "2000333", "name": "Копилка", "openedDate": "2026-01-05T00:00:00Z", "closedDate": "2026-06-01T00:00:00Z"}]})"});
    for (const json& items : {
             json::array({op("1", "2000111", "2026-01-10T07:00:00Z", "INPUT", money("10000")),
                          op("2", "2000111", "2026-01-10T08:00:00Z", "INPUT", money("9223372036854775807")),
                          op("3", "2000111", "2026-01-11T07:00:00Z", "OUTPUT", money("-500")),
                          op("4", "2000111", "2026-01-11T08:00:00Z", "BROKER_FEE", money("-92233720368547758", -90000000))}),
             json::array({op("5", "2000222", "2026-01-10T07:00:00Z", "INPUT", money("92233720368547758", 80000000)),
                          op("6", "2000222", "2026-01-11T07:00:00Z", "OUTPUT", money("-9223372036854775808"))}),
             json::array({op("7", "2000333", "2026-01-10T07:00:00Z", "INPUT", money("300")),
                          // units past 64 bits: the payment does not read and counts as zero
                          op("8", "2000333", "2026-01-11T07:00:00Z", "INPUT", money("9223372036854775808")),
                          op("9", "2000333", "2026-01-12T07:00:00Z", "INPUT", money("200"))}),
         })
        server_.serve(".OperationsService/GetOperationsByCursor", {200, json{{"items", items}}.dump()});
    tool_.store(kToken);

    auto synced = vrk({"invest_sync"});
    ASSERT_EQ(synced.code, 0) << synced.err;
    EXPECT_EQ(synced.out,
              "\"счетов 3, операций в учёте 4, позиций 0, облигаций 0; "
              "Брокерский: операции брокера не вошли в учёт — 2 из 4: 10.01.2026 Пополнение брокерского счета на "
              "9223372036854775807 ₽ (сумма больше, чем вмещает учёт), 11.01.2026 Комиссия брокера на "
              "-92233720368547758.09 ₽ (сумма больше, чем вмещает учёт); "
              "ИИС: операции брокера не вошли в учёт — 2 из 2: 10.01.2026 Пополнение брокерского счета на "
              "92233720368547758.08 ₽ (сумма больше, чем вмещает учёт), 11.01.2026 Вывод средств с брокерского счета "
              "на -9223372036854775808 ₽ (сумма больше, чем вмещает учёт); "
              "Копилка: операции брокера не вошли в учёт — 1 из 3: 11.01.2026 Пополнение брокерского счета (брокер "
              "прислал сумму, которую не прочитать)\"\n");
    EXPECT_EQ(scalar("SELECT group_concat(contract || ' ' || doc_id || ' ' || amount, '; ') FROM "
                     "(SELECT * FROM operation ORDER BY contract, date, time)"),
              "2000111 1 1000000; 2000111 3 -50000; 2000333 7 30000; 2000333 9 20000");

    // The overview warns of the rows left out while the broker tables hold them, on every call: the
    // payment that did not read is stored marked, and named as the synchronisation named it.
    for (int call = 0; call < 2; ++call) {
        auto overview = vrk({"overview", R"({"start":"2026-01-01","end":"2026-01-31"})"});
        ASSERT_EQ(overview.code, 0) << overview.err;
        std::vector<std::string> texts;
        const json reply = json::parse(overview.out);
        for (const auto& warning : reply["warnings"])
            if (warning["kind"] == "broker")
                texts.push_back(warning["account"].get<std::string>() + " " + warning["text"].get<std::string>());
        EXPECT_EQ(texts, (std::vector<std::string>{
                             "t-invest/brokerskiy Брокерский: операции брокера не вошли в учёт — 2 из 4: 10.01.2026 "
                             "Пополнение брокерского счета на 9223372036854775807 ₽ (сумма больше, чем вмещает учёт), "
                             "11.01.2026 Комиссия брокера на -92233720368547758.09 ₽ (сумма больше, чем вмещает учёт)",
                             "t-invest/iis ИИС: операции брокера не вошли в учёт — 2 из 2: 10.01.2026 Пополнение "
                             "брокерского счета на 92233720368547758.08 ₽ (сумма больше, чем вмещает учёт), 11.01.2026 "
                             "Вывод средств с брокерского счета на -9223372036854775808 ₽ (сумма больше, чем вмещает учёт)",
                             "t-invest/kopilka Копилка: операции брокера не вошли в учёт — 1 из 3: 11.01.2026 Пополнение "
                             "брокерского счета (брокер прислал сумму, которую не прочитать)",
                         }));
    }
}

}  // namespace
}  // namespace vornelok::vrk_call_invest_test
