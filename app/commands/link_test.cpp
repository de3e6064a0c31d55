#include "app/commands/link.hpp"

#include <vector>

#include <gtest/gtest.h>

namespace vornelok::commands::link {
namespace {

struct FakeOpener {
    Result<sys::Exit> exit;
    std::vector<sys::Command> started = {};
};

sys::Exit exited(int code) {
    sys::Exit exit;
    exit.code = code;
    return exit;
}

state::Options opening_with(FakeOpener& opener) {
    state::Options options;
    options.run = [&opener](const sys::Command& command) {
        opener.started.push_back(command);
        return opener.exit;
    };
    return options;
}

TEST(OpenLink, OpensTheFixedAddressOfItsKey) {
    FakeOpener opener{exited(0)};
    state::AppState state(opening_with(opener));
    ASSERT_TRUE(open_link(state, "tinvest_tokens"));
    ASSERT_EQ(opener.started.size(), 1u);
    EXPECT_EQ(opener.started[0].args, std::vector<std::string>{"https://www.tbank.ru/invest/settings/api/"});
}

TEST(OpenLink, FailuresNameTheCause) {
    struct Case {
        std::string_view key;
        Result<sys::Exit> exit;
        std::string_view want;
        std::size_t started;
    };
    for (const auto& c : std::initializer_list<Case>{
             {"TINVEST_TOKENS", exited(0), "неизвестная ссылка: TINVEST_TOKENS", 0},
             {"https://example.com", exited(0), "неизвестная ссылка: https://example.com", 0},
             {"tinvest_tokens", fail("No such file or directory"), "браузер не открылся: No such file or directory", 1},
             {"tinvest_tokens", exited(3),
              "браузер не открылся: https://www.tbank.ru/invest/settings/api/", 1},
         }) {
        SCOPED_TRACE(c.want);
        FakeOpener opener{c.exit};
        state::AppState state(opening_with(opener));
        EXPECT_EQ(open_link(state, c.key), Status(fail(std::string(c.want))));
        EXPECT_EQ(opener.started.size(), c.started);
    }
}

}  // namespace
}  // namespace vornelok::commands::link
