/*
 * Checks the macro table from page text to stored rows and back. The parser is run on literal
 * markup, and sync sends real curl processes to a local fake server and writes to a test database.
 * The readers are then tried both on what sync stored and on rows inserted by hand, because sync
 * would never let an unreadable or out-of-range figure through. The last test uses a database that
 * has no table at all.
 */
#include "core/cbr/macros.hpp"

#include <filesystem>

#include <gtest/gtest.h>

#include "core/testing/fake_http.hpp"
#include "core/testing/db.hpp"

namespace vornelok::cbr::macros {
namespace {

using store::sqlite::Connection;
using vornelok::testing::FakeHttp;

Date ymd(int y, unsigned m, unsigned d) { return Date{std::chrono::year(y), std::chrono::month(m), std::chrono::day(d)}; }
Decimal dec(std::string_view text) { return Decimal::parse(text).value(); }

// Months are "YYYY-MM" text, so sorting them as text is also sorting them by time.
constexpr std::string_view kAllMonths = R"sql(
    SELECT month, key_rate, inflation FROM cbr_macro ORDER BY month)sql";

// A plain insert passes by the checks in parse, which lets a test store figures that sync would
// have skipped.
constexpr std::string_view kAddMonth = R"sql(
    INSERT INTO cbr_macro(month, key_rate, inflation) VALUES (?, ?, ?))sql";

class MacrosDb : public ::testing::Test {
protected:
    // Gives the rows as text, so a comparison also sees trailing zeros. A failed prepare or step
    // ends the loop just as the last row does.
    std::vector<std::string> stored() const {
        std::vector<std::string> rows;
        auto query = db_->prepare(kAllMonths);
        while (query && query->step().value_or(false))
            rows.push_back(fmt::format("{} {} {}", query->text(0).value(), query->text(1).value(),
                                       query->text(2).value()));
        return rows;
    }
    // A failed assertion here leaves only this helper; the calling test records the failure and
    // runs on.
    void month(std::string_view month, std::string_view key_rate, std::string_view inflation) {
        auto added = db_->run(kAddMonth, month, key_rate, inflation);
        ASSERT_TRUE(added) << added.error();
    }

    // Must stay above db_, which is initialised from it: members are built in the order they are
    // declared.
    vornelok::testing::TestDb test_;
    const Connection* db_ = &test_.db();
};

TEST(MacrosParse, ReadsMonthRowsAndSkipsBadOnes) {
    struct Case {
        std::string_view page;
        std::vector<Month> want;
    };
    // Rows are lost in two ways. A dash for a rate, a bare minus, an upper-case tag or a one-digit
    // month never match the pattern. "1,2,3" matches but turns into "1.2.3", which is no number,
    // and 21,005, -100,00 and 10000,01 read well but lie outside the domains. The limits
    // themselves, 0 and -99,99, are kept, and cells after the fourth are ignored.
    for (const auto& c : std::initializer_list<Case>{
             {"<tr><td>03.2025</td><td>21,00</td><td>10,34</td></tr>", {{"2025-03", dec("21.00"), dec("10.34")}}},
             {"<tr>\n  <td>11.2024</td>\n  <td>21</td>\n  <td>-0,5</td><td>4,00</td></tr>",
              {{"2024-11", dec("21"), dec("-0.5")}}},
             {"<tr><td>01.2025</td><td>—</td><td>9,92</td></tr>", {}},
             {"<tr><td>12.2024</td><td>1,2,3</td><td>9,52</td></tr>", {}},
             {"<tr><td>12.2024</td><td>21,00</td><td>-</td></tr>", {}},
             // Figures the Bank never publishes are skipped like those that do not read.
             {"<tr><td>12.2024</td><td>21,005</td><td>9,52</td></tr>", {}},
             {"<tr><td>12.2024</td><td>21,00</td><td>-100,00</td></tr>", {}},
             {"<tr><td>12.2024</td><td>10000,01</td><td>9,52</td></tr>", {}},
             {"<tr><td>12.2024</td><td>0</td><td>-99,99</td></tr>", {{"2024-12", dec("0"), dec("-99.99")}}},
             {"<TR><td>12.2024</td><td>21,00</td><td>9,52</td></tr>", {}},
             {"<tr><td>2.2024</td><td>21,00</td><td>9,52</td></tr>", {}},
             {"", {}},
         }) {
        SCOPED_TRACE(c.page);
        EXPECT_EQ(parse(c.page), c.want);
    }
}

