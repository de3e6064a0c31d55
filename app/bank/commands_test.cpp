// The bank commands through the command table, in-process, with a scripted bank window on a
// fake clock and a ledger of T-Bank statements (app/testing/bank_ledger.hpp).
#include "app/bank/commands.hpp"

#include <gtest/gtest.h>

#include "app/commands/dispatch.hpp"
#include "app/testing/bank_ledger.hpp"
#include "app/testing/bank_window.hpp"

namespace vornelok::bank {
namespace {

using testing::FakeWindows;

// A poll answer with neither a result nor an end: the script is still working.
constexpr std::string_view kWaiting = R"({"done":false,"result":null,"error":null})";

// Every test gets a fresh ledger, fake windows and application state, and goes through the command
// dispatcher, so argument parsing and answer layout are tested along with the commands.
class BankCommands : public ::testing::Test {
protected:
    BankCommands() {
        state::Options options;
        // The fixed day is the end of the planned periods, so expected dates don't depend on when
        // the tests run.
        options.today = date::parse_ymd("2024-04-05").value();
        // The pointer is shared, not handed over: tests go on using windows_ to script pages and
        // inspect calls.
        options.bank_windows = windows_;
        state_ = std::make_unique<state::AppState>(std::move(options));
    }

    // The answer with its members in the order written.
    Result<nlohmann::ordered_json> call(std::string_view name, const nlohmann::json& args = nlohmann::json::object()) {
        auto answer = commands::dispatch::call(*state_, name, args.dump());
        if (!answer) return fail(std::move(answer.error()));
        // Parsed as ordered_json because plain json would sort the members and hide the order the
        // command wrote.
        return nlohmann::ordered_json::parse(*answer);
    }

    // Opens the window through the command, then returns the page whose answers the test will
    // script.
    testing::ScriptedPage& open() {
        EXPECT_TRUE(call("bank_open", {{"id", "t-bank"}}));
        return windows_->scripted();
    }

    // A poll answer that delivers one successful PDF while the script goes on. `key` is the index
    // of the job it belongs to.
    std::string statement(int key, std::string_view pdf) {
        return nlohmann::json{{"done", false}, {"result", {{"key", key}, {"ok", true}, {"data", testing::base64(pdf)}}}, {"error", nullptr}}.dump();
    }

    // Declared first, so the ledger exists before the state is built and is destroyed after it.
    testing::BankLedger ledger_;
    std::shared_ptr<FakeWindows> windows_ = std::make_shared<FakeWindows>();
    std::unique_ptr<state::AppState> state_;
};

TEST_F(BankCommands, BanksShowsTheWindowStateAndThePlan) {
    auto closed = call("banks");
    ASSERT_TRUE(closed) << closed.error();
    ASSERT_EQ(closed->size(), 1u);
    const auto& bank = (*closed)[0];
    EXPECT_EQ(bank["id"], "t-bank");
    EXPECT_EQ(bank["title"], "Т-Банк");
    EXPECT_EQ(bank["state"], "closed");
    EXPECT_EQ(bank["jobs"].dump(),
              R"([{"account":"t-bank/black","name":"Black","from":"2024-03-31","to":"2024-04-05"}])");
    // The ledger also holds the archived "t-bank/old", which appears neither among the jobs nor
    // here.
    ASSERT_EQ(bank["skipped"].size(), 3u);
    // Just the start is compared; the reason in brackets is left open.
    EXPECT_TRUE(bank["skipped"][0].get<std::string>().starts_with("Удалённая: последняя выписка не прочитана (")) << bank["skipped"];
    EXPECT_EQ(bank["skipped"][1], "Без файла: нет файла последней выписки");
    EXPECT_EQ(bank["skipped"][2], "Без номера: в выписке нет номера договора");
    std::vector<std::string> keys;
    for (const auto& [key, value] : bank.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "title", "state", "jobs", "skipped"}));

    open();
    EXPECT_EQ((*call("banks"))[0]["state"], "ready");
    // The window stays open; moving to the login page is enough to change the state.
    windows_->scripted().show("https://www.tbank.ru/auth/login/");
    EXPECT_EQ((*call("banks"))[0]["state"], "login");
}

