// The bank window end to end under Xvfb: vornelok-bank-probe against a fake bank on
// https://127.0.0.1 with a certificate made for this run, three runs on one data folder:
//   1. the owner's login (the fake bank's own redirect) is noticed, the bank's unknown account is
//      listed, two planned statements are fetched and imported although the page tries once a
//      second during the fetch to leave for another site, which never gets a request, and the
//      bank's page sees nothing of the application;
//   2. the login survives the restart; closing the window during a fetch ends it;
//   3. a window that is not told to trust the certificate reaches none of the bank's pages.
// The report is outside input here too: every member is read with a check, so a probe that
// died or timed out fails with what it printed rather than with a crash of the test.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/testing/bank_ledger.hpp"
#include "core/sys/process.hpp"

namespace vornelok {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

std::string shell(const std::string& line) {
    auto out = sys::run(sys::Command{"/bin/sh", {"-c", line}});
    EXPECT_TRUE(out) << out.error();
    if (!out) return "";
    EXPECT_EQ(out->exit.code, 0) << out->err;
    return out->out;
}

// The member at `pointer` ("/runs/0/fetch"), or null when the report has none.
Json at(const Json& report, const std::string& pointer) {
    Json::json_pointer path(pointer);
    return report.contains(path) ? report.at(path) : Json();
}

// The states of the run's "bank-state" events in order.
std::vector<std::string> states(const Json& run) {
    std::vector<std::string> found;
    auto events = at(run, "/events");
    for (const auto& event : events) {
        auto state = at(event, "/payload/state");
        EXPECT_EQ(at(event, "/event"), "bank-state") << event.dump();
        found.push_back(state.is_string() ? state.get<std::string>() : state.dump());
    }
    return found;
}

// The log entries of the fake bank (and of the other site) during run `index`.
std::vector<Json> log_of(const Json& seen, int index) {
    std::vector<Json> found;
    auto log = at(seen, "/log");
    for (const auto& entry : log) {
        if (at(entry, "/run") == index) found.push_back(entry);
    }
    return found;
}

// The page's tries to leave that the bank heard of while one of its statement orders waited
// for the answer (the next step of a statement is asked for only after that answer).
int tries_on_pending_orders(const std::vector<Json>& log) {
    bool pending = false;
    int tries = 0;
    for (const auto& entry : log) {
        auto path = at(entry, "/path");
        if (!path.is_string()) continue;
        const auto& text = path.get_ref<const std::string&>();
        if (text.ends_with("/generate-document")) pending = true;
        if (text.ends_with("/get-document-preview-and-name")) pending = false;
        if (text == "/tried" && pending) ++tries;
    }
    return tries;
}

int count(const std::vector<Json>& log, const std::string& pointer, const Json& value) {
    return static_cast<int>(std::ranges::count_if(log, [&](const Json& entry) { return at(entry, pointer) == value; }));
}

TEST(BankWindow, LogsInFetchesKeepsTheCookiesAndStaysOnTheBank) {
    testing::BankLedger ledger;
    ledger.exec("UPDATE account SET archived = 0 WHERE folder = 't-bank/old'");
    testing::TempDir dir;
    auto cert = dir.path() / "cert.pem", key = dir.path() / "key.pem", home = dir.path() / "home";
    fs::create_directories(home);
    shell(fmt::format("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 "
                      "-addext subjectAltName=IP:127.0.0.1 -keyout {} -out {} 2>/dev/null",
                      key.string(), cert.string()));
    auto black = dir.path() / "black.pdf", old = dir.path() / "old.pdf";
    std::ofstream(black, std::ios::binary) << testing::tbank_pdf("12345678", "5012345678", "05.04.2024");
    std::ofstream(old, std::ios::binary) << testing::tbank_pdf("00000044", "5000000044", "05.04.2024");

    auto out = shell(fmt::format(
        "exec env HOME={0} XDG_DATA_HOME={0}/.local/share XDG_CACHE_HOME={0}/.cache "
        "LSAN_OPTIONS=suppressions={1}/tests/lsan-toolkit.supp "
        "UBSAN_OPTIONS=print_stacktrace=1:suppressions={1}/tests/ubsan-toolkit.supp node {1}/tests/data/bank/fake_bank.mjs {2} {3} "
        "{4}/vornelok-bank-probe 2024-04-05 hostile,close,untrusted 5012345678={5} 5000000044={6}",
        home.string(), VORNELOK_SOURCE_DIR, cert.string(), key.string(), std::getenv("VORNELOK_BIN"), black.string(),
        old.string()));
    auto seen = Json::parse(out, nullptr, false);
    ASSERT_TRUE(seen.is_object()) << out;
    ASSERT_EQ(at(seen, "/runs").size(), 3u) << out;
    for (int run = 0; run < 3; ++run) {
        EXPECT_EQ(at(seen, fmt::format("/runs/{}/failed", run)), nullptr) << "probe run " << run << " failed";
        EXPECT_EQ(count(log_of(seen, run), "/away", true), 0) << "a request left for the other site in run " << run;
    }

    // 1. Login, accounts, two statements; the page went nowhere while the fetch ran, and its tries
    //    to leave neither reached the other site nor cut an order of the fetch.
    auto first = at(seen, "/runs/0");
    ASSERT_EQ(at(first, "/ready"), true) << first.dump();
    EXPECT_EQ(at(first, "/open"), Json::parse(R"({"ok": null})"));
    EXPECT_EQ(at(first, "/accounts/ok").dump(),
              R"([{"currency":"RUB","id":"5099999999","kind":"Saving","name":"Накопительный"}])")
        << first.dump();
    auto fetched = at(first, "/fetch/ok");
    ASSERT_EQ(fetched.size(), 2u) << at(first, "/fetch").dump();
    EXPECT_EQ(at(fetched, "/0/file"), "Black · 31.03.2024 — 05.04.2024");
    EXPECT_EQ(at(fetched, "/0/ok"), true) << fetched.dump();
    EXPECT_EQ(at(fetched, "/1/file"), "Старый · 31.03.2024 — 05.04.2024");
    EXPECT_EQ(at(fetched, "/1/ok"), true) << fetched.dump();
    EXPECT_EQ(at(first, "/close"), Json::parse(R"({"ok": null})"));
    EXPECT_EQ(at(first, "/closed"), true);
    EXPECT_EQ(states(first), (std::vector<std::string>{"ready", "closed"})) << at(seen, "/log").dump();
    auto log = log_of(seen, 0);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(at(log.front(), "/path"), "/mybank/") << "the window opens on the bank's start page";
    EXPECT_GE(count(log, "/path", "/tried"), 3) << "the page tried to leave during the fetch";
    EXPECT_GE(tries_on_pending_orders(log), 1) << at(seen, "/log").dump();
    EXPECT_EQ(count(log, "/path", "/login/enter"), 1);
    EXPECT_EQ(count(log, "/account", "5012345678"), 1) << "each statement is ordered once";
    EXPECT_EQ(count(log, "/account", "5000000044"), 1);
    int reports = 0;
    for (const auto& entry : log) {
        auto host = at(entry, "/host");
        if (at(entry, "/away") != true) {
            EXPECT_TRUE(host.is_string() && host.get<std::string>().starts_with("127.0.0.1:")) << entry.dump();
        }
        if (auto page = at(entry, "/seen"); !page.is_null()) {
            ++reports;
            EXPECT_EQ(page.dump(), R"({"bridge":"undefined","event":"undefined","handler":"false"})");
        }
    }
    EXPECT_GE(reports, 1);

    // 2. No second login; the window closed during the fetch ends it.
    auto second = at(seen, "/runs/1");
    ASSERT_EQ(at(second, "/ready"), true) << second.dump();
    EXPECT_EQ(count(log_of(seen, 1), "/path", "/login/enter"), 0) << "the second run found its cookie";
    EXPECT_EQ(at(second, "/during/in_turn"), true) << second.dump();
    auto ended = at(second, "/fetch/ok");
    ASSERT_EQ(ended.size(), 2u) << at(second, "/fetch").dump();
    for (const auto& reply : ended) {
        EXPECT_EQ(at(reply, "/ok"), false) << reply.dump();
        EXPECT_EQ(at(reply, "/message"), "окно банка закрыто") << reply.dump();
    }
    EXPECT_EQ(at(second, "/closed"), true);
    EXPECT_EQ(states(second), (std::vector<std::string>{"ready", "closed"}));

    // 3. An untrusted certificate fails the connection before any page is asked for.
    auto third = log_of(seen, 2);
    EXPECT_EQ(count(third, "/path", "/mybank/"), 0) << at(seen, "/log").dump();
    EXPECT_GE(std::ranges::count_if(third, [](const Json& entry) { return entry.contains("tls"); }), 1)
        << at(seen, "/log").dump();
    EXPECT_NE(at(seen, "/runs/2/ready"), true) << at(seen, "/runs/2").dump();

    auto web = ledger.data() / "web" / "vornelok.t-bank.";
    EXPECT_EQ(fs::status(web).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_TRUE(fs::exists(web / "data" / "cookies.sqlite"));
}

}  // namespace
}  // namespace vornelok
