/*
 * Exercises the client on three levels: curl calls against a shell script that records what it was
 * given, the same transport with the real curl against a local HTTP server, and the request
 * functions against FakeApi, which hands out queued answers and keeps the calls made. Answers
 * queued under one method are used in the order they were added, which the paging, event and
 * window tests rely on. Many expected bodies are compared as text; this works because nlohmann's
 * json sorts object keys by name.
 */
#include "core/invest/api.hpp"

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/testing/db.hpp"
#include "core/testing/fake_api.hpp"
#include "core/testing/fake_http.hpp"

namespace vornelok::invest::api {
namespace {

using nlohmann::json;
using testing::FakeApi;
using testing::FakeHttp;

constexpr std::string_view kPath = "/rest/tinkoff.public.invest.api.contract.v1";
// A token that is easy to search for: the tests look for the word CANARY in the arguments and
// error texts, where it must not appear.
constexpr std::string_view kCanary = "t.CANARY-token_0123456789abcdef";

Date ymd(int y, unsigned m, unsigned d) { return Date{std::chrono::year(y), std::chrono::month(m), std::chrono::day(d)}; }

wire::Instant at(std::string_view text) { return *wire::parse_time(text); }

std::string slurp(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// A curl stand-in that records its arguments (one a line) and its standard input, then prints
// the given output and ends with the given status.
std::filesystem::path fake_curl(const std::filesystem::path& dir, std::string_view output, int status = 0) {
    // The output goes through a file, so quotes, line feeds and percent signs in it need no shell
    // escaping.
    std::ofstream(dir / "output", std::ios::binary) << output;
    auto script = dir / "curl";
    // The line on standard error is printed on success too, which shows that call() quotes it only
    // when the exit status is not zero.
    std::ofstream(script) << "#!/bin/sh\n"
                          << "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << (dir / "argv").string() << "'\n"
                          << "cat > '" << (dir / "stdin").string() << "'\n"
                          << "cat '" << (dir / "output").string() << "'\n"
                          << "echo 'curl: stand-in' >&2\n"
                          << "exit " << status << "\n";
    ::chmod(script.c_str(), 0755);
    return script;
}

TEST(CurlCall, SendsTheTokenOnlyOnStandardInputWithTheExactVector) {
    testing::TempDir dir;
    Curl curl(std::string(kCanary), Endpoint{"https://broker.test/rest/x.v1", fake_curl(dir.path(), "{\"a\":1}\n200")});
    auto got = curl.call("OperationsService/GetPortfolio", json{{"currency", "RUB"}, {"accountId", "A 1"}});
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(*got, json({{"a", 1}}));
    EXPECT_EQ(slurp(dir.path() / "stdin"), fmt::format("Authorization: Bearer {}\n", kCanary));
    std::string argv = slurp(dir.path() / "argv");
    // The argument after "-w" itself starts with a line feed, hence the empty line in the list.
    // The address is the base, a full stop and the method.
    EXPECT_EQ(argv, "-q\n-sS\n--connect-timeout\n5\n--max-time\n60\n-X\nPOST\n-H\nContent-Type: application/json\n"
                    "-H\n@-\n-w\n\n%{http_code}\n--data-binary\n{\"accountId\":\"A 1\",\"currency\":\"RUB\"}\n"
                    "https://broker.test/rest/x.v1.OperationsService/GetPortfolio\n");
    EXPECT_EQ(argv.find("CANARY"), std::string::npos);
}

TEST(CurlCall, ReadsTheStatusAfterTheLastLineFeed) {
    testing::TempDir dir;
    struct Case {
        std::string_view output;
        int status;
        Result<json> want;
    };
    // The first body has a line feed inside, so cutting at the first one would lose half of it. A
    // bad or empty body with status 200 gives null, not an error. Output without a line feed has
    // no status either, which leaves two spaces before «нет». The last row exits with 7, so its
    // empty output is not read and standard error is quoted.
    for (const auto& c : std::initializer_list<Case>{
             {"{\"x\":\n\"a\\nb\"}\n200", 0, json{{"x", "a\nb"}}},
             {"not json\n200", 0, json(nullptr)},
             {"\n200", 0, json(nullptr)},
             {"{\"message\":\"нет\"}", 0, fail("Т-Инвестиции: M/N:  нет")},
             {"{\"code\":3}\n500", 0, fail("Т-Инвестиции: M/N: 500 нет описания")},
             {"{\"description\":\"d\",\"message\":5}\n500", 0, fail("Т-Инвестиции: M/N: 500 d")},
             {"{\"description\":\"d\",\"message\":\"m\"}\n401", 0,
              fail("Т-Инвестиции: токен не подходит (401: m) — выпустите новый токен «только чтение»")},
             {"<html>\n403", 0,
              fail("Т-Инвестиции: токен не подходит (403: нет описания) — выпустите новый токен «только чтение»")},
             {"", 7, fail("Т-Инвестиции недоступны: curl: stand-in")},
         }) {
        SCOPED_TRACE(c.output);
        Curl curl("token-of-twenty-chars", Endpoint{"http://x", fake_curl(dir.path(), c.output, c.status)});
        EXPECT_EQ(curl.call("M/N", json::object()), c.want);
    }
    Curl missing("token", Endpoint{"http://x", (dir.path() / "no-curl").string()});
    EXPECT_EQ(missing.call("M/N", json::object()),
              fail("Т-Инвестиции: curl не запустился: No such file or directory"));
}

TEST(CurlCall, TalksToAnHttpServerThroughRealCurl) {
    FakeHttp server;
    server.serve(".UsersService/GetAccounts", {200, R"({"accounts": [{"id": "A", "name": "Счёт"}]})"});
    server.serve(".Unauthorized/M", {401, R"({"message": "bad token"})"});
    server.serve(".Forbidden/M", {403, R"({"description": "read only"})"});
    server.serve(".Broken/M", {500, R"({"description": "внутренняя ошибка"})"});
    server.serve(".Html/M", {500, "<html>oops</html>"});
    server.serve(".Garbage/M", {200, "<html>oops</html>"});
    Endpoint endpoint{fmt::format("http://{}{}", server.host(), kPath), "/usr/bin/curl"};
    Curl curl(std::string(kCanary), endpoint);

    auto list = accounts(curl);
    ASSERT_TRUE(list) << list.error();
    ASSERT_EQ(list->size(), 1u);
    EXPECT_EQ(list->at(0).name, "Счёт");
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, std::string(kPath) + ".UsersService/GetAccounts");
    EXPECT_EQ(requests[0].authorization, fmt::format("Bearer {}", kCanary));
    EXPECT_EQ(requests[0].content_type, "application/json");
    EXPECT_EQ(requests[0].body, "{}");

    struct Case {
        std::string_view method;
        Result<json> want;
    };
    // A body that is not JSON is judged by its status: under 500 it yields the fallback text,
    // under 200 it passes as null. 401 and 403 share the text about the token, and that text
    // leaves the method out.
    for (const auto& c : std::initializer_list<Case>{
             {"Unauthorized/M",
              fail("Т-Инвестиции: токен не подходит (401: bad token) — выпустите новый токен «только чтение»")},
             {"Forbidden/M",
              fail("Т-Инвестиции: токен не подходит (403: read only) — выпустите новый токен «только чтение»")},
             {"Broken/M", fail("Т-Инвестиции: Broken/M: 500 внутренняя ошибка")},
             {"Html/M", fail("Т-Инвестиции: Html/M: 500 нет описания")},
             {"Garbage/M", json(nullptr)},
         }) {
        SCOPED_TRACE(c.method);
        auto got = curl.call(c.method, json{{"b", 1}});
        EXPECT_EQ(got, c.want);
        if (!got) {
            EXPECT_EQ(got.error().find("CANARY"), std::string::npos);
        }
    }
    EXPECT_EQ(server.requests().back().body, R"({"b":1})");

    // A closed port: curl itself fails.
    int port = 0;
    {
        // The fake's life ends with this block, so its port is known but no longer listened on
        // when curl connects.
        FakeHttp gone;
        port = std::stoi(gone.host().substr(gone.host().find(':') + 1));
    }
    Curl closed(std::string(kCanary), Endpoint{fmt::format("http://127.0.0.1:{}{}", port, kPath), "/usr/bin/curl"});
    auto refused = closed.call("UsersService/GetAccounts", json::object());
    ASSERT_FALSE(refused);
    // 7 is curl's exit code for a failed connection. Just the start is compared, since the rest of
    // the message is curl's own wording.
    EXPECT_TRUE(refused.error().starts_with("Т-Инвестиции недоступны: curl: (7)")) << refused.error();
    EXPECT_EQ(refused.error().find("CANARY"), std::string::npos);
}

TEST(CurlCall, PagesOperationsOverHttp) {
    FakeHttp server;
    // Doubled braces are fmt's escape for a literal one. An empty cursor makes a last page:
    // hasNext is false, though the reply still carries an empty nextCursor.
    auto page = [](std::string_view id, std::string_view cursor) {
        return FakeHttp::Reply{200, fmt::format(R"({{"items": [{{"id": "{}", "date": "2024-01-01T00:00:00Z"}}],
            "hasNext": {}, "nextCursor": "{}"}})", id, cursor.empty() ? "false" : "true", cursor)};
    };
    server.serve("GetOperationsByCursor", page("1", "c1"));
    server.serve("GetOperationsByCursor", page("2", "c2"));
    server.serve("GetOperationsByCursor", page("3", ""));
    Curl curl("token-of-twenty-chars", Endpoint{fmt::format("http://{}{}", server.host(), kPath), "/usr/bin/curl"});
    // The half second in the end time shows that fractions are sent, as .500, while whole seconds
    // go without any.
    auto got = operations(curl, "A", at("2024-01-01T00:00:00Z"), at("2024-02-01T00:00:00.5Z"));
    ASSERT_TRUE(got) << got.error();
    ASSERT_EQ(got->size(), 3u);
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].body, R"({"accountId":"A","from":"2024-01-01T00:00:00+00:00","limit":1000,)"
                                R"("to":"2024-02-01T00:00:00.500+00:00","withoutTrades":true})");
    EXPECT_EQ(requests[2].body, R"({"accountId":"A","cursor":"c2","from":"2024-01-01T00:00:00+00:00","limit":1000,)"
                                R"("to":"2024-02-01T00:00:00.500+00:00","withoutTrades":true})");
}