TEST_F(MacrosDb, SyncAsksTheWindowAndStoresEachMonth) {
    FakeHttp server;
    server.serve_file("/hd_base/infl/", "cbr/key-rate.html");
    // Only the year of this date moves the start of the window: 2026 - 2 gives 01.12.2024, while
    // the end is the date itself, day first.
    auto read = sync(*db_, ymd(2026, 1, 5), {"http", server.host(), "/usr/bin/curl"});
    ASSERT_TRUE(read) << read.error();
    // Counts table rows, not months: the page has February 2025 twice, so four rows leave three
    // stored months.
    EXPECT_EQ(*read, 4u);
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target,
              "/hd_base/infl/?UniDbQuery.Posted=True&UniDbQuery.From=01.12.2024&UniDbQuery.To=05.01.2026");
    EXPECT_EQ(requests[0].user_agent, "Mozilla/5.0");
    // The later row of a month wins.
    EXPECT_EQ(stored(), (std::vector<std::string>{
                            "2024-11 21.00 -0.5",
                            "2025-02 16.00 10.07",
                            "2025-03 21.00 10.34",
                        }));

    // The newest month is chosen by its text and not by the order of writing: February 2025 was
    // written last, yet March is answered.
    auto latest_month = latest(*db_);
    ASSERT_TRUE(latest_month) << latest_month.error();
    EXPECT_EQ(*latest_month, (Month{"2025-03", dec("21.00"), dec("10.34")}));
    auto rates = key_rates(*db_);
    ASSERT_TRUE(rates) << rates.error();
    // Decimals compare by value, so the stored "21.00" equals 21 here, though stored() above tells
    // the two apart.
    EXPECT_EQ(*rates, (std::map<std::string, Decimal>{
                          {"2024-11", dec("21")}, {"2025-02", dec("16")}, {"2025-03", dec("21")}}));
}

TEST_F(MacrosDb, SyncFailuresNameTheHostAndWriteNothing) {
    FakeHttp server;
    server.serve("/hd_base/infl/", {502, "bad gateway"});
    struct Case {
        std::string curl;
        std::string want;
    };
    // In the first case curl runs and reports the HTTP status; in the second it cannot even be
    // started. Both end sync at the download, before anything is parsed or written.
    for (const auto& c : std::initializer_list<Case>{
             {"/usr/bin/curl", server.host() + " недоступен: curl: (22) The requested URL returned error: 502"},
             {"/nonexistent/curl", server.host() + ": curl не запустился: No such file or directory"},
         }) {
        SCOPED_TRACE(c.curl);
        auto read = sync(*db_, ymd(2026, 3, 15), {"http", server.host(), c.curl});
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error(), c.want);
        EXPECT_TRUE(stored().empty());
    }
    // A page that downloads well but holds no matching row is a success with zero months, not an
    // error.
    FakeHttp empty;
    empty.serve("/hd_base/infl/", {200, "<html>нет данных</html>"});
    auto none = sync(*db_, ymd(2026, 3, 15), {"http", empty.host(), "/usr/bin/curl"});
    ASSERT_TRUE(none) << none.error();
    EXPECT_EQ(*none, 0u);
    EXPECT_EQ(empty.requests().at(0).target,
              "/hd_base/infl/?UniDbQuery.Posted=True&UniDbQuery.From=01.12.2024&UniDbQuery.To=15.03.2026");
}

