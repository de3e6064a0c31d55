/*
 * Tests the rates from stored rows to lookups and through whole synchronisations. Statements and
 * positions put into a test database decide which currencies are wanted; sync then runs real curl
 * processes against a local fake server. The tests compare the requests it received, the rows left
 * in the table and the answer. Later tests break one step at a time, such as the code list, a
 * download or a write, to show what survives, and the last one runs synchronisation and imports at
 * once.
 */
#include "core/cbr/rates.hpp"

#include <filesystem>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/store/import.hpp"
#include "core/store/schema.hpp"
#include "core/testing/db.hpp"
#include "core/testing/fake_http.hpp"

namespace vornelok::cbr {
namespace {

using store::sqlite::Connection;
using vornelok::testing::FakeHttp;

Date ymd(int y, unsigned m, unsigned d) { return Date{std::chrono::year(y), std::chrono::month(m), std::chrono::day(d)}; }

// The order is fixed by currency and day, so whole lists can be compared whatever order the rows
// were written in.
constexpr std::string_view kAllRates = R"sql(
    SELECT currency, day, rate FROM cbr_rate ORDER BY currency, day)sql";

class RatesDb : public ::testing::Test {
protected:
    // The statements below are all filed under this account, so it is made before each test.
    void SetUp() override { test_.account("sber/1"); }

    // A statement of a single day: to the synchronisation only its currency and first day matter.
    void statement(const std::string& currency, const std::string& from) {
        test_.statement("sber/1", "1", from, from, std::nullopt, std::nullopt, currency);
    }
    // The day and the value go in as plain text, which lets a test store a row that load must
    // refuse.
    void rate(const std::string& currency, const std::string& day, const std::string& value) {
        test_.rate(currency, day, value);
    }
    // A failed query ends the list early instead of failing the test here; the comparison in the
    // test has to notice the missing rows.
    std::vector<std::string> stored() const {
        std::vector<std::string> rows;
        auto query = db_->prepare(kAllRates);
        while (query && query->step().value_or(false))
            rows.push_back(fmt::format("{} {} {}", query->text(0).value(), query->text(1).value(),
                                       query->text(2).value()));
        return rows;
    }
    std::vector<std::string> targets(const FakeHttp& server) const {
        std::vector<std::string> out;
        for (const auto& request : server.requests()) out.push_back(request.target);
        return out;
    }