json op_page(std::vector<std::string> ids, std::optional<std::string> cursor) {
    json items = json::array();
    for (const auto& id : ids) items.push_back({{"id", id}, {"date", "2024-01-01T00:00:00Z"}});
    json page{{"items", items}};
    // The comma operator keeps both assignments under the one condition, so a page without a
    // cursor has neither field.
    if (cursor) page["hasNext"] = true, page["nextCursor"] = *cursor;
    return page;
}

TEST(ApiOperations, StopsOnARepeatedCursorAndDiscardsEverythingOnAFailedPage) {
    FakeApi repeated;
    // The first "c" is new and gets followed; the second equals the cursor just sent, so paging
    // stops after two calls with both operations kept.
    repeated.answer("OperationsService/GetOperationsByCursor", op_page({"1"}, "c"));
    repeated.answer("OperationsService/GetOperationsByCursor", op_page({"2"}, "c"));
    auto got = operations(repeated, "A", at("2024-01-01T00:00:00Z"), at("2024-01-02T00:00:00Z"));
    ASSERT_TRUE(got);
    EXPECT_EQ(got->size(), 2u);
    EXPECT_EQ(repeated.calls.size(), 2u);

    // Two good pages come before the failure, yet the result is the error alone: no partial list.
    FakeApi failing;
    failing.answer("OperationsService/GetOperationsByCursor", op_page({"1"}, "c1"));
    failing.answer("OperationsService/GetOperationsByCursor", op_page({"2"}, "c2"));
    failing.fail("OperationsService/GetOperationsByCursor", "Т-Инвестиции: сбой");
    EXPECT_EQ(operations(failing, "A", at("2024-01-01T00:00:00Z"), at("2024-01-02T00:00:00Z")),
              fail("Т-Инвестиции: сбой"));

    // The same holds when a page arrives but cannot be read: an operation without a date fails the
    // whole request and is named by its id.
    FakeApi undated;
    undated.answer("OperationsService/GetOperationsByCursor", op_page({"1"}, "c1"));
    undated.answer_json("OperationsService/GetOperationsByCursor", R"({"items": [{"id": "x"}]})");
    EXPECT_EQ(operations(undated, "A", at("2024-01-01T00:00:00Z"), at("2024-01-02T00:00:00Z")),
              fail("операция брокера без даты: x"));
}

