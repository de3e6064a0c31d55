#include "core/text.hpp"

#include <initializer_list>

#include <gtest/gtest.h>

namespace vornelok {
namespace {

TEST(Text, TrimAndSquashTreatUnicodeSpacesAsSpace) {
    struct Case { std::string_view in, trimmed, squashed; };
    for (auto [in, trimmed, squashed] : std::initializer_list<Case>{
             {"", "", ""},
             {"   ", "", ""},
             {"\u00a0 1\u00a0000,50\u202f₽ \t\n", "1\u00a0000,50\u202f₽", "1 000,50 ₽"},
             {"\u2003Иван\u3000\u3000Петров\u2028", "Иван\u3000\u3000Петров", "Иван Петров"},
             {"a\r\n\tb", "a\r\n\tb", "a b"},
             {"без\u200bпробела", "без\u200bпробела", "без\u200bпробела"},  // zero width is not space
         }) {
        SCOPED_TRACE(text::quote(in));
        EXPECT_EQ(text::trim(in), trimmed);
        EXPECT_EQ(text::squash(in), squashed);
    }
}

TEST(Text, DecodesCodePointsAndSurvivesBrokenBytes) {
    EXPECT_EQ(text::length("Ёж€😀"), 4u);
    EXPECT_EQ(text::length("ab"), 2u);
    // A truncated sequence, a stray continuation byte, an overlong form and a surrogate:
    // each bad byte counts as one replacement character.
    EXPECT_EQ(text::length("\xd0"), 1u);
    EXPECT_EQ(text::length("\x80\x80"), 2u);
    EXPECT_EQ(text::length("\xc0\xaf"), 2u);
    EXPECT_EQ(text::length("\xed\xa0\x80"), 3u);
    auto cp = text::decode("\xe2\x82\xac!", 0);
    EXPECT_EQ(cp.value, U'€');
    EXPECT_EQ(cp.size, 3u);
    std::string out;
    for (char32_t c : {U'a', U'Ж', U'€', U'😀'}) text::append(out, c);
    EXPECT_EQ(out, "aЖ€😀");
}

TEST(Text, LowersRussianAndLatin) {
    EXPECT_EQ(text::lower("ПАО СБЕРБАНК Ёлка ЀЏ"), "пао сбербанк ёлка ѐџ");
    EXPECT_EQ(text::lower("OZON Bank ÀÉ×"), "ozon bank àé×");
    EXPECT_EQ(text::lower("\xff"), "\xff");
}

TEST(Text, QuoteEscapesWhatCannotBeSeen) {
    struct Case { std::string_view in, want; };
    for (auto [in, want] : std::initializer_list<Case>{
             {"", R"("")"},
             {"1 234,56 ₽", R"("1 234,56 ₽")"},
             {"say \"hi\"\\", R"("say \"hi\"\\")"},
             {"a\nb\tc\r", R"("a\nb\tc\r")"},
             {"1\u00a0000", R"("1\u{a0}000")"},
             {"1\u202f000", R"("1\u{202f}000")"},
             {"x\x01y", R"("x\u{1}y")"},
             {std::string_view("\0", 1), R"("\0")"},
             {"\xff", R"("\xff")"},
             {"2024-03-05 ", R"("2024-03-05 ")"},
         }) {
        EXPECT_EQ(text::quote(in), want);
    }
}

}  // namespace
}  // namespace vornelok
