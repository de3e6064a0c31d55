/*
 * Checks both path-to-text functions on Cyrillic, empty and broken input.
 */
#include "core/file_name.hpp"

#include <gtest/gtest.h>

#include <initializer_list>

namespace vornelok {
namespace {

// In std::filesystem a path ending in a slash has an empty filename(), hence the empty result for
// a folder.
TEST(FileName, LastComponentAsText) {
    struct Case { std::string_view path; std::string_view want; };
    for (auto [path, want] : std::initializer_list<Case>{
             {"/data/statement/inbox/Выписка.pdf", "Выписка.pdf"},
             {"a/b/c.pdf", "c.pdf"},
             {"c.pdf", "c.pdf"},
             {"/data/inbox/", ""},
             {"", ""},
             {"/x/bad\xff\xfe.pdf", "bad\uFFFD\uFFFD.pdf"},
         }) {
        SCOPED_TRACE(path);
        EXPECT_EQ(file_name(std::filesystem::path(std::string(path))), want);
    }
}

TEST(FileName, LossyKeepsValidTextAndReplacesBrokenBytes) {
    EXPECT_EQ(lossy("Сбер \u20BD"), "Сбер \u20BD");
    EXPECT_EQ(lossy("a\xd0"), "a\uFFFD");
    // 0xC3 opens a two-byte sequence that 0x28 cannot continue, so only the first byte is replaced
    // and the parenthesis stays.
    EXPECT_EQ(lossy("\xc3\x28"), "\uFFFD(");
}

}  // namespace
}  // namespace vornelok