TEST(ApiInstrument, AsksBondByOnlyForKindBondAndTakesItsNominalAndMaturity) {
    FakeApi api;
    // The two answers differ in nominal, and the second has no maturity: 500 replaces 1000,
    // 2030-01-01 is cleared, and the name, which the second answer does not touch, stays.
    api.answer_json("InstrumentsService/GetInstrumentBy", R"({"instrument": {"uid": "b", "instrumentType": "bond",
        "nominal": {"units": "1000"}, "maturityDate": "2030-01-01T00:00:00Z", "name": "ОФЗ"}})");
    api.answer_json("InstrumentsService/BondBy", R"({"instrument": {"uid": "b", "nominal": {"units": "500"}}})");
    auto got = instrument(api, "b");
    ASSERT_TRUE(got && *got);
    EXPECT_EQ((*got)->nominal, Decimal(500));
    EXPECT_EQ((*got)->maturity, std::nullopt);
    EXPECT_EQ((*got)->name, "ОФЗ");
    EXPECT_EQ(api.methods(), (std::vector<std::string>{"InstrumentsService/GetInstrumentBy", "InstrumentsService/BondBy"}));
    EXPECT_EQ(api.calls[0].body.dump(), R"({"id":"b","idType":"INSTRUMENT_ID_TYPE_UID"})");
    EXPECT_EQ(api.calls[1].body, api.calls[0].body);

    // No answer is queued for BondBy; with no instrument read from it, the nominal of the first
    // answer stays in place.
    FakeApi no_bond;
    no_bond.answer_json("InstrumentsService/GetInstrumentBy",
                        R"({"instrument": {"uid": "b", "instrumentType": "bond", "nominal": {"units": "1000"}}})");
    auto kept = instrument(no_bond, "b");
    EXPECT_EQ((*kept)->nominal, Decimal(1000));

    // "Bond" with a capital is another kind, so there is no second call.
    FakeApi capital;
    capital.answer_json("InstrumentsService/GetInstrumentBy", R"({"instrument": {"uid": "b", "instrumentType": "Bond"}})");
    EXPECT_TRUE(instrument(capital, "b").value());
    EXPECT_EQ(capital.calls.size(), 1u);

    FakeApi broken;
    broken.answer_json("InstrumentsService/GetInstrumentBy", R"({"instrument": {"uid": "b", "instrumentType": "bond"}})");
    broken.fail("InstrumentsService/BondBy", "Т-Инвестиции недоступны: x");
    EXPECT_EQ(instrument(broken, "b"), fail("Т-Инвестиции недоступны: x"));

    FakeApi none;
    // The result has two layers: the request succeeded, and the optional inside it is empty.
    auto absent = instrument(none, "b");
    ASSERT_TRUE(absent);
    EXPECT_FALSE(*absent);
}

