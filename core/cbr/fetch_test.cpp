/*
 * Tests the downloads and the two parsers at three levels. A shell script in place of curl shows
 * the exact arguments and feeds chosen bytes back; the real curl against a local fake server shows
 * how failures are worded; the parsers alone get literal answers and one data file. Error texts
 * are compared because callers receive them as they are, in full where the wording is fixed and by
 * their beginning where the tail comes from another reader.
 */
#include "core/cbr/fetch.hpp"

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <unistd.h>

#include "core/testing/fake_http.hpp"

namespace vornelok::cbr::fetch {
namespace {

namespace fs = std::filesystem;
using vornelok::testing::FakeHttp;

Date ymd(int y, unsigned m, unsigned d) { return Date{std::chrono::year(y), std::chrono::month(m), std::chrono::day(d)}; }

// A file that cannot be opened reads as an empty string, so a missing file shows up as a failed
// comparison in the test that uses it.
std::string read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A stand-in for curl that writes its arguments, one a line, beside itself and answers a fixed body.
class FakeCurl : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id separates test runs going on at the same time, and the counter separates
        // the tests within one run.
        dir_ = fs::temp_directory_path() / fmt::format("vornelok-curl-{}-{}", ::getpid(), counter_++);
        fs::create_directories(dir_);
        // One well-formed item, enough for codes() to succeed. It holds no record, so dynamic()
        // reads the same body as an empty series.
        std::ofstream(dir_ / "body") << "<Item ID=\"R01235\"><ISO_Char_Code>USD</ISO_Char_Code></Item>";
        // The script truncates its argument file on each run, so args() shows the latest call
        // only. The temporary stream closes at the end of the statement, which matters because a
        // script still open for writing may be refused when it is started.
        std::ofstream(dir_ / "curl") << fmt::format(
            "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '{}'\ncat '{}'\n", (dir_ / "args").string(),
            (dir_ / "body").string());
        fs::permissions(dir_ / "curl", fs::perms::owner_all);
        site_ = Site{"https", "cbr.example", (dir_ / "curl").string()};
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::vector<std::string> args() const {
        std::vector<std::string> lines;
        std::istringstream in(read(dir_ / "args"));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    // Static because a new fixture object is made for each test; an ordinary member would start
    // from 0 every time.
    static inline int counter_ = 0;
    fs::path dir_;
    Site site_;
};

// Compares the whole list, so an added, lost or moved option fails the test. The second call
// checks that -A and its value come before the address, and that an address with "&" arrives as
// one argument.
TEST_F(FakeCurl, RunsCurlWithExactlyTheseArguments) {
    auto list = codes(site_);
    ASSERT_TRUE(list) << list.error();
    EXPECT_EQ(args(), (std::vector<std::string>{"-sS", "--fail", "--connect-timeout", "5", "--max-time", "30",
                                                "https://cbr.example/scripts/XML_valFull.asp"}));

    ASSERT_TRUE(get(site_, "https://cbr.example/hd_base/infl/?a=1&b=2", "Mozilla/5.0"));
    EXPECT_EQ(args(), (std::vector<std::string>{"-sS", "--fail", "--connect-timeout", "5", "--max-time", "30", "-A",
                                                "Mozilla/5.0", "https://cbr.example/hd_base/infl/?a=1&b=2"}));
}

TEST_F(FakeCurl, SeriesAddressCarriesWindowAndId) {
    // The day and month differ in both dates, so swapping them would show. The series itself is
    // empty here; only the address matters.
    auto series = dynamic(site_, "R01235", ymd(2024, 3, 5), ymd(2024, 12, 31));
    ASSERT_TRUE(series) << series.error();
    EXPECT_EQ(args().back(),
              "https://cbr.example/scripts/XML_dynamic.asp?date_req1=05/03/2024&date_req2=31/12/2024&VAL_NM_RQ=R01235");
}

// curl reads brackets and braces in an address as patterns: such an id never reaches it.
TEST_F(FakeCurl, IdUnfitForAnAddressIsRefusedBeforeAnyRequest) {
    // The ids fail on a brace, a bracket, a space, an ampersand and on being empty, in that order.
    for (std::string_view id : {"R01335{1,2}", "R01[1-9]", "R0 1", "R01&x=1", ""}) {
        SCOPED_TRACE(id);
        auto series = dynamic(site_, id, ymd(2024, 3, 5), ymd(2024, 3, 6));
        ASSERT_FALSE(series);
        // rfind() with position 0 can only match at the start, so this reads as "begins with".
        EXPECT_EQ(series.error().rfind("курс ЦБ: недопустимый код валюты \"", 0), 0u) << series.error();
        // The script creates this file as soon as it runs, so its absence proves that curl was not
        // started.
        EXPECT_FALSE(fs::exists(dir_ / "args"));
    }
    EXPECT_TRUE(valid_id("R01235"));
    EXPECT_TRUE(valid_id("r01235b"));
}

TEST_F(FakeCurl, InvalidBytesOfTheAnswerAreReplaced) {
    // None of the three bytes forms valid UTF-8 with the one after it, so each turns into its own
    // U+FFFD, while the ASCII tag behind them stays readable.
    std::ofstream(dir_ / "body", std::ios::binary) << "\xcf\xf0\xe8 <Value>1</Value>";
    auto body = get(site_, "https://cbr.example/x");
    ASSERT_TRUE(body) << body.error();
    EXPECT_EQ(*body, "\uFFFD\uFFFD\uFFFD <Value>1</Value>");
}

TEST(Get, FailuresNameTheHost) {
    FakeHttp server;
    server.serve("/broken", {500, "сбой"});
    // Status 200 with a page of another kind: the download succeeds and the failure comes from the
    // empty list in codes().
    server.serve("/scripts/XML_valFull.asp", {200, "<html><body>Сервис временно недоступен</body></html>"});
    // Uses the installed curl, since the expected texts include its own messages. The scheme is
    // http because the fake server speaks no TLS.
    Site site{"http", server.host(), "/usr/bin/curl"};
    Site no_curl{"http", server.host(), "/nonexistent/curl"};
    struct Case {
        std::string_view name;
        Result<std::string> got;
        std::string want;
    };
    // All three downloads run while this list is being built, before the loop and its trace begin.
    for (const auto& c : std::initializer_list<Case>{
             {"curl cannot start", get(no_curl, "http://" + server.host() + "/x"),
              server.host() + ": curl не запустился: No such file or directory"},
             {"http error", get(site, "http://" + server.host() + "/broken"),
              server.host() + " недоступен: curl: (22) The requested URL returned error: 500"},
             {"unknown path", get(site, "http://" + server.host() + "/nothing"),
              server.host() + " недоступен: curl: (22) The requested URL returned error: 404"},
         }) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.got);
        EXPECT_EQ(c.got.error(), c.want);
    }
    auto list = codes(site);
    ASSERT_FALSE(list);
    EXPECT_EQ(list.error(), server.host() + ": справочник валют пуст или в другом формате");
}

