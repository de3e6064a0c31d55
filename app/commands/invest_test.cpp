#include "app/commands/invest.hpp"

#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

#include "app/commands/dispatch.hpp"
#include "app/testing/book_cache.hpp"
#include "core/testing/db.hpp"
#include "core/testing/fake_http.hpp"
#include "core/testing/fake_secret_tool.hpp"

namespace vornelok::commands::invest {
namespace {

class InvestCommands : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("VORNELOK_DATA", dir_.path().c_str(), 1);
        auto prepared = state::prepare();
        ASSERT_TRUE(prepared) << prepared.error();
    }

    state::Options options() {
        state::Options options;
        options.keychain = tool_.program();
        options.broker = {fmt::format("http://{}/rest/x.v1", server_.host()), "/usr/bin/curl"};
        return options;
    }

    testing::TempDir dir_;
    testing::FakeSecretTool tool_;
    testing::FakeHttp server_;
};

TEST_F(InvestCommands, WithoutATokenNoDatabaseIsOpened) {
    // A data directory that is a plain file: any database access would fail with its own text.
    auto file = dir_.path() / "not-a-folder";
    std::ofstream(file) << "x";
    ::setenv("VORNELOK_DATA", file.c_str(), 1);
    state::AppState state(options());
    EXPECT_EQ(dispatch::call(state, "invest_sync", "{}"), Result<std::string>(fail("токена нет — подключите Т-Инвестиции")));
    tool_.break_it();
    EXPECT_EQ(invest_sync(state), fail("Связка ключей: secret-tool: Cannot autolaunch D-Bus"));
    EXPECT_TRUE(server_.requests().empty());
}

TEST_F(InvestCommands, TokenIsStoredTrimmedAndRemovedTwice) {
    state::AppState state(options());
    EXPECT_EQ(dispatch::call(state, "invest_token", R"({"token": "short"})"),
              Result<std::string>(fail("это не похоже на токен T-Invest: нужен токен из настроек Т-Инвестиций")));
    EXPECT_FALSE(tool_.has_item());
    EXPECT_EQ(dispatch::call(state, "invest_token", R"({"token": " t.Ab_cd-ef0123456789xyz\n"})"), "null");
    EXPECT_EQ(tool_.item(), "t.Ab_cd-ef0123456789xyz");
    EXPECT_EQ(dispatch::call(state, "invest_token", R"({"token": null})"), "null");
    EXPECT_FALSE(tool_.has_item());
    EXPECT_EQ(dispatch::call(state, "invest_token", "{}"), "null");
}

// A synchronisation that reached the database may have changed it before it failed.
TEST_F(InvestCommands, AFailedSynchronisationStillEmptiesTheCache) {
    tool_.store("t.Ab_cd-ef0123456789xyz");
    server_.serve(".UsersService/GetAccounts", {500, R"({"description": "сбой"})"});
    state::AppState state(options());
    EXPECT_EQ(testing::cached_ops(state), 0u);
    testing::write_one_operation();
    EXPECT_EQ(invest_sync(state), fail("Т-Инвестиции: UsersService/GetAccounts: 500 сбой"));
    EXPECT_EQ(testing::cached_ops(state), 1u);
    auto requests = server_.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].authorization, "Bearer t.Ab_cd-ef0123456789xyz");
}

}  // namespace
}  // namespace vornelok::commands::invest
