/*
 * Runs the token calls against a fake secret-tool whose stored item, recorded arguments and
 * breakage the tests control. The first test settles which texts get as far as the tool, the
 * second follows one item from absent through stored and replaced to removed, and the third covers
 * blank items and the exact error texts. A fake is handed over through its program value, which
 * each call takes as its last argument.
 */
#include "core/invest/token.hpp"

#include <filesystem>

#include <gtest/gtest.h>

#include "core/testing/fake_secret_tool.hpp"
#include "core/text.hpp"

namespace vornelok::invest::token {
namespace {

using testing::FakeSecretTool;

// The value of a call that must succeed.
template <class T>
T ok(Result<T> r) {
    // The message is built only when the expectation fails, so error() is not asked of a result
    // that holds a value.
    EXPECT_TRUE(r) << r.error();
    // EXPECT_TRUE lets the test go on, so a failed result still has to yield something: an empty
    // T.
    return r ? std::move(*r) : T{};
}

// Long enough and of the right characters to pass the form check, with a word in it that can be
// searched for in the recorded arguments.
constexpr std::string_view kCanary = "CANARY_token-0123456789.abc";

TEST(TokenSet, ChecksTheFormBeforeRunningTheKeychain) {
    struct Case {
        std::string_view text;
        bool accepted;
    };
    // The first two rows stand on either side of the bound, 19 and 20 characters. The rows with
    // "/", "=", "+", an inner space or a Cyrillic letter are long enough, so only the character
    // can refuse them.
    for (const auto& c : std::initializer_list<Case>{
             {"abcdefghij012345678", false},
             {"abcdefghij0123456789", true},
             {"  t.Ab_cd-ef0123456789xyz\n", true},
             {"abcdefghij0123456789/", false},
             {"abcdefghij0123456789=", false},
             {"abcdefghij0123456789+", false},
             {"abcdefghij 0123456789", false},
             {"abcdefghij0123456789ж", false},
             {"", false},
         }) {
        SCOPED_TRACE(c.text);
        // A new fake for each row, so that an earlier accepted row leaves no item or argv file
        // behind.
        FakeSecretTool tool;
        auto done = token::set(c.text, tool.program());
        EXPECT_EQ(done.has_value(), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(tool.item(), text::trim(c.text));
        } else {
            EXPECT_EQ(done.error(), "это не похоже на токен T-Invest: нужен токен из настроек Т-Инвестиций");
            EXPECT_FALSE(std::filesystem::exists(tool.dir() / "argv"));
        }
    }
}

TEST(TokenKeychain, StoresReadsAndRemovesOneItemThroughStandardStreams) {
    FakeSecretTool tool;
    EXPECT_EQ(ok(token::get(tool.program())), std::optional<std::string>());
    ASSERT_TRUE(token::set(fmt::format(" {}\n", kCanary), tool.program()));
    EXPECT_EQ(tool.item(), kCanary);
    // Storing again replaces the item: the read that follows gives the second token alone.
    ASSERT_TRUE(token::set("second-token-0123456789", tool.program()));
    EXPECT_EQ(ok(token::get(tool.program())), std::optional<std::string>("second-token-0123456789"));
    ASSERT_TRUE(token::remove(tool.program()));
    EXPECT_FALSE(tool.has_item());
    // Removing what is already gone succeeds too, so a caller need not look first.
    EXPECT_TRUE(token::remove(tool.program()));
    EXPECT_EQ(ok(token::get(tool.program())), std::optional<std::string>());

    std::string argv = tool.argv();
    // Command lines can be visible to other processes, so the token must not travel in one.
    EXPECT_EQ(argv.find("CANARY"), std::string::npos);
    EXPECT_NE(argv.find("store\n--label=Ворнелок: T-Invest API\nservice\napp.vornelok.desktop.tinvest\naccount\ntoken\n"),
              std::string::npos);
    EXPECT_NE(argv.find("lookup\nservice\napp.vornelok.desktop.tinvest\naccount\ntoken\n"), std::string::npos);
    EXPECT_NE(argv.find("clear\nservice\napp.vornelok.desktop.tinvest\naccount\ntoken\n"), std::string::npos);
}

TEST(TokenKeychain, BlankItemsAreNoTokenAndFailuresNameTheKeychain) {
    FakeSecretTool blank;
    blank.store(" \n\t");
    EXPECT_EQ(ok(token::get(blank.program())), std::optional<std::string>());
    // Put in the fake directly, past the form check of set: a read trims the item but does not ask
    // for 20 characters.
    blank.store("abc\n");
    EXPECT_EQ(ok(token::get(blank.program())), std::optional<std::string>("abc"));

    FakeSecretTool broken;
    broken.break_it();
    EXPECT_EQ(token::get(broken.program()), fail("Связка ключей: secret-tool: Cannot autolaunch D-Bus"));
    EXPECT_EQ(token::remove(broken.program()), fail("Связка ключей: secret-tool: Cannot autolaunch D-Bus"));
    auto stored = token::set(kCanary, broken.program());
    EXPECT_EQ(stored, fail("Связка ключей: токен не сохранён: secret-tool: Cannot autolaunch D-Bus"));

    // A path with nothing at it: the program cannot start at all, which reads differently from one
    // that ran and reported an error.
    keychain::Program missing{(broken.dir() / "none").string()};
    EXPECT_EQ(token::get(missing), fail("Связка ключей: secret-tool не запустился: No such file or directory"));
    EXPECT_EQ(token::set(kCanary, missing), fail("Связка ключей: secret-tool не запустился: No such file or directory"));
}

}  // namespace
}  // namespace vornelok::invest::token
