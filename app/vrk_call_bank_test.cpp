// The bank commands through `vrk call`, which has no windows: the plan of a ledger of T-Bank
// statements, the guards of every command, and the texts that send the user to the bank window.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "app/testing/bank_ledger.hpp"
#include "core/sys/process.hpp"
#include "core/testing/child_leaks.hpp"

namespace vornelok {
namespace {

namespace fs = std::filesystem;

struct Called {
    int code = -1;
    std::string out, err;
};

Called vrk(std::string_view today, std::string command, const nlohmann::json& args = nlohmann::json::object()) {
    auto out = sys::run(sys::Command{fs::path(std::getenv("VORNELOK_BIN")) / "vrk",
                                     {"call", "--today", std::string(today), std::move(command), args.dump()}});
    EXPECT_TRUE(out) << out.error();
    if (!out) return {};
    return Called{out->exit.code.value_or(-1), out->out, out->err};
}

// The rejection text of a call that must fail.
std::string refusal(std::string_view today, std::string command, const nlohmann::json& args) {
    auto run = vrk(today, std::move(command), args);
    EXPECT_EQ(run.code, 1) << run.out;
    return run.err.substr(0, run.err.find_last_not_of('\n') + 1);
}

const nlohmann::json kNewAccount{{"id", "5099999999"}, {"name", "Новый"}, {"kind", "Saving"}, {"currency", "RUB"}};

TEST(VrkCallBank, PlansFromTheLastCoveredDayAndNamesWhatItSkips) {
    testing::BankLedger ledger;
    auto run = vrk("2024-04-05", "banks");
    ASSERT_EQ(run.code, 0) << run.err;
    auto banks = nlohmann::json::parse(run.out);
    ASSERT_EQ(banks.size(), 1u);
    EXPECT_EQ(banks[0]["state"], "closed");
    EXPECT_EQ(banks[0]["jobs"].dump(), R"([{"account":"t-bank/black","from":"2024-03-31","name":"Black","to":"2024-04-05"}])");
    EXPECT_EQ(banks[0]["skipped"].size(), 3u);
    EXPECT_EQ(banks[0]["skipped"][2], "Без номера: в выписке нет номера договора");

    auto early = nlohmann::json::parse(vrk("2024-03-20", "banks").out);
    EXPECT_EQ(early[0]["jobs"][0]["from"], "2024-03-20");
    EXPECT_EQ(early[0]["jobs"][0]["to"], "2024-03-20");
}

TEST(VrkCallBank, WithoutAWindowEveryFetchAsksForTheLogin) {
    testing::BankLedger ledger;
    constexpr std::string_view kToday = "2024-04-05";
    EXPECT_EQ(refusal(kToday, "bank_open", {{"id", "t-bank"}}), "окно банка не открылось: у vrk нет окон");
    EXPECT_EQ(vrk(kToday, "bank_close", {{"id", "t-bank"}}).out, "null\n");
    EXPECT_EQ(refusal(kToday, "bank_accounts", {{"id", "t-bank"}}), "войдите в банк");
    EXPECT_EQ(refusal(kToday, "bank_fetch", {{"id", "t-bank"}}), "войдите в банк");
    EXPECT_EQ(refusal(kToday, "bank_fetch_gap", {{"id", "t-bank"}, {"account", "t-bank/black"}, {"from", "2024-04-01"}, {"to", "2024-04-05"}}),
              "войдите в банк");
    EXPECT_EQ(refusal(kToday, "bank_fetch_account", {{"id", "t-bank"}, {"account", kNewAccount}, {"from", "2024-04-05"}}),
              "войдите в банк");
}

TEST(VrkCallBank, GuardsOfEveryCommand) {
    testing::ChildLeakChecks leaks;  // this scenario's calls end with a leak scan
    testing::BankLedger ledger;
    constexpr std::string_view kToday = "2024-04-05";
    struct Case {
        std::string command;
        nlohmann::json args;
        std::string_view error;
    };
    auto gap = [](std::string_view account, std::string_view from, std::string_view to) {
        return nlohmann::json{{"id", "t-bank"}, {"account", account}, {"from", from}, {"to", to}};
    };
    auto fresh = [](nlohmann::json account, std::string_view from) {
        return nlohmann::json{{"id", "t-bank"}, {"account", std::move(account)}, {"from", from}};
    };
    auto renamed = [](std::string_view key, std::string_view value) {
        auto account = kNewAccount;
        account[std::string(key)] = value;
        return account;
    };
    for (const auto& c : std::vector<Case>{
             {"bank_open", {{"id", "sber"}}, "банк sber не поддерживается"},
             {"bank_close", {{"id", "sber"}}, "банк sber не поддерживается"},
             {"bank_accounts", {{"id", "sber"}}, "банк sber не поддерживается"},
             {"bank_fetch", {{"id", "sber"}}, "банк sber не поддерживается"},
             {"bank_fetch_gap", {{"id", "sber"}, {"account", "x"}, {"from", "2024-04-01"}, {"to", "2024-04-02"}}, "банк sber не поддерживается"},
             {"bank_fetch_account", {{"id", "sber"}, {"account", kNewAccount}, {"from", "2024-04-01"}}, "банк sber не поддерживается"},
             {"bank_fetch_gap", gap("t-bank/black", "2024-04-03", "2024-04-02"), "неверный период пропуска"},
             {"bank_fetch_gap", gap("t-bank/black", "2024-04-03", "2024-04-06"), "неверный период пропуска"},
             {"bank_fetch_gap", gap("t-bank/black", "1.04.2024", "2024-04-02"), "не дата \"1.04.2024\": ожидается ГГГГ-ММ-ДД"},
             {"bank_fetch_gap", gap("t-bank/nofile", "2024-04-01", "2024-04-02"), "для этого счёта банк выписки не выдаёт"},
             {"bank_fetch_gap", gap("t-bank/old", "2024-04-01", "2024-04-02"), "для этого счёта банк выписки не выдаёт"},
             {"bank_fetch_account", fresh(renamed("id", "12345"), "2024-04-01"), "неверный счёт"},
             {"bank_fetch_account", fresh(renamed("kind", "Credit"), "2024-04-01"), "неверный счёт"},
             {"bank_fetch_account", fresh(renamed("currency", "RUR1"), "2024-04-01"), "неверный счёт"},
             {"bank_fetch_account", fresh(kNewAccount, "2024-04-06"), "начало периода позже сегодня"},
             {"bank_fetch_account", fresh({{"id", "5099999999"}}, "2024-04-01"),
              "invalid args `account` for command `bank_fetch_account`: missing field `name`"},
         }) {
        SCOPED_TRACE(c.args.dump());
        EXPECT_EQ(refusal(kToday, c.command, c.args), c.error);
    }
    ledger.exec("UPDATE account SET archived = 1 WHERE folder = 't-bank/black'");
    EXPECT_EQ(refusal(kToday, "bank_fetch", {{"id", "t-bank"}}), "нет счетов для выписок");
}

}  // namespace
}  // namespace vornelok