TEST_F(BankCommands, OpenStartsOneWatcherAndCloseAnswersNullEvenWithoutAWindow) {
    // Closing comes before any open, so this covers the case with no window at all.
    EXPECT_EQ(call("bank_close", {{"id", "t-bank"}}).value(), nullptr);
    EXPECT_EQ(call("bank_open", {{"id", "t-bank"}}).value(), nullptr);
    EXPECT_EQ(call("bank_open", {{"id", "t-bank"}}).value(), nullptr);
    EXPECT_EQ(windows_->opened.size(), 2u);
    // Both opens reached the fake, yet the second started no watcher.
    EXPECT_EQ(windows_->watched, std::vector<std::string>{"t-bank"});
    EXPECT_EQ(call("bank_close", {{"id", "t-bank"}}).value(), nullptr);
    EXPECT_EQ((*call("banks"))[0]["state"], "closed");
}

TEST_F(BankCommands, AccountsListOnlyWhatTheLedgerLacks) {
    auto& page = open();
    // Three accounts for three rules: the first is in the ledger and has an extra member to
    // ignore, the second is the archived one and still counts as known, the third is new and has
    // an empty currency, which is allowed.
    page.answer({"true", R"({"done":true,"value":[)"
                         R"({"id":"5012345678","name":"Black","kind":"Current","currency":"RUB","extra":1},)"
                         R"({"id":"5000000044","name":"Старый","kind":"Current","currency":"RUB"},)"
                         R"({"id":"5099999999","name":"Накопительный","kind":"Saving","currency":""}]})"});
    auto found = call("bank_accounts", {{"id", "t-bank"}});
    ASSERT_TRUE(found) << found.error();
    EXPECT_EQ(found->dump(), R"([{"id":"5099999999","name":"Накопительный","kind":"Saving","currency":""}])");
    // The accounts script is called without arguments, hence the empty brackets at its end.
    EXPECT_TRUE(page.scripts[0].starts_with("(") && page.scripts[0].ends_with("})()")) << page.scripts[0];
}

TEST_F(BankCommands, AccountsAreRefusedWholeWhenOneIsOdd) {
    struct Case {
        std::string_view value;
        std::string_view error;
    };
    // The first three have the right shape but fail the validity check: an unknown kind, an id of
    // 5 digits where 6 are needed, a lower-case currency. The last two already fail while being
    // read, so their errors carry the reader's detail.
    for (auto [value, error] : std::initializer_list<Case>{
             {R"([{"id":"5012345678","name":"A","kind":"Credit","currency":"RUB"}])", "банк вернул список счетов в неожиданном виде"},
             {R"([{"id":"50123","name":"A","kind":"Current","currency":"RUB"}])", "банк вернул список счетов в неожиданном виде"},
             {R"([{"id":"5012345678","name":"A","kind":"Current","currency":"rub"}])", "банк вернул список счетов в неожиданном виде"},
             {R"([{"id":"5012345678","name":"A","kind":"Current"}])", "список счетов: missing field `currency`"},
             {R"({"id":"5012345678"})", "список счетов: invalid type: map, expected a sequence"},
         }) {
        SCOPED_TRACE(value);
        // Closed directly on the fake, so every case starts by opening the window anew; in the
        // first round nothing is open yet.
        windows_->close(BANKS[0]);
        auto& page = open();
        // Doubled braces are fmt's escape for literal ones; the single pair takes the value.
        page.answer({"true", fmt::format(R"({{"done":true,"value":{}}})", value)});
        auto found = call("bank_accounts", {{"id", "t-bank"}});
        ASSERT_FALSE(found);
        EXPECT_EQ(found.error(), error);
    }
}

TEST_F(BankCommands, FetchImportsEachStatementThroughTheInbox) {
    auto& page = open();
    // "true" answers the call that starts the script, and the second text answers the first poll.
    page.answer({"true", statement(0, ledger_.black_pdf())});
    auto replies = call("bank_fetch", {{"id", "t-bank"}});
    ASSERT_TRUE(replies) << replies.error();
    ASSERT_EQ(replies->size(), 1u);
    const auto& reply = (*replies)[0];
    EXPECT_EQ(reply["file"], "Black · 31.03.2024 — 05.04.2024");
    EXPECT_EQ(reply["ok"], true) << reply.dump();
    // A statement the ledger already knows still counts as a success.
    EXPECT_EQ(reply["known"], true);
    // The key is the job's index in the span, and the members appear in alphabetical order.
    EXPECT_TRUE(page.scripts[0].ends_with(R"(([{"from":"2024-03-31","id":"5012345678","key":0,"to":"2024-04-05"}]))"));
}

