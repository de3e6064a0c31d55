// The broker commands end to end: `vrk call` with the keychain program and the broker address
// pointed at fakes, real curl in between, against a fresh data directory.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

#include "core/store/schema.hpp"
#include "core/sys/process.hpp"
#include "core/testing/child_leaks.hpp"
#include "core/testing/db.hpp"
#include "core/testing/fake_http.hpp"
#include "core/testing/fake_secret_tool.hpp"
#include "core/testing/rows.hpp"

namespace vornelok {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kToken = "t.CANARY_ef0123456789xyz";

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
    EXPECT_EQ(first.out, "\"счетов 1, новых операций 2, позиций 1, облигаций 0\"\n");
    EXPECT_EQ(scalar("SELECT group_concat(amount || ' ' || description, '; ') FROM operation"),
              "1000000 Пополнение брокерского счета; -250500 Покупка Акция × 10");
    EXPECT_EQ(scalar("SELECT folder FROM invest_account"), "t-invest/brokerskiy");
    EXPECT_EQ(scalar("SELECT cash || ' ' || securities FROM invest_history WHERE day = '2026-01-12'"), "7495 2505.0");

    auto second = vrk({"invest_sync"});
    EXPECT_EQ(second.code, 0) << second.err;
    EXPECT_EQ(second.out, "\"счетов 1, новых операций 0, позиций 1, облигаций 0\"\n");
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

}  // namespace
}  // namespace vornelok