TEST(ParseCodes, ReadsItemsWithIdAndUpperCaseCode) {
    auto answer = read(fs::path(VORNELOK_SOURCE_DIR) / "tests/data/cbr/codes.xml");
    // USD stays twice because the parser does not merge equal codes, and the id with braces stays
    // because only dynamic() checks ids. The comparison covers the order too.
    EXPECT_EQ(parse_codes(answer), (std::vector<Code>{
                                       {"AUD", "R01010"},
                                       {"USD", "R01235"},
                                       {"CNY", "R01375"},
                                       {"USD", "R01235A"},
                                       {"KZT", "R01335{1,2}"},
                                   }));
    EXPECT_TRUE(parse_codes("").empty());
    // This <Item> has no attributes, so it does not match the item start with its trailing space.
    EXPECT_TRUE(parse_codes("<Valuta><Item><ISO_Char_Code>USD</ISO_Char_Code></Item></Valuta>").empty());
}

TEST(ParseDynamic, DividesByNominalAndDropsTrailingZeros) {
    struct Case {
        std::string_view answer;
        std::vector<DayRate> want;
    };
    auto rate = [](std::string_view text) { return Decimal::parse(text).value(); };
    // The third case divides 20.0000 by 100 and expects "0.2" with no zeros left. The fourth has 1
    // March before 29 February and expects that order back, since the parser does not sort.
    for (const auto& c : std::initializer_list<Case>{
             {R"(<Record Date="05.03.2024" Id="R01235"><Nominal>1</Nominal><Value>92,5058</Value></Record>)",
              {{ymd(2024, 3, 5), rate("92.5058")}}},
             {R"(<Record Date="06.03.2024"><Nominal>10</Nominal><Value>12,3450</Value></Record>)",
              {{ymd(2024, 3, 6), rate("1.2345")}}},
             {R"(<Record Date="07.03.2024" Id="R01335"><Nominal>100</Nominal><Value>20,0000</Value></Record>)",
              {{ymd(2024, 3, 7), rate("0.2")}}},
             {R"(<Record Date="01.03.2024"><Nominal>1</Nominal><Value>91,0000</Value></Record>)"
              R"(<Record Date="29.02.2024"><Nominal>1</Nominal><Value>90,5</Value></Record>)",
              {{ymd(2024, 3, 1), rate("91")}, {ymd(2024, 2, 29), rate("90.5")}}},
             // A record needs its nominal and value right after its opening tag.
             {"<Record Date=\"05.03.2024\">\n<Nominal>1</Nominal><Value>92,5</Value></Record>", {}},
             {"<ValCurs ID=\"R01235\" name=\"Foreign Currency Market Dynamic\"></ValCurs>", {}},
             {"", {}},
         }) {
        SCOPED_TRACE(c.answer);
        auto got = parse_dynamic(c.answer);
        ASSERT_TRUE(got) << got.error();
        ASSERT_EQ(got->size(), c.want.size());
        for (size_t i = 0; i < c.want.size(); ++i) {
            EXPECT_EQ((*got)[i].day, c.want[i].day);
            // Compared as text, so that a trailing zero left in the rate is seen even if the two
            // numbers count as equal.
            EXPECT_EQ((*got)[i].rate.to_string(), c.want[i].rate.to_string());
        }
    }
}

