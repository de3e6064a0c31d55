#include "app/commands/read.hpp"

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "app/commands/dispatch.hpp"
#include "core/store/sqlite.hpp"
#include "core/testing/db.hpp"
#include "tools/book_data.hpp"

namespace vornelok::commands::read {
namespace {

namespace fs = std::filesystem;

// Calls through the command table against a data directory of its own, today fixed.
class ReadCommands : public ::testing::Test {
protected:
    void SetUp() override { ::setenv("VORNELOK_DATA", dir_.path().c_str(), 1); }

    // The data directory takes a copy of the test database as it stands.
    void install() {
        fs::create_directories(dir_.path() / "data");
        fs::copy_file(t_.file(), dir_.path() / "data" / "vornelok.db", fs::copy_options::overwrite_existing);
    }

    Result<std::string> call(std::string_view name, std::string_view args) {
        return dispatch::call(state_, name, args);
    }

    std::string answer(std::string_view name, std::string_view args) {
        auto got = call(name, args);
        EXPECT_TRUE(got) << name << ": " << (got ? "" : got.error());
        return got.value_or("");
    }

    testing::TempDir dir_;
    testing::TestDb t_;
    state::AppState state_{state::Options{.startup = {}, .today = *date::parse_ymd("2024-05-10"), .emit = {}}};
};

TEST_F(ReadCommands, EmptyDataDirectoryGivesTheEmptyReplies) {
    ASSERT_TRUE(state::prepare());
    EXPECT_EQ(answer("overview", R"({"start":"2024-05-01","end":"2024-05-31"})"),
              R"({"today":"2024-05-10","rates":{},"rates_day":null,"capital_rub":"0.00","capital_complete":true,)"
              R"("by_currency":[],"accounts":[],"period":{"start":"2024-05-01","end":"2024-05-31","income_rub":"0.00",)"
              R"("spending_rub":"0.00","income":[],"spending":[],"outside_rub":"0.00","outside":[],"unmatched":0,)"
              R"("untracked":{"count":0,"in_rub":"0.00","out_rub":"0.00","accounts":[]}},"unmatched_total":null,"warnings":[]})");
    EXPECT_EQ(answer("completeness", "{}"),
              R"({"start":"2024-05-10","end":"2024-05-10","count":0,"in_rub":"0.00","out_rub":"0.00","missing_rates":[],)"
              R"("groups":[],"untracked":{"count":0,"in_rub":"0.00","out_rub":"0.00","accounts":[]},"gaps":[]})");
    EXPECT_EQ(answer("history", R"({"account":"a","from":"2024-05-02","to":"2024-05-01"})"), "[]");
    EXPECT_EQ(answer("snapshots", R"({"account":"a"})"), "[]");
}

TEST_F(ReadCommands, ABadDateIsReportedOnceTheBookIsLoaded) {
    t_.account("a", "Карта");
    t_.op({.folder = "a", .date = "2024-05-02", .amount = "-10.00"});
    install();
    EXPECT_EQ(call("overview", R"({"start":"2024-5-1","end":"2024-05-31"})"),
              Result<std::string>(fail("не дата \"2024-5-1\": ожидается ГГГГ-ММ-ДД")));
    // The book stays cached: an operation written behind the cache's back is not seen.
    t_.op({.folder = "a", .date = "2024-05-03", .amount = "-20.00"});
    install();
    auto page = nlohmann::json::parse(answer("operations", R"({"query":{"start":"2024-05-01","end":"2024-05-31"}})"));
    EXPECT_EQ(page["total"], 1);
    auto bad = call("operations", R"({"query":{"start":"2025-13-01","end":"2024-05-31"}})");
    ASSERT_FALSE(bad);
    EXPECT_TRUE(bad.error().starts_with("не дата \"2025-13-01\": ")) << bad.error();
}

TEST_F(ReadCommands, OperationsReadsTheObjectAndTheNineElementForms) {
    t_.account("a", "Карта");
    t_.op({.folder = "a", .date = "2024-05-02", .amount = "-10.00"});
    install();
    auto array = nlohmann::json::parse(
        answer("operations", R"({"query":["2024-05-01","2024-05-31",null,null,null,null,null,null,0]})"));
    EXPECT_EQ(array["total"], 1);
    EXPECT_EQ(array["items"], nlohmann::json::array());
    auto object = nlohmann::ordered_json::parse(answer("operations", R"({"query":{"start":"2024-05-01","end":"2024-05-31"}})"));
    ASSERT_EQ(object["items"].size(), 1u);
    std::vector<std::string> keys;
    for (const auto& [key, value] : object["items"][0].items()) keys.push_back(key);
    EXPECT_EQ(keys.front(), "id");
    EXPECT_EQ(call("operations", R"({"query":["2024-05-01","2024-05-31",null,null,null,null,null,null]})"),
              Result<std::string>(fail("invalid args `query` for command `operations`: invalid length 8, expected "
                                       "struct OpsQuery with 9 elements")));
}

TEST_F(ReadCommands, HistorySnapshotsAndAnalyticsRanges) {
    t_.account("a", "Карта");
    t_.op({.folder = "a", .date = "2024-05-02", .amount = "-10.00"});
    t_.snapshot("a", "2024-05-01", "100.00");
    t_.snapshot("a", "2024-05-05", "90.00");
    install();
    EXPECT_EQ(answer("history", R"({"account":"a","from":"2024-05-01","to":"2024-05-01"})"),
              R"([{"day":"2024-05-01","balance":"100.00","unknown":false}])");
    EXPECT_EQ(call("history", R"({"account":"a","from":"0001-01-01","to":"9999-12-31"})"),
              Result<std::string>(fail("период длиннее 100 лет")));
    EXPECT_EQ(call("history", R"({"account":"a","from":"2024-05-01","to":"x"})"),
              Result<std::string>(fail("не дата \"x\": ожидается ГГГГ-ММ-ДД")));
    auto snapshots = nlohmann::json::parse(answer("snapshots", R"({"account":"a"})"));
    ASSERT_EQ(snapshots.size(), 2u);
    EXPECT_EQ(snapshots[0]["day"], "2024-05-05");

    auto after = nlohmann::json::parse(answer("analytics", R"({"start":"2024-06-01","end":"2024-05-01"})"));
    EXPECT_EQ(after["months"], nlohmann::json::array());
    EXPECT_EQ(call("analytics", R"({"start":"0001-01-01","end":"9999-12-31"})"),
              Result<std::string>(fail("период длиннее 100 лет")));
}

// A category name or code a megabyte long changes no answer of the reads that classify but by
// the text itself: each answer, with the long text put back to the short one, is the short one's.
TEST_F(ReadCommands, AMegabyteCategoryTextChangesNoAnswerButItself) {
    fs::create_directories(dir_.path() / "data");
    fs::path file = dir_.path() / "data" / "vornelok.db";
    auto made = tools::book_data::generate(file, "", {.operations = 1500});
    ASSERT_TRUE(made) << made.error();
    const std::vector<std::pair<std::string_view, std::string_view>> reads{
        {"overview", R"({"start":"2023-01-01","end":"2023-12-31"})"},
        {"analytics", R"({"start":"2022-01-01","end":"2023-12-31"})"},
        {"operations", R"({"query":{"start":"2023-01-01","end":"2023-12-31","limit":3}})"},
        {"operations", R"({"query":{"start":"2023-01-01","end":"2023-12-31","text":"Супермаркеты","limit":3}})"},
        {"completeness", "{}"},
        {"directory", "{}"},
        {"mark_preview", R"({"label":"Кофейня","pattern":"Кофе"})"},
        {"untracked_preview", R"({"label":"Вклад","pattern":"Перевод"})"},
        {"category_rule_preview", R"({"category":14,"pattern":"Кофе"})"},
        {"pay_periods", "{}"},
        {"distribution", "{}"},
        {"tax_year", R"({"year":2023})"},
    };
    // Each call on a state of its own: a state keeps the book it loaded first.
    auto answers = [&] {
        state::AppState state{state::Options{.startup = {}, .today = *date::parse_ymd("2024-05-10"), .emit = {}}};
        std::vector<std::string> out;
        for (auto [name, args] : reads) {
            auto got = dispatch::call(state, name, args);
            EXPECT_TRUE(got) << name << ": " << (got ? "" : got.error());
            out.push_back(got.value_or(""));
        }
        return out;
    };
    auto change = [&](const std::string& sql) {
        auto db = store::sqlite::Connection::open(file, store::sqlite::Mode::read_write);
        ASSERT_TRUE(db) << db.error();
        ASSERT_TRUE(db->exec(sql));
    };
    change("UPDATE category SET code = 'supermarkets' WHERE name = 'Супермаркеты'");
    const std::vector<std::string> plain = answers();
    ASSERT_NE(plain[2].find("Супермаркеты"), std::string::npos) << "the category has operations";

    const std::string tail(1 << 20, 'x');
    struct Case {
        std::string column, short_text;
    };
    for (const auto& [column, short_text] : std::initializer_list<Case>{{"name", "Супермаркеты"}, {"code", "supermarkets"}}) {
        SCOPED_TRACE(column);
        change(fmt::format("UPDATE category SET {0} = {0} || '{1}' WHERE name LIKE 'Супермаркеты%'", column, tail));
        std::vector<std::string> got = answers();
        change(fmt::format("UPDATE category SET {0} = '{1}' WHERE name LIKE 'Супермаркеты%'", column, short_text));
        for (std::size_t i = 0; i < reads.size(); ++i) {
            SCOPED_TRACE(reads[i].first);
            std::string& answer = got[i];
            for (std::size_t at = answer.find(tail); at != std::string::npos; at = answer.find(tail, at))
                answer.erase(at, tail.size());
            EXPECT_EQ(answer.size(), plain[i].size());
            EXPECT_TRUE(answer == plain[i]) << "the answers differ beyond the long text";
        }
    }
}

}  // namespace
}  // namespace vornelok::commands::read