TEST(ApiBond, FetchesFactsCouponsAndBothEventKinds) {
    FakeApi api;
    api.answer_json("InstrumentsService/BondBy", R"({"instrument": {"uid": "b", "couponQuantityPerYear": 2}})");
    api.answer_json("InstrumentsService/GetBondCoupons",
                    R"({"events": [{"couponNumber": 1, "couponDate": "2025-01-01T00:00:00Z"}]})");
    // The two event replies are told apart by their order: maturities are asked for first, then
    // calls, and the merged list keeps that order.
    api.answer_json("InstrumentsService/GetBondEvents",
                    R"({"events": [{"eventType": "EVENT_TYPE_MTY", "eventDate": "2030-01-01T00:00:00Z"}]})");
    api.answer_json("InstrumentsService/GetBondEvents",
                    R"({"events": [{"eventType": "EVENT_TYPE_CALL", "eventDate": "2027-01-01T00:00:00Z"}]})");
    auto got = bond(api, "b");
    ASSERT_TRUE(got && *got);
    const auto& [info, coupons, events] = **got;
    EXPECT_EQ(info.coupons_per_year, 2);
    ASSERT_EQ(coupons.size(), 1u);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, "MTY");
    EXPECT_EQ(events[1].kind, "CALL");
    ASSERT_EQ(api.calls.size(), 4u);
    EXPECT_EQ(api.calls[1].body.dump(),
              R"({"from":"2000-01-01T00:00:00Z","instrumentId":"b","to":"2100-01-01T00:00:00Z"})");
    EXPECT_EQ(api.calls[2].body.dump(),
              R"({"from":"2000-01-01T00:00:00Z","instrumentId":"b","to":"2100-01-01T00:00:00Z","type":"EVENT_TYPE_MTY"})");
    EXPECT_EQ(api.calls[3].body["type"], "EVENT_TYPE_CALL");

    // An instrument without a uid counts as not found, and the coupon and event requests are left
    // out.
    FakeApi unknown;
    unknown.answer_json("InstrumentsService/BondBy", R"({"instrument": {}})");
    auto nothing = bond(unknown, "b");
    ASSERT_TRUE(nothing);
    EXPECT_FALSE(*nothing);
    EXPECT_EQ(unknown.calls.size(), 1u);

    FakeApi broken;
    broken.answer_json("InstrumentsService/BondBy", R"({"instrument": {"uid": "b"}})");
    // The empty object serves the maturities, so the error falls on the later request for calls
    // and still discards the bond.
    broken.answer("InstrumentsService/GetBondEvents", json::object());
    broken.fail("InstrumentsService/GetBondEvents", "Т-Инвестиции: x");
    EXPECT_EQ(bond(broken, "b"), fail("Т-Инвестиции: x"));
}