TEST(ParseDynamic, OneBadRecordFailsTheSeries) {
    struct Case {
        std::string_view answer;
        std::string_view error_start;
    };
    // Each of these records fits the record pattern, so the failure comes from the later checks:
    // 31 February has the form of a date, and "1,2,3" and "," consist of allowed characters but
    // become "1.2.3" and ".". In the fifth case a good record comes first, and its rate is lost
    // with the series. The last value exceeds the upper limit of 10¹⁸ by 0.0001.
    for (const auto& c : std::initializer_list<Case>{
             {R"(<Record Date="31.02.2024"><Nominal>1</Nominal><Value>1,0</Value></Record>)", "курс ЦБ: дата 31.02.2024: "},
             {R"(<Record Date="01.03.2024"><Nominal>1</Nominal><Value>1,2,3</Value></Record>)", "курс ЦБ: значение: "},
             {R"(<Record Date="01.03.2024"><Nominal>1</Nominal><Value>,</Value></Record>)", "курс ЦБ: значение: "},
             {R"(<Record Date="01.03.2024"><Nominal>0</Nominal><Value>1,0</Value></Record>)", "курс ЦБ: нулевой номинал"},
             {R"(<Record Date="01.03.2024"><Nominal>1</Nominal><Value>90,1</Value></Record>)"
              R"(<Record Date="04.03.2024"><Nominal>000</Nominal><Value>90,2</Value></Record>)",
              "курс ЦБ: нулевой номинал"},
             // Stored, a rate of zero would refuse every book read.
             {R"(<Record Date="01.03.2024"><Nominal>1</Nominal><Value>0,0000</Value></Record>)",
              "курс ЦБ 01.03.2024: не число \"0.0000\": курс не больше нуля"},
             {R"(<Record Date="01.03.2024"><Nominal>1</Nominal><Value>1000000000000000000,0001</Value></Record>)",
              "курс ЦБ 01.03.2024: не число \"1000000000000000000.0001\": число слишком велико"},
         }) {
        SCOPED_TRACE(c.answer);
        auto got = parse_dynamic(c.answer);
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error().rfind(c.error_start, 0), 0u) << got.error();
    }
}

// An empty series is no error, but a page that says something and holds no record is reported.
TEST(Dynamic, NonEmptyAnswerWithoutRecordsIsReportedOnStandardError) {
    FakeHttp server;
    server.serve("VAL_NM_RQ=R01235", {200, "<html>Технические работы</html>"});
    // Only white space, which counts as empty after trimming, so nothing is reported.
    server.serve("VAL_NM_RQ=R01239", {200, "  \n"});
    Site site{"http", server.host(), "/usr/bin/curl"};
    struct Case {
        std::string_view id;
        std::string want_err;
    };
    for (const auto& c : std::initializer_list<Case>{
             {"R01235", fmt::format("курс ЦБ: в ответе {} для R01235 нет ни одной записи курса\n", server.host())},
             {"R01239", ""},
         }) {
        SCOPED_TRACE(c.id);
        ::testing::internal::CaptureStderr();
        auto series = dynamic(site, c.id, ymd(2024, 3, 1), ymd(2024, 3, 2));
        // Ends the capture before the first assertion, because a failing ASSERT leaves the test at
        // once and would leave standard error captured.
        std::string err = ::testing::internal::GetCapturedStderr();
        ASSERT_TRUE(series) << series.error();
        EXPECT_TRUE(series->empty());
        EXPECT_EQ(err, c.want_err);
    }
}

}  // namespace
}  // namespace vornelok::cbr::fetch
