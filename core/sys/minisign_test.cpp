/*
 * Checks base64 and signature verification with keys and signatures made by the test helper. The
 * fixture gives each test its own folder and key. One test verifies both signature forms; the
 * other changes one thing at a time and expects the message of the particular check that should
 * catch it, so the order of checks in `verify` matters here.
 */
#include "core/sys/minisign.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "core/testing/db.hpp"
#include "core/testing/minisign.hpp"

namespace vornelok::sys::minisign {
namespace {

namespace fs = std::filesystem;

TEST(Minisign, Base64RoundTripsAndRefusesOtherText) {
    for (std::string_view bytes : {"", "a", "ab", "abc", "\xff\x00\x10"}) {
        EXPECT_EQ(base64_decode(base64_encode(bytes)), std::string(bytes));
    }
    EXPECT_EQ(base64_decode("YWJj"), "abc");
    // Refused for its missing padding; the next one for a character outside the alphabet.
    EXPECT_EQ(base64_decode("YWJ"), std::nullopt);
    EXPECT_EQ(base64_decode("YW*j"), std::nullopt);
}

class Signed : public ::testing::Test {
protected:
    // Uses the same path each time and overwrites it, so a case replaces the content of the one
    // before.
    fs::path file(std::string_view content) {
        auto path = dir_.path() / "package";
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }

    testing::TempDir dir_;
    testing::MinisignKey key_;
};

TEST_F(Signed, BothFormsVerifyAndAnswerTheTrustedComment) {
    auto package = file("the package");
    for (bool prehashed : {true, false}) {
        auto comment = verify(package, key_.sign("the package", "version:1.23.0", prehashed), key_.public_key());
        ASSERT_TRUE(comment) << comment.error();
        EXPECT_EQ(*comment, "version:1.23.0");
    }
}

TEST_F(Signed, AnythingChangedIsRefused) {
    auto good = key_.sign("the package", "version:1.23.0");
    testing::MinisignKey other;
    auto edited = good;
    // Swaps the 14 characters of the comment for 14 others. The file's own signature still holds,
    // so only the second signature can expose the edit.
    edited.replace(edited.find("version:1.23.0"), 14, "version:1.99.0");
    struct Case {
        std::string content, signature, key, error;
    };
    // The fifth row has too few lines to be a signature. The last row's signature is good, so its
    // error can come only from the key.
    for (const auto& c : std::initializer_list<Case>{
             {"the packagE", good, key_.public_key(), "подпись не сходится"},
             {"the package", other.sign("the package", "version:1.23.0"), key_.public_key(),
              "подпись сделана другим ключом"},
             {"the package", good, other.public_key(), "подпись сделана другим ключом"},
             {"the package", edited, key_.public_key(), "подпись комментария не сходится"},
             {"the package", "untrusted comment: x\nnonsense\n", key_.public_key(), "подпись не в форме minisign"},
             {"the package", good, "not base64!", "открытый ключ не в base64"},
         }) {
        SCOPED_TRACE(c.error);
        auto verified = verify(file(c.content), c.signature, c.key);
        ASSERT_FALSE(verified);
        EXPECT_EQ(verified.error(), c.error);
    }
}

}  // namespace
}  // namespace vornelok::sys::minisign
