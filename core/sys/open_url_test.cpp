/*
 * Checks that links holding shell syntax, or nothing at all, reach the command unchanged as one
 * argument; the expected program is the non-Apple one.
 */
#include "core/sys/open_url.hpp"

#include <gtest/gtest.h>

namespace vornelok::sys {
namespace {

TEST(OpenUrl, LinkIsTheOnlyArgumentUntouched) {
    for (std::string_view url : {"https://example.org/a?b=1&c=2", "https://x.org/$(rm -rf ~); echo 'q' \"w\"", ""}) {
        SCOPED_TRACE(url);
        auto command = open_url(url);
        EXPECT_EQ(command.program, "/usr/bin/xdg-open");
        ASSERT_EQ(command.args.size(), 1u);
        EXPECT_EQ(command.args[0], url);
    }
}

}  // namespace
}  // namespace vornelok::sys