// Each month is committed by itself: a failure keeps the months written before it.
TEST_F(MacrosDb, DatabaseFailureKeepsTheMonthsBefore) {
    // ABORT undoes just the statement that fired the trigger, so rows written by earlier
    // statements are not touched by it.
    ASSERT_TRUE(db_->exec(R"sql(
        CREATE TRIGGER refuse_month BEFORE INSERT ON cbr_macro WHEN NEW.month = '2024-11'
        BEGIN SELECT RAISE(ABORT, 'диск полон'); END;)sql"));
    FakeHttp server;
    server.serve_file("/hd_base/infl/", "cbr/key-rate.html");
    auto read = sync(*db_, ymd(2026, 1, 5), {"http", server.host(), "/usr/bin/curl"});
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), "база: диск полон");
    // February keeps the figures of its first row, 21.00 and 10.06: its second row comes after the
    // refused November one and is never reached.
    EXPECT_EQ(stored(), (std::vector<std::string>{"2025-02 21.00 10.06", "2025-03 21.00 10.34"}));
}

TEST_F(MacrosDb, ReadersSkipWhatDoesNotRead) {
    month("2025-01", "21.00", "9.92");
    month("2025-02", "н/д", "10.06");
    auto latest_month = latest(*db_);
    ASSERT_TRUE(latest_month) << latest_month.error();
    // Only the newest row is looked at. February does not read, so the answer is absent, with no
    // step back to the readable January.
    EXPECT_EQ(*latest_month, std::nullopt);
    auto rates = key_rates(*db_);
    ASSERT_TRUE(rates) << rates.error();
    EXPECT_EQ(*rates, (std::map<std::string, Decimal>{{"2025-01", dec("21.00")}}));

    // A readable newer month brings the answer back, even though the February row is still there.
    month("2025-03", "21", "-0.5");
    EXPECT_EQ(latest(*db_).value(), (Month{"2025-03", dec("21"), dec("-0.5")}));
}

// A stored figure the Bank never publishes is refused where it is read, naming the month.
TEST_F(MacrosDb, ReadersRefuseFiguresOutsideWhatTheBankPublishes) {
    month("2025-01", "-21.00", "9.92");
    // One refused rate fails the whole map, unlike an unreadable one, which costs just its own
    // month.
    EXPECT_EQ(key_rates(*db_), fail("ключевая ставка \"2025-01\": не число \"-21.00\": ставка меньше нуля"));
    EXPECT_EQ(latest(*db_), fail("ключевая ставка \"2025-01\": не число \"-21.00\": ставка меньше нуля"));
    // The key rate is checked first and passes here, so the error is about inflation: -100 is
    // below the lowest accepted -99.99.
    month("2025-02", "21", "-100");
    EXPECT_EQ(latest(*db_), fail("инфляция \"2025-02\": не число \"-100\": инфляция не больше −100 %"));
    // 21.005 is a readable number, so it is refused for its third decimal place and not treated as
    // absent.
    month("2025-03", "21.005", "1");
    EXPECT_EQ(latest(*db_), fail("ключевая ставка \"2025-03\": не число \"21.005\": больше 2 знаков после точки"));
}

TEST(MacrosReaders, DatabaseWithoutTheTableAnswersNothing) {
    vornelok::testing::TempDir dir;
    // Opened without creating any schema. Preparing a query on a missing table is an error in
    // SQLite, so both readers must look for the table first to answer empty.
    auto db = Connection::open(dir.path() / "bare.db", store::sqlite::Mode::read_write);
    ASSERT_TRUE(db) << db.error();
    auto latest_month = latest(*db);
    ASSERT_TRUE(latest_month) << latest_month.error();
    EXPECT_EQ(*latest_month, std::nullopt);
    auto rates = key_rates(*db);
    ASSERT_TRUE(rates) << rates.error();
    EXPECT_TRUE(rates->empty());
}

}  // namespace
}  // namespace vornelok::cbr::macros
