#include "app/commands/read.hpp"

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "app/commands/dispatch.hpp"
#include "core/store/sqlite.hpp"
#include "core/testing/db.hpp"
#include "core/testing/fake_secret_tool.hpp"
#include "tools/book_data.hpp"

namespace vornelok::commands::read {
namespace {

namespace fs = std::filesystem;

// The page as a tree of the JSON library, dumped as answers were before rows were written
// straight into the reply's text: what that text must equal byte for byte.
Json tree(const view::operations::Counterpart& v) {
    return Json{{"account", v.account}, {"account_name", v.account_name.view()}, {"amount", v.amount}, {"currency", v.currency}};
}

Json tree(const view::operations::OpView& v) {
    auto text = [](const std::optional<SharedText>& t) { return t ? Json(t->view()) : Json(nullptr); };
    auto nullable = [](const auto& t) { return t ? Json(*t) : Json(nullptr); };
    return Json{{"id", v.id},
                {"day", v.day},
                {"date", v.date},
                {"time", nullable(v.time)},
                {"account", v.account},
                {"account_name", v.account_name.view()},
                {"currency", v.currency},
                {"amount", v.amount},
                {"amount_rub", nullable(v.amount_rub)},
                {"op_amount", nullable(v.op_amount)},
                {"op_currency", nullable(v.op_currency)},
                {"description", v.description},
                {"title", v.title},
                {"party", v.party.view()},
                {"party_unnamed", v.party_unnamed},
                {"group", v.group},
                {"category", v.category.view()},
                {"category_code", text(v.category_code)},
                {"category_manual", v.category_manual},
                {"category_party", v.category_party},
                {"income_side", v.income_side},
                {"kind", v.kind},
                {"card", v.card},
                {"counterpart", v.counterpart ? tree(*v.counterpart) : Json(nullptr)},
                {"mark", nullable(v.mark)},
                {"fx_unpaired", v.fx_unpaired}};
}

std::string dumped_tree(const view::operations::OpsPage& page) {
    Json items = Json::array();
    for (const auto& row : page.items) items.push_back(tree(row));
    return json_text(Json{{"total", page.total}, {"items", std::move(items)}, {"totals", page.totals}});
}

// How many times `part` occurs in `text`.
std::size_t count(std::string_view text, std::string_view part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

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
        {"operations", R"({"query":{"start":"2023-01-01","end":"2023-12-31","text":"супермаркеты sber","limit":40}})"},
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
        std::string column, short_text, field;
    };
    for (const auto& [column, short_text, field] : std::initializer_list<Case>{
             {"name", "Супермаркеты", "category"}, {"code", "supermarkets", "category_code"}}) {
        SCOPED_TRACE(column);
        change(fmt::format("UPDATE category SET {0} = {0} || '{1}' WHERE name LIKE 'Супермаркеты%'", column, tail));
        std::vector<std::string> got = answers();
        change(fmt::format("UPDATE category SET {0} = '{1}' WHERE name LIKE 'Супермаркеты%'", column, short_text));
        for (std::size_t i = 0; i < reads.size(); ++i) {
            SCOPED_TRACE(reads[i].first);
            std::string& answer = got[i];
            // The operations replies repeat the long text in each row of the category, and only there.
            if (reads[i].first == "operations") {
                std::size_t rows = count(plain[i], fmt::format(R"("{}":"{}")", field, short_text));
                EXPECT_EQ(count(answer, tail), rows);
                EXPECT_EQ(answer.size(), plain[i].size() + rows * tail.size());
            }
            for (std::size_t at = answer.find(tail); at != std::string::npos; at = answer.find(tail, at))
                answer.erase(at, tail.size());
            EXPECT_EQ(answer.size(), plain[i].size());
            EXPECT_TRUE(answer == plain[i]) << "the answers differ beyond the long text";
        }
    }
}

// The operations reply is written straight into its text; it is, byte for byte, the dump of the
// page's tree, with the anonymised display off and on, over texts that need escaping, bytes that
// are not UTF-8, and a long category name and account name.
TEST_F(ReadCommands, OperationsReplyIsTheDumpOfThePagesTree) {
    fs::create_directories(dir_.path() / "data");
    fs::path file = dir_.path() / "data" / "vornelok.db";
    auto made = tools::book_data::generate(file, "", {.operations = 1500});
    ASSERT_TRUE(made) << made.error();
    auto db = store::sqlite::Connection::open(file, store::sqlite::Mode::read_write);
    ASSERT_TRUE(db) << db.error();
    const std::string tail(1 << 16, 'x');
    ASSERT_TRUE(db->exec(fmt::format(R"sql(
        UPDATE category SET name = name || ' "в кавычках" \ ' || char(1, 9, 10, 31, 127) || CAST(X'D0C3FF28E282' AS TEXT) || '{0}'
        WHERE name = 'Супермаркеты';
        UPDATE category SET code = 'code "' || id || char(8, 12, 13) || '"' WHERE code IS NULL;
        UPDATE account SET name = name || ' / ' || CAST(X'FF' AS TEXT) || '{0}' WHERE folder = 'sber/card';
        UPDATE operation SET description = description || ' \ ' || char(0x2028) || CAST(X'E282' AS TEXT)
        WHERE id % 7 = 0;)sql", tail)));
    const std::vector<view::operations::OpsQuery> queries{
        {.start = "2023-01-01", .end = "2023-12-31", .limit = 20},
        {.start = "2019-01-01", .end = "2025-12-31", .text = "супермаркеты", .limit = 12},
        {.start = "2019-01-01", .end = "2025-12-31", .account = "sber/card", .limit = 12},
        {.start = "2019-01-01", .end = "2025-12-31", .group = "перевод", .limit = 12},
        {.start = "2019-01-01", .end = "2025-12-31", .group = "конвертация", .limit = 12},
    };
    for (const char* anonymised : {"0", "1"}) {
        SCOPED_TRACE(anonymised);
        ::setenv("VORNELOK_ANON", anonymised, 1);
        state::AppState state{state::Options{.startup = {}, .today = *date::parse_ymd("2024-05-10"), .emit = {}}};
        std::size_t long_rows = 0;
        for (const auto& query : queries) {
            SCOPED_TRACE(query.to_json().dump());
            auto page = operations(state, query);
            ASSERT_TRUE(page) << page.error();
            std::string written = view::operations::reply_text(*page);
            EXPECT_TRUE(written == dumped_tree(*page)) << "the written reply differs from the tree's dump";
            auto reply = dispatch::call(state, "operations", nlohmann::json{{"query", query.to_json()}}.dump());
            ASSERT_TRUE(reply) << reply.error();
            EXPECT_TRUE(*reply == written);
            long_rows += count(written, tail);
        }
        EXPECT_GE(long_rows, 24u) << "rows show the long texts";
    }
    ::unsetenv("VORNELOK_ANON");
}

// Bank of Russia figures the Bank never publishes (a rate of zero or below, a negative key rate,
// inflation of −100 % or below) are refused by the reads that use them, naming the row and the
// value, never taken as a figure; figures the Bank does publish are answered.
TEST_F(ReadCommands, BankFiguresOutsideWhatTheBankPublishesAreRefusedWhereRead) {
    t_.account("usd", "Доллары");
    t_.op({.folder = "usd", .date = "2024-05-02", .amount = "-10.00", .currency = "USD",
           .statement = t_.statement("usd", "usd", "2024-05-02", "2024-05-02", std::nullopt, std::nullopt, "USD")});
    t_.rate("USD", "2024-05-02", "92.5");
    t_.exec("INSERT INTO cbr_macro (month, key_rate, inflation) VALUES ('2023-12', '16', '7.4'), ('2024-04', '16', '7.8')");
    constexpr std::string_view kMay = R"({"start":"2024-05-01","end":"2024-05-31"})";
    constexpr std::string_view kYear = R"({"year":2024})";
    struct Case {
        std::string_view sql;
        std::string_view command, args;
        std::string_view error;  // empty: answered
    };
    testing::FakeSecretTool keychain;
    for (auto [sql, command, args, error] : std::initializer_list<Case>{
             {"UPDATE cbr_rate SET rate = '-92.5'", "overview", kMay,
              "курс ЦБ USD 2024-05-02: не число \"-92.5\": курс не больше нуля"},
             {"UPDATE cbr_rate SET rate = '0'", "analytics", kMay,
              "курс ЦБ USD 2024-05-02: не число \"0\": курс не больше нуля"},
             {"UPDATE cbr_rate SET rate = '-0.0000000000000000000000000001'", "completeness", "{}",
              "курс ЦБ USD 2024-05-02: не число \"-0.0000000000000000000000000001\": курс не больше нуля"},
             {"UPDATE cbr_rate SET rate = '0.0000000000000000000000000001'", "overview", kMay, ""},
             {"UPDATE cbr_macro SET key_rate = '-100', inflation = '-100'", "tax_year", kYear,
              "ключевая ставка \"2023-12\": не число \"-100\": ставка меньше нуля"},
             {"UPDATE cbr_macro SET key_rate = '-0.01' WHERE month = '2024-04'", "invest", "{}",
              "ключевая ставка \"2024-04\": не число \"-0.01\": ставка меньше нуля"},
             {"UPDATE cbr_macro SET inflation = '-100' WHERE month = '2024-04'", "invest", "{}",
              "инфляция \"2024-04\": не число \"-100\": инфляция не больше −100 %"},
             {"UPDATE cbr_macro SET inflation = '-250.5' WHERE month = '2024-04'", "invest", "{}",
              "инфляция \"2024-04\": не число \"-250.5\": инфляция не больше −100 %"},
             {"UPDATE cbr_macro SET key_rate = '0', inflation = '-0.5'", "tax_year", kYear, ""},
             {"UPDATE cbr_macro SET key_rate = '0', inflation = '-99.99'", "invest", "{}", ""},
         }) {
        SCOPED_TRACE(sql);
        t_.exec("UPDATE cbr_rate SET rate = '92.5'; UPDATE cbr_macro SET key_rate = '16', inflation = '7.5'");
        t_.exec(std::string(sql));
        install();
        state::AppState state{state::Options{
            .startup = {}, .today = *date::parse_ymd("2024-05-10"), .emit = {}, .keychain = keychain.program()}};
        auto got = dispatch::call(state, command, args);
        EXPECT_EQ(got ? std::string() : got.error(), error);
    }
}

// A rate of 28 places times a purchase whose raw product passes 128 bits but whose roubles fit:
// every view that counts the purchase answers its value.
TEST_F(ReadCommands, APurchaseTimesALongRateIsCountedWhenItsValueFits) {
    t_.account("usd", "Доллары");
    t_.op({.folder = "usd", .date = "2024-05-02", .amount = "-1846900.00", .kind = "card_purchase", .currency = "USD",
           .statement = t_.statement("usd", "usd", "2024-05-02", "2024-05-02", std::nullopt, std::nullopt, "USD")});
    t_.rate("USD", "2024-05-02", "92.1234567890123456789012345678");
    install();
    constexpr std::string_view kMay = R"({"start":"2024-05-01","end":"2024-05-31"})";
    auto overview = nlohmann::json::parse(answer("overview", kMay));
    EXPECT_EQ(overview["period"]["spending_rub"], "170142812.34");
    auto analytics = nlohmann::json::parse(answer("analytics", kMay));
    EXPECT_EQ(analytics.dump().find("170142812.34") != std::string::npos, true) << analytics.dump();
    for (std::string_view command : {"completeness", "distribution"}) EXPECT_TRUE(call(command, "{}")) << command;
}

}  // namespace
}  // namespace vornelok::commands::read