TEST_F(BankCommands, FetchAnswersEveryJobEvenWhenTheRunFails) {
    // Taking the second account out of the archive gives the plan two jobs, of which just the
    // first will receive a statement.
    ledger_.exec("UPDATE account SET archived = 0 WHERE folder = 't-bank/old'");
    auto& page = open();
    page.answer({"true", statement(0, ledger_.black_pdf())});
    // Enough waiting answers to let the run reach its time limit on the fake clock instead of
    // running out of script.
    for (int i = 0; i < 1000; ++i) page.answers.push_back(std::optional<std::string>(std::string(kWaiting)));
    auto replies = call("bank_fetch", {{"id", "t-bank"}});
    ASSERT_TRUE(replies) << replies.error();
    ASSERT_EQ(replies->size(), 2u);
    // The statement that came before the timeout keeps its successful import.
    EXPECT_EQ((*replies)[0]["ok"], true);
    // The whole reply is compared, which pins the defaults of a reply that never reached the
    // import.
    EXPECT_EQ((*replies)[1].dump(),
              R"({"file":"Старый · 31.03.2024 — 05.04.2024","ok":false,"message":"банк не ответил вовремя",)"
              R"("account":null,"added":0,"replaced":0,"known":false,"snapshot":null,"inbox":null,"unknown":null})");
}

TEST_F(BankCommands, AStatementTheImportRefusesWaitsInTheInbox) {
    auto& page = open();
    // The statement is for a contract the ledger lacks, so the import has to refuse it.
    page.answer({"true", statement(0, testing::tbank_pdf("99999999", "5099999999"))});
    auto reply = call("bank_fetch_account",
                      {{"id", "t-bank"},
                       {"account", {{"id", "5099999999"}, {"name", "Новый"}, {"kind", "Saving"}, {"currency", "RUB"}}},
                       {"from", "2024-03-01"}});
    // The command succeeds although the import refused the file; the refusal is in the reply's
    // `ok` and message.
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ((*reply)["file"], "Новый · с 01.03.2024");
    EXPECT_EQ((*reply)["ok"], false);
    EXPECT_EQ((*reply)["message"], "договора нет в справочнике");
    // The name is built from the job: the requested start and the fixed today, 2024-04-05.
    EXPECT_EQ((*reply)["inbox"], "t-bank-2024-03-01-2024-04-05.pdf");
    EXPECT_EQ((*reply)["unknown"]["bank"], "t-bank");
    EXPECT_TRUE(std::filesystem::exists(ledger_.data() / "statement" / "inbox" / "t-bank-2024-03-01-2024-04-05.pdf"));
}

TEST_F(BankCommands, GapAndNewAccountFetchesAnswerOneReply) {
    auto& page = open();
    // Here the script reports a failure for job 0 itself, so the error arrives as a result and not
    // as a failed run.
    page.answer({"true", R"({"done":false,"result":{"key":0,"ok":false,"error":"нет входа в Т-Банк — войдите в окне банка"}})"});
    // From, to and today are the same day, the tightest period the gap check accepts.
    auto gap = call("bank_fetch_gap", {{"id", "t-bank"}, {"account", "t-bank/black"}, {"from", "2024-04-05"}, {"to", "2024-04-05"}});
    ASSERT_TRUE(gap) << gap.error();
    EXPECT_EQ((*gap)["file"], "Black · 05.04.2024 — 05.04.2024");
    EXPECT_EQ((*gap)["message"], "нет входа в Т-Банк — войдите в окне банка");

    // The script ends without a result for the job, so the run itself fails.
    page.answer({"true", R"({"done":true,"result":null,"error":null})"});
    auto early = call("bank_fetch_account", {{"id", "t-bank"},
                                             {"account", {{"id", "5099999999"}, {"name", "Новый"}, {"kind", "Saving"}, {"currency", ""}}},
                                             {"from", "2024-04-05"}});
    // With nothing received there is no reply to return, and the run's error becomes the
    // command's.
    ASSERT_FALSE(early);
    EXPECT_EQ(early.error(), "скрипт завершился, не вернув всех справок");
    // Scripts 0 and 1 were the start and single poll of the gap fetch, so 2 starts this one.
    EXPECT_NE(page.scripts[2].find(R"("from":"2024-04-05","id":"5099999999","key":0,"to":"2024-04-05")"), std::string::npos);
}

}  // namespace
}  // namespace vornelok::bank
