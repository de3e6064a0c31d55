// The bond detail end to end: `vrk call invest_bond` on a fresh data directory.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/sys/process.hpp"
#include "core/testing/db.hpp"

namespace vornelok {
namespace {

namespace fs = std::filesystem;

class VrkCallInvestBond : public ::testing::Test {
protected:
    void SetUp() override { ::setenv("VORNELOK_DATA", (dir_.path() / "data-dir").c_str(), 1); }

    sys::Output vrk(std::vector<std::string> args) {
        args.insert(args.begin(), {"call", "--today", "2025-03-15"});
        auto out = sys::run(sys::Command{fs::path(std::getenv("VORNELOK_BIN")) / "vrk", args});
        EXPECT_TRUE(out) << out.error();
        return out ? *out : sys::Output{};
    }

    testing::TempDir dir_;
};

TEST_F(VrkCallInvestBond, UnknownBondsAndABadArgument) {
    for (std::string uid : {"nothing", "x' OR 1=1 --"}) {
        auto detail = vrk({"invest_bond", nlohmann::json{{"uid", uid}}.dump()});
        ASSERT_EQ(detail.exit.code, 0) << detail.err;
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