    // Declared before db_, which takes its address from it during construction.
    vornelok::testing::TestDb test_;
    const Connection* db_ = &test_.db();
};

TEST_F(RatesDb, LookupTakesTheLastRateOnOrBeforeTheDay) {
    rate("USD", "2024-03-01", "90.10");
    rate("USD", "2024-03-05", "91.2751");
    rate("EUR", "2024-03-04", "98.5");
    auto rates = CbrRates::load(*db_);
    ASSERT_TRUE(rates) << rates.error();
    struct Case {
        std::string_view currency;
        Date day;
        std::optional<std::string_view> rate;
        std::optional<Date> used;
    };
    // The gap from 2 to 4 March takes the rate of the 1st, and a day a year later still takes the
    // last one, as a rate has no greatest age. Days before a currency's first rate have none, even
    // when another currency does. Codes are matched exactly, so "usd" is unknown and "rub" is not
    // taken for the rouble.
    for (const auto& c : std::initializer_list<Case>{
             {"USD", ymd(2024, 3, 1), "90.10", ymd(2024, 3, 1)},
             {"USD", ymd(2024, 3, 2), "90.10", ymd(2024, 3, 1)},
             {"USD", ymd(2024, 3, 3), "90.10", ymd(2024, 3, 1)},
             {"USD", ymd(2024, 3, 4), "90.10", ymd(2024, 3, 1)},
             {"USD", ymd(2024, 3, 5), "91.2751", ymd(2024, 3, 5)},
             {"USD", ymd(2025, 3, 5), "91.2751", ymd(2024, 3, 5)},
             {"USD", ymd(2024, 2, 28), {}, {}},
             {"EUR", ymd(2024, 3, 3), {}, {}},
             {"EUR", ymd(2024, 3, 4), "98.5", ymd(2024, 3, 4)},
             {"GBP", ymd(2024, 3, 4), {}, {}},
             {"usd", ymd(2024, 3, 4), {}, {}},
             {"rub", ymd(2024, 3, 4), {}, {}},
         }) {
        SCOPED_TRACE(fmt::format("{} {}", c.currency, date::ymd(c.day)));
        auto got = rates->on(c.currency, c.day);
        auto dated = rates->dated_on(c.currency, c.day);
        // Both lookups must agree on whether there is a rate before either value is opened.
        ASSERT_EQ(got.has_value(), c.rate.has_value());
        ASSERT_EQ(dated.has_value(), c.rate.has_value());
        if (!c.rate) continue;
        // Compared as text, because a comparison by value would not notice if "90.10" lost its
        // last zero.
        EXPECT_EQ(got->to_string(), *c.rate);
        EXPECT_EQ(dated->rate.to_string(), *c.rate);
        EXPECT_EQ(dated->day, c.used);
    }
    EXPECT_EQ(rates->last_day("USD"), ymd(2024, 3, 5));
    EXPECT_EQ(rates->last_day("GBP"), std::nullopt);
}

TEST(CbrRatesOn, RoubleIsOneWithoutADay) {
    for (auto day : {ymd(1990, 1, 1), ymd(2024, 3, 4)}) {
        // Nothing is loaded, so the answer cannot come from a stored row; that is also why it
        // carries no day.
        CbrRates empty;
        EXPECT_EQ(empty.on("RUB", day), Decimal(1));
        auto dated = empty.dated_on("RUB", day);
        ASSERT_TRUE(dated);
        EXPECT_EQ(dated->rate, Decimal(1));
        EXPECT_EQ(dated->day, std::nullopt);
    }
}

TEST_F(RatesDb, LoadRefusesUnreadableRows) {
    struct Case {
        std::string_view day, rate, error;
    };
    // Each case spoils one field: the first rate has a letter O in place of a zero, and the second
    // day lacks the leading zero of its month. The rate is checked before the day, so the second
    // case needs a good rate to reach the date error.
    for (const auto& c : std::initializer_list<Case>{
             {"2024-03-01", "9O.1", "курс ЦБ USD 2024-03-01: "},
             {"2024-3-01", "90.1", "не дата \"2024-3-01\": "},
         }) {
        SCOPED_TRACE(c.error);
        // Clears the row of the case before, which would otherwise fail the load as well.
        ASSERT_TRUE(db_->run("DELETE FROM cbr_rate"));
        rate("USD", std::string(c.day), std::string(c.rate));
        auto rates = CbrRates::load(*db_);
        ASSERT_FALSE(rates);
        // A search limited to position 0 is a test of the beginning; the rest of the message
        // belongs to the number and date readers.
        EXPECT_EQ(rates.error().rfind(c.error, 0), 0u) << rates.error();
    }
}

TEST(CbrRatesLoad, DatabaseWithoutTheTableGivesNoRates) {
    vornelok::testing::TempDir dir;
    // A new file with no schema. Without the check for the table, load would fail when it prepares
    // its query.
    auto db = Connection::open(dir.path() / "bare.db", store::sqlite::Mode::read_write);
    ASSERT_TRUE(db) << db.error();
    auto rates = CbrRates::load(*db);
    ASSERT_TRUE(rates) << rates.error();
    EXPECT_EQ(rates->last_day("USD"), std::nullopt);
    EXPECT_EQ(rates->on("USD", ymd(2024, 3, 1)), std::nullopt);
}

TEST_F(RatesDb, SyncWithoutForeignStatementsMakesNoRequest) {
    statement("RUB", "2024-03-01");
    FakeHttp server;
    // The curl path does not exist, so even an attempt to download would turn this success into an
    // error.
    auto synced = sync(*db_, ymd(2024, 3, 20), {"http", server.host(), "/nonexistent/curl"});
    ASSERT_TRUE(synced) << synced.error();
    EXPECT_TRUE(synced->empty());
    EXPECT_TRUE(server.requests().empty());
}

// The whole road: list, one window per currency, the stored texts and the changed counts.
TEST_F(RatesDb, SyncDownloadsAndStoresEveryStatementCurrency) {
    // The later statement goes in first, so the window below is right only if the earliest day is
    // chosen and not the first one found.
    statement("USD", "2024-03-04");
    statement("USD", "2024-03-01");
    statement("CNY", "2024-03-04");
    // Older than all the others, to show that a rouble statement neither causes a request nor
    // moves another currency's window.
    statement("RUB", "2023-01-01");
    {
        FakeHttp server;
        server.serve_file("XML_valFull.asp", "cbr/codes.xml");
        // The reply is chosen by a piece of the request address, here the Bank's id of the
        // currency.
        server.serve_file("VAL_NM_RQ=R01235", "cbr/usd.xml");
        server.serve_file("VAL_NM_RQ=R01375", "cbr/cny.xml");
        fetch::Site site{"http", server.host(), "/usr/bin/curl"};

        auto first = sync(*db_, ymd(2024, 3, 9), site);
        ASSERT_TRUE(first) << first.error();
        // The currencies come grouped by code, CNY before USD. All the rows are new, so the counts
        // equal the days received, and the last dollar day is already tomorrow's, 10 March.
        EXPECT_EQ(*first, (std::vector<Synced>{{"CNY", 2, ymd(2024, 3, 6)}, {"USD", 4, ymd(2024, 3, 10)}}));
        // Each window starts 7 days before the currency's first statement: 4 March gives 26
        // February for CNY, and 1 March gives 23 February for USD. The code list is asked for
        // once.
        EXPECT_EQ(targets(server), (std::vector<std::string>{
                                       "/scripts/XML_valFull.asp",
                                       "/scripts/XML_dynamic.asp?date_req1=26/02/2024&date_req2=10/03/2024&VAL_NM_RQ=R01375",
                                       "/scripts/XML_dynamic.asp?date_req1=23/02/2024&date_req2=10/03/2024&VAL_NM_RQ=R01235",
                                   }));
        // The yuan rate of 1 March is older than its first statement of 4 March; the week back
        // brought it in, and a lookup for the 4th needs it.
        EXPECT_EQ(stored(), (std::vector<std::string>{
                                "CNY 2024-03-01 12.6857",
                                "CNY 2024-03-06 12.345",
                                "USD 2024-02-29 90.8302",
                                "USD 2024-03-01 91.3",
                                "USD 2024-03-05 91.2751",
                                "USD 2024-03-10 90.7493",
                            }));

        // Identical answers change nothing; the window now starts a week before the last stored day.
        auto again = sync(*db_, ymd(2024, 3, 20), site);
        ASSERT_TRUE(again) << again.error();
        EXPECT_EQ(*again, (std::vector<Synced>{{"CNY", 0, ymd(2024, 3, 6)}, {"USD", 0, ymd(2024, 3, 10)}}));
        auto requests = targets(server);
        // Each run makes three requests, the code list and two windows, so index 5 is the dollar
        // window of the second run.
        ASSERT_EQ(requests.size(), 6u);
        // The last stored day is now 10 March, and 7 days before it is the 3rd; the statement's
        // own first day no longer counts.
        EXPECT_EQ(requests[5], "/scripts/XML_dynamic.asp?date_req1=03/03/2024&date_req2=21/03/2024&VAL_NM_RQ=R01235");
    }
    // A corrected rate and a new day count one row each; an empty answer keeps the last stored day.
    FakeHttp server;
    server.serve_file("XML_valFull.asp", "cbr/codes.xml");
    server.serve_file("VAL_NM_RQ=R01235", "cbr/usd-corrected.xml");
    // An empty body is taken as a series without days, not as a failure.
    server.serve("VAL_NM_RQ=R01375", {200, ""});
    auto third = sync(*db_, ymd(2024, 3, 20), {"http", server.host(), "/usr/bin/curl"});
    ASSERT_TRUE(third) << third.error();
    // The two dollar changes are a corrected rate and the new 20 March. The yuan answer had no
    // days, so its last day comes from the rates loaded before the downloads.
    EXPECT_EQ(*third, (std::vector<Synced>{{"CNY", 0, ymd(2024, 3, 6)}, {"USD", 2, ymd(2024, 3, 20)}}));
    auto rates = CbrRates::load(*db_);
    ASSERT_TRUE(rates) << rates.error();
    // 12 March has no rate of its own and falls back to the 10th, where 90.7493 was replaced by
    // 90.75.
    EXPECT_EQ(rates->on("USD", ymd(2024, 3, 12))->to_string(), "90.75");
    EXPECT_EQ(rates->on("USD", ymd(2024, 3, 21))->to_string(), "92.5058");
}

TEST_F(RatesDb, SyncAlsoAsksForTheCurrenciesOfBrokerPositions) {
    test_.exec(R"sql(INSERT INTO invest_account (id, name, kind) VALUES ('a', 'Брокер', 'брокерский'))sql");
    // No statement exists in this test, so the dollar can be wanted only because of this position.
    test_.exec(R"sql(INSERT INTO invest_position (account, day, instrument, kind, quantity, currency)
                     VALUES ('a', '2024-03-04', 'fund', 'etf', '1', 'USD'))sql");
    FakeHttp server;
    server.serve_file("XML_valFull.asp", "cbr/codes.xml");
    server.serve_file("VAL_NM_RQ=R01235", "cbr/usd.xml");
    auto synced = sync(*db_, ymd(2024, 3, 9), {"http", server.host(), "/usr/bin/curl"});
    ASSERT_TRUE(synced) << synced.error();
    ASSERT_EQ(synced->size(), 1u);
    EXPECT_EQ(synced->front().currency, "USD");
    // Index 0 is the code list. The position's day, 4 March, less 7 days gives 26 February, as for
    // a statement.
    EXPECT_EQ(targets(server)[1],
              "/scripts/XML_dynamic.asp?date_req1=26/02/2024&date_req2=10/03/2024&VAL_NM_RQ=R01235");
}

// A currency the Bank does not list, or lists under an id unfit for an address, is skipped; the
// currencies after it are still synchronised and the first such error is the answer.
TEST_F(RatesDb, SyncSkipsCurrenciesItCannotAskFor) {
    // Three outcomes in the order they are handled: GBP is not in the list, KZT is there with an
    // unfit id, and USD can be downloaded.
    statement("GBP", "2024-03-01");
    statement("KZT", "2024-03-01");
    statement("USD", "2024-03-01");
    FakeHttp server;
    server.serve_file("XML_valFull.asp", "cbr/codes.xml");
    server.serve_file("VAL_NM_RQ=R01235", "cbr/usd.xml");
    auto synced = sync(*db_, ymd(2024, 3, 9), {"http", server.host(), "/usr/bin/curl"});
    // The answer is an error although the dollar was stored in full, as the next two checks show.
    ASSERT_FALSE(synced);
    EXPECT_EQ(synced.error(), "у ЦБ нет курса GBP");
    // KZT leaves no request behind: its id is refused before an address is made from it.
    EXPECT_EQ(targets(server), (std::vector<std::string>{
                                   "/scripts/XML_valFull.asp",
                                   "/scripts/XML_dynamic.asp?date_req1=23/02/2024&date_req2=10/03/2024&VAL_NM_RQ=R01235",
                               }));
    EXPECT_EQ(stored().size(), 4u);

    // The skipped currency's error also comes first when a later one fails.
    FakeHttp down;
    down.serve_file("XML_valFull.asp", "cbr/codes.xml");
    down.serve("VAL_NM_RQ=R01235", {503, "busy"});
    auto failed = sync(*db_, ymd(2024, 3, 9), {"http", down.host(), "/usr/bin/curl"});
    ASSERT_FALSE(failed);
    // The dollar download stops the run with a 503, but the error already kept for GBP is not
    // replaced.
    EXPECT_EQ(failed.error(), "у ЦБ нет курса GBP");

    // With GBP gone, KZT is the first to fail, so its own error can be seen.
    ASSERT_TRUE(db_->run("DELETE FROM statement WHERE currency = 'GBP'"));
    auto kzt = sync(*db_, ymd(2024, 3, 9), {"http", server.host(), "/usr/bin/curl"});
    ASSERT_FALSE(kzt);
    // curl expands braces in an address into several requests, so an id like this must not reach
    // it.
    EXPECT_EQ(kzt.error(), "курс ЦБ KZT: недопустимый код валюты \"R01335{1,2}\"");
}

// Failures inside one currency stop the synchronisation; what committed before stays.
TEST_F(RatesDb, SyncStopsAtTheFirstFailure) {
    statement("CNY", "2024-03-04");
    statement("USD", "2024-03-01");
    // One way to fail after or before the yuan is stored. The dollar reply comes from usd_file
    // when it is set and from usd_reply otherwise.
    struct Case {
        std::string_view name;
        std::optional<std::string_view> usd_file;
        FakeHttp::Reply usd_reply;
        std::string_view curl;
        // A function, because the messages contain the host, which is known only once the server
        // of that round exists.
        std::function<std::string(const std::string&)> error;
        std::vector<std::string> stored;
    };
    // CNY is handled before USD, so its transaction is already committed when the dollar fails.
    std::vector<std::string> cny_only{"CNY 2024-03-01 12.6857", "CNY 2024-03-06 12.345"};
    // A zero nominal arrives with a good HTTP answer and fails when it is read, while the 503
    // fails in curl. With no curl at all, the code list is the first request to fail, so not even
    // the yuan is stored.
    for (const auto& c : std::initializer_list<Case>{
             {"zero nominal", "cbr/usd-zero-nominal.xml", {}, "/usr/bin/curl",
              [](const std::string&) { return std::string("курс ЦБ: нулевой номинал"); }, cny_only},
             {"http error", {}, {503, "busy"}, "/usr/bin/curl",
              [](const std::string& host) {
                  return host + " недоступен: curl: (22) The requested URL returned error: 503";
              },
              cny_only},
             {"curl missing", {}, {}, "/nonexistent/curl",
              [](const std::string& host) { return host + ": curl не запустился: No such file or directory"; },
              {}},
         }) {
        SCOPED_TRACE(c.name);
        // Removes the yuan rows of the round before, which would hide a round that stored nothing.
        ASSERT_TRUE(db_->run("DELETE FROM cbr_rate"));
        FakeHttp server;
        server.serve_file("XML_valFull.asp", "cbr/codes.xml");
        server.serve_file("VAL_NM_RQ=R01375", "cbr/cny.xml");
        if (c.usd_file) server.serve_file("VAL_NM_RQ=R01235", *c.usd_file);
        else server.serve("VAL_NM_RQ=R01235", c.usd_reply);
        auto synced = sync(*db_, ymd(2024, 3, 9), {"http", server.host(), std::string(c.curl)});
        ASSERT_FALSE(synced);
        EXPECT_EQ(synced.error(), c.error(server.host()));
        EXPECT_EQ(stored(), c.stored);
    }
}

// A database failure rolls back only the currency being written.
TEST_F(RatesDb, DatabaseFailureRollsBackThatCurrency) {
    statement("CNY", "2024-03-04");
    statement("USD", "2024-03-01");
    // 10 March is the last of the four dollar days, so the others are already inserted when the
    // trigger fires. ABORT undoes one statement alone; the earlier dollar rows vanish because
    // their transaction is never committed.
    ASSERT_TRUE(db_->exec(R"sql(
        CREATE TRIGGER refuse_day BEFORE INSERT ON cbr_rate WHEN NEW.day = '2024-03-10'
        BEGIN SELECT RAISE(ABORT, 'диск полон'); END;)sql"));
    FakeHttp server;
    server.serve_file("XML_valFull.asp", "cbr/codes.xml");
    server.serve_file("VAL_NM_RQ=R01375", "cbr/cny.xml");
    server.serve_file("VAL_NM_RQ=R01235", "cbr/usd.xml");
    auto synced = sync(*db_, ymd(2024, 3, 9), {"http", server.host(), "/usr/bin/curl"});
    ASSERT_FALSE(synced);
    EXPECT_EQ(synced.error(), "база: диск полон");
    EXPECT_EQ(stored(), (std::vector<std::string>{"CNY 2024-03-01 12.6857", "CNY 2024-03-06 12.345"}));
}

// The rate thread writes on its own connection while imports write on theirs: neither is
// refused, each waits for the other within the busy timeout.
TEST_F(RatesDb, SyncRunsBesideImports) {
    constexpr int kImporters = 2, kStatements = 8, kSyncs = 3;
    statement("USD", "2024-03-01");
    FakeHttp server;
    server.serve_file("XML_valFull.asp", "cbr/codes.xml");
    server.serve_file("VAL_NM_RQ=R01235", "cbr/usd.xml");
    fetch::Site site{"http", server.host(), "/usr/bin/curl"};
    registry::Registry registry;
    // The number matches the contract of the statements imported below.
    registry.accounts.emplace("40817810000000000001", registry::Account{.bank = "sber",
                                                                        .number = "40817810000000000001",
                                                                        .folder = "sber/karta",
                                                                        .name = "Карта"});

    // One slot for each thread, 0 for the rates and the rest for the importers. No lock is needed:
    // each thread touches just its own slot, the vector never grows, and the slots are read after
    // the joins.
    std::vector<std::string> errors(kImporters + 1);
    std::vector<std::thread> writers;
    writers.emplace_back([&] {
        // Each thread opens its own connection to the same file, so the writers meet at SQLite's
        // file locks and not inside a shared connection.
        auto db = store::schema::connect(test_.file());
        // Stops at the first error, so the slot keeps the one that came first.
        for (int i = 0; db && i < kSyncs && errors[0].empty(); ++i) {
            auto synced = sync(*db, ymd(2024, 3, 9), site);
            if (!synced) errors[0] = synced.error();
        }
        if (!db) errors[0] = db.error();
    });
    for (int t = 1; t <= kImporters; ++t) {
        // The number is captured by value, since the loop changes it while the threads run. The
        // rest is captured by reference and outlives them, as they are joined before the test
        // ends.
        writers.emplace_back([&, t] {
            auto db = store::schema::connect(test_.file());
            for (int i = 0; db && i < kStatements && errors[t].empty(); ++i) {
                statement::Statement s;
                s.bank = "sber";
                s.contract = "40817810000000000001";
                s.currency = "RUB";
                // Each import has a day of its own: the thread sets the year and the step sets the
                // month, so thread 2 at step 7 gets 1 August 2022. More than 12 statements would
                // run past December.
                s.period_from = s.period_to = ymd(2020 + t, static_cast<unsigned>(i + 1), 1);
                s.operations.push_back(statement::Operation::make(s.period_from, *Decimal::parse("-1.00"), "кофе"));
                // The text built from thread and step is also different for each import, so no two
                // of them look alike.
                auto stored = store::import::import_statement(*db, s, registry, fmt::format("sha-{}-{}", t, i), std::nullopt);
                if (!stored) errors[t] = stored.error();
            }
            if (!db) errors[t] = db.error();
        });
    }
    // Must come before the errors are read, and before the threads are destroyed: destroying one
    // that is still joinable ends the program.
    for (auto& writer : writers) writer.join();
    for (const auto& error : errors) EXPECT_EQ(error, "");
    // Three synchronisations of the same file leave the same four dollar days, not twelve rows.
    EXPECT_EQ(stored().size(), 4u);
    auto operations = db_->prepare("SELECT count(*) FROM operation");
    ASSERT_TRUE(operations && operations->step().value_or(false));
    // Two importers with eight statements of one operation make 16. A count that cannot be read
    // becomes -1 and fails the comparison.
    EXPECT_EQ(operations->integer(0).value_or(-1), kImporters * kStatements);
}

}  // namespace
}  // namespace vornelok::cbr