TEST(ApiCloses, WindowsOf365DaysAndMoscowDays) {
    FakeApi api;
    // 250000000 nano is 0.25, hence 101.25. 21:30Z on 1 January is 00:30 on the 2nd in Moscow,
    // which dates the second close. The other three are skipped: an unreadable time, no time at
    // all, and a close that is not an object with units.
    api.answer_json("MarketDataService/GetCandles", R"({"candles": [
        {"time": "2023-01-01T07:00:00Z", "close": {"units": "101", "nano": 250000000}},
        {"time": "2023-01-01T21:30:00Z", "close": {"units": "102"}},
        {"time": "bad", "close": {"units": "1"}},
        {"close": {"units": "1"}},
        {"time": "2023-01-03T07:00:00Z", "close": "x"}]})");
    // An object where an array is expected counts as no candles, and the closes of the first
    // window stay.
    api.answer_json("MarketDataService/GetCandles", R"({"candles": {}})");
    // The range is 730 days, exactly two full windows: 2024 is a leap year, so its 365th day is 30
    // December.
    auto got = closes(api, "u", ymd(2023, 1, 1), ymd(2024, 12, 30));
    ASSERT_TRUE(got);
    std::vector<Close> want{{ymd(2023, 1, 1), *Decimal::parse("101.25")}, {ymd(2023, 1, 2), Decimal(102)}};
    EXPECT_EQ(*got, want);
    ASSERT_EQ(api.calls.size(), 2u);
    EXPECT_EQ(api.calls[0].body.dump(), R"({"from":"2023-01-01T00:00:00Z","instrumentId":"u",)"
                                        R"("interval":"CANDLE_INTERVAL_DAY","to":"2023-12-31T23:59:59Z"})");
    EXPECT_EQ(api.calls[1].body["from"], "2024-01-01T00:00:00Z");
    EXPECT_EQ(api.calls[1].body["to"], "2024-12-30T23:59:59Z");

    FakeApi empty;
    // A reversed range is empty: no request and no error.
    EXPECT_EQ(closes(empty, "u", ymd(2024, 1, 2), ymd(2024, 1, 1)), std::vector<Close>{});
    EXPECT_TRUE(empty.calls.empty());
}

TEST(ApiPortfolio, SendsTheAccountAndRoubles) {
    FakeApi api;
    // No answer is queued here; the test looks at the body sent and at the currency of the result.
    auto got = portfolio(api, "A");
    ASSERT_TRUE(got);
    EXPECT_EQ(got->currency, "RUB");
    EXPECT_EQ(api.calls.at(0).body.dump(), R"({"accountId":"A","currency":"RUB"})");
}

}  // namespace
}  // namespace vornelok::invest::api
