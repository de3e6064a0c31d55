// The bank window's state as its address shows it, and the watcher's rules of reporting.
#include "app/bank/session.hpp"

#include <gtest/gtest.h>

#include "app/bank/address.hpp"
#include "app/testing/bank_window.hpp"

namespace vornelok::bank::session {
namespace {

// The scripts stay empty because nothing here evaluates one; the host and the path decide the
// state.
const Bank kBank{.id = "t-bank", .title = "Т-Банк", .url = "https://bank.test/mybank/", .host = "bank.test", .path = "/mybank",
                 .statement_script = "", .accounts_script = "", .store = "vornelok.t-bank."};

TEST(BankAddress, ReadsSchemeHostAndPath) {
    struct Case {
        std::string_view text, scheme, host, path;
    };
    // The scheme is folded to lower case. User, port, query, fragment and the brackets of an IPv6
    // host are dropped. A slash within the query does not start the path, an @ after the first
    // slash belongs to the path, and a missing path stays empty instead of becoming a slash.
    for (auto [text, scheme, host, path] : std::initializer_list<Case>{
             {"https://bank.test/mybank/", "https", "bank.test", "/mybank/"},
             {"HTTPS://bank.test:8443/mybank?x=/y#z", "https", "bank.test", "/mybank"},
             {"https://user:pw@bank.test/a@b", "https", "bank.test", "/a@b"},
             {"https://[::1]:443/mybank", "https", "::1", "/mybank"},
             {"https://bank.test", "https", "bank.test", ""},
             {"https://bank.test?q", "https", "bank.test", ""},
         }) {
        SCOPED_TRACE(text);
        auto got = parse_address(text);
        ASSERT_TRUE(got) << got.error();
        EXPECT_EQ(got->scheme, scheme);
        EXPECT_EQ(got->host, host);
        EXPECT_EQ(got->path, path);
    }
    // In turn: no authority after the colon, no scheme, an empty host, an empty scheme, and a
    // scheme that starts with a digit.
    for (std::string_view bad : {"about:blank", "bank.test/mybank", "https:///mybank", "://x", "1x://bank.test/"}) {
        EXPECT_FALSE(parse_address(bad)) << bad;
    }
}

TEST(BankSession, ReadyOnlyOnTheBanksHttpsPagesUnderItsPath) {
    struct Case {
        std::optional<std::string_view> address;
        State want;
    };
    // Whatever is not clearly the bank's page counts as a login, the unreadable address included.
    // The host is compared with its case, so Bank.test does not match.
    for (auto [address, want] : std::initializer_list<Case>{
             {"https://bank.test/mybank/", State::ready},
             {"https://bank.test/mybank", State::ready},
             {"https://bank.test/mybankrupt", State::ready},  // a plain text prefix, as the bank's pages need
             {"https://bank.test/auth/login", State::login},
             {"http://bank.test/mybank/", State::login},
             {"https://evil.test/mybank/", State::login},
             {"https://Bank.test/mybank/", State::login},
             {"about:blank", State::login},
             {std::nullopt, State::login},
         }) {
        SCOPED_TRACE(address.value_or("(unreadable)"));
        Result<std::string> read = address ? Result<std::string>(std::string(*address)) : fail("нет адреса");
        EXPECT_EQ(classify(read, kBank), want);
    }
    testing::FakeWindows windows;
    EXPECT_EQ(state(windows, kBank), State::closed);
    // The fake window opens on the bank's start page, whose address already lies under the bank's
    // path.
    ASSERT_TRUE(windows.open(kBank));
    EXPECT_EQ(state(windows, kBank), State::ready);
    EXPECT_EQ(changed(kBank, State::ready).dump(), R"({"id":"t-bank","state":"ready"})");
}

TEST(BankSession, TheWatcherReportsReadyAfterThreeReadingsAndLoginAtOnce) {
    using enum State;
    struct Case {
        std::vector<State> readings;
        std::vector<std::optional<State>> reports;
    };
    // The watcher starts out as if a login had been reported, so a first login is silent. In the
    // third case the third ready is reported and the fourth is not, the first login is reported
    // and the second is not, and the last ready only begins a new count. Closed is reported
    // whatever came before.
    for (const auto& c : std::initializer_list<Case>{
             {{ready, ready, login, ready, ready, ready},
              {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, ready}},
             {{login, login}, {std::nullopt, std::nullopt}},
             {{ready, ready, ready, ready, login, login, ready}, {std::nullopt, std::nullopt, ready, std::nullopt, login, std::nullopt, std::nullopt}},
             {{login, closed}, {std::nullopt, closed}},
             {{ready, ready, ready, closed}, {std::nullopt, std::nullopt, ready, closed}},
         }) {
        // A new watcher for each case, since its count and last report carry over between
        // readings.
        Watcher watcher;
        std::vector<std::optional<State>> reports;
        for (State reading : c.readings) reports.push_back(watcher.read(reading));
        EXPECT_EQ(reports, c.reports);
    }
}

}  // namespace
}  // namespace vornelok::bank::session
