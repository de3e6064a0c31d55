// The investment replies end to end: `vrk call invest` and `vrk call invest_bond` on a fresh data
// directory with the keychain program pointed at a fake.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/sys/process.hpp"
#include "core/testing/child_leaks.hpp"
#include "core/testing/db.hpp"
#include "core/testing/fake_secret_tool.hpp"

namespace vornelok {
namespace {

namespace fs = std::filesystem;

// Each test gets its own temporary directory and its own fake keychain program, and talks to the
// real binary only through vrk(), which runs it as a child process. The tests then read the exit
// code, standard output and standard error of that process.
class VrkCallInvestView : public ::testing::Test {
protected:
    // The variable is set in the test process and inherited by the child. Nothing here creates
    // data-dir, so the first call starts without it.
    void SetUp() override { ::setenv("VORNELOK_DATA", (dir_.path() / "data-dir").c_str(), 1); }

    sys::Output vrk(std::vector<std::string> args) {
        // The fixed options go before the caller's arguments, so {"invest"} runs as `call --today
        // 2025-03-15 --keychain <path> invest`. The pinned date is what makes the month checks
        // repeatable.
        args.insert(args.begin(), {"call", "--today", "2025-03-15", "--keychain", tool_.program().path});
        auto out = sys::run(sys::Command{fs::path(std::getenv("VORNELOK_BIN")) / "vrk", args});
        EXPECT_TRUE(out) << out.error();
        return out ? *out : sys::Output{};
    }

    testing::TempDir dir_;
    testing::FakeSecretTool tool_;
};

TEST_F(VrkCallInvestView, FreshDataWithAndWithoutAToken) {
    testing::ChildLeakChecks leaks;  // this scenario's calls end with a leak scan
    auto none = vrk({"invest"});
    ASSERT_EQ(none.exit.code, 0) << none.err;
    auto j = nlohmann::ordered_json::parse(none.out);
    EXPECT_EQ(j["connected"], false);
    EXPECT_EQ(j["accounts"], nlohmann::ordered_json::array());
    EXPECT_EQ(j["as_of"], nullptr);
    EXPECT_EQ(j["positions"], nlohmann::ordered_json::array());
    EXPECT_EQ(j["analytics"]["summary"], nullptr);
    EXPECT_EQ(j["analytics"]["hold"], nullptr);
    // The size is asserted before the first element is read. The list starts at the month of
    // --today, hence 2025-03 at index 0.
    ASSERT_EQ(j["analytics"]["months"].size(), 24u);
    EXPECT_EQ(j["analytics"]["months"][0]["month"], "2025-03");
    EXPECT_EQ(j["history"], nlohmann::ordered_json::array());

    tool_.store("t.CANARY_ef0123456789xyz");
    auto with = vrk({"invest"});
    ASSERT_EQ(with.exit.code, 0) << with.err;
    auto k = nlohmann::ordered_json::parse(with.out);
    EXPECT_EQ(k["connected"], true);
    // Storing a token may change the connected flag and nothing else, so the flag is put back and
    // the two whole replies are compared.
    k["connected"] = false;
    EXPECT_EQ(k, j);
    // The raw text is searched, so the token would be found in any field or message.
    EXPECT_EQ(with.out.find("CANARY"), std::string::npos);
}

TEST_F(VrkCallInvestView, KeychainFailureAndBondArguments) {
    // Creating this file makes the fake program fail; the temporary stream closes at the end of
    // the statement, before the call starts.
    std::ofstream(tool_.dir() / "broken");
    auto broken = vrk({"invest"});
    EXPECT_EQ(broken.exit.code, 1);
    EXPECT_TRUE(broken.err.starts_with("Связка ключей: ")) << broken.err;

    // An unknown uid is no error: both values give the same empty detail. The second holds a quote
    // and SQL text, which must be treated as a plain value.
    for (std::string uid : {"nothing", "x' OR 1=1 --"}) {
        auto detail = vrk({"invest_bond", nlohmann::json{{"uid", uid}}.dump()});
        ASSERT_EQ(detail.exit.code, 0) << detail.err;
        // Compared as raw text, so key order and the final newline count too.
        EXPECT_EQ(detail.out,
                  R"({"sector":"","nominal":null,"coupons_per_year":0,"subordinated":false,"qualified":false,)"
                  R"("flows":[],"trades":[],"coupons_received":"0.00","path":[],"hold":null,"value_clean":null,)"
                  R"("cost_clean":null})"
                  "\n");
    }
    auto number = vrk({"invest_bond", R"({"uid":5})"});
    EXPECT_EQ(number.exit.code, 1);
    EXPECT_EQ(number.err, "invalid args `uid` for command `invest_bond`: invalid type: integer, expected a string\n");
}

}  // namespace
}  // namespace vornelok
