#include "core/text.hpp"

#include <initializer_list>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include "core/regex.hpp"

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
             {"  ИП  Иванов\tИ.\nИ.  ", "ИП  Иванов\tИ.\nИ.", "ИП Иванов И. И."},
             {"одно", "одно", "одно"},
         }) {
        SCOPED_TRACE(text::quote(in));
        EXPECT_EQ(text::trim(in), trimmed);
        EXPECT_EQ(text::squash(in), squashed);
    }
}

// Squashing by its definition: the words between runs of white space, one code point at a time,
// joined by single spaces. What the quick look at bytes must agree with.
std::string squashed_by_code_points(std::string_view in) {
    std::vector<std::string> words(1);
    for (std::size_t pos = 0; pos < in.size();) {
        auto cp = text::decode(in, pos);
        if (!text::is_space(cp.value))
            words.back().append(in.substr(pos, cp.size));
        else if (!words.back().empty())
            words.emplace_back();
        pos += cp.size;
    }
    if (words.back().empty()) words.pop_back();
    return fmt::format("{}", fmt::join(words, " "));
}

// Texts that need no change are passed over by a quick look at their bytes; every kind of white
// space, sign and broken byte still squashes as the definition says.
TEST(Text, SquashQuickLookAgreesWithTheDefinition) {
    for (std::string_view in : {
             "Оплата в PYATEROCHKA 12 MOSCOW RUS № 123", "Перевод — Иван … ₽", "a\u2028b", "a\u2029b", "a\u202fb",
             "a\u205fb", "a\u2000b", "a\u200ab", "a\u200bb", "a\u3000b", "a\u1680b", "a\u0085b", "a\u00a0b",
             "a\tb", "a\rb", "a\vb", "a  b", " a", "a ", "a\xC0\xA0z", "a\xE0\x80\xA0z", "a\xE2\x80", "a\xE2",
             "\xE2\x80\x8A", "a\xD0 b", "a\x85z", "a\xF0\x80\x80\xA0z", "ab\x1F", "Ёлка-ёж",
         }) {
        EXPECT_EQ(text::squash(in), squashed_by_code_points(in)) << text::quote(in);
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

// A character is inert when no ASCII or Cyrillic letter and no digit is its other case: a quick
// check that looks for such texts may pass it over.
TEST(Text, InertCharactersMeetNoLetterOfAnAliasAndNoDigit) {
    struct Case {
        std::string_view character;
        bool inert;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"é", true},  {"É", true},  {"ß", true},  {"ø", true},   {"ω", true},  {"€", true},
             {"…", true},  {"№", true},  {"→", true},  {"中", true},  {"😀", true}, {"\u00A0", true},
             {"\u0301", true}, {"Ա", true}, {"ა", true}, {"א", true}, {"ع", true}, {"\u1C88", true},
             {"ı", true},  {"İ", true},  {"a", false}, {"Ж", false}, {"ё", false}, {"ſ", false},
             {"\u212A", false}, {"\u1C80", false}, {"٣", false}, {"０", false}, {"\xC3", false},
         }) {
        SCOPED_TRACE(c.character);
        std::size_t size = text::inert(c.character);
        EXPECT_EQ(size, c.inert ? c.character.size() : 0);
    }
}

// Against the pattern engine itself, over every code point: an inert character is no digit and
// meets no ASCII or Cyrillic-block letter however case is ignored, and the letter `kin` names is one
// it does meet.
TEST(Text, InertAndKinAgreeWithTheEngineOnEveryCharacter) {
    const Regex digit = Regex::constant(R"(^\d$)");
    const Regex letter = Regex::constant(R"(^[\x{0}-\x{7F}\x{400}-\x{4FF}]$)", {.caseless = true});
    // Digits of a later Unicode than the engine's are unassigned for it.
    const Regex unassigned = Regex::constant(R"(^\p{Cn}$)");
    std::size_t inert = 0;
    for (char32_t c = 0x80; c <= 0x10FFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        std::string character;
        text::append(character, c);
        bool meets = letter.matches(character);
        if (text::inert(character) != 0) {
            ++inert;
            ASSERT_FALSE(digit.matches(character)) << fmt::format("U+{:04X}", std::uint32_t(c));
            ASSERT_FALSE(meets) << fmt::format("U+{:04X}", std::uint32_t(c));
        } else if (c < 0x400 || c > 0x4FF) {
            EXPECT_TRUE(digit.matches(character) || meets || unassigned.matches(character))
                << fmt::format("U+{:04X} needlessly not inert", std::uint32_t(c));
        }
        if (char32_t kin = text::kin(c)) {
            std::string kin_text;
            text::append(kin_text, kin);
            EXPECT_TRUE(Regex::constant(Regex::escape(kin_text), {.caseless = true}).matches(character))
                << fmt::format("U+{:04X}", std::uint32_t(c));
        } else if (meets) {
            EXPECT_TRUE(c >= 0x400 && c <= 0x4FF) << fmt::format("U+{:04X} meets a letter and has no kin", std::uint32_t(c));
        }
    }
    EXPECT_GT(inert, 1'000'000u);
}

// Against the engine over every code point: an uncased character has no case and changes under no
// case mapping, and caseless matching of every uncased character at once meets no other character.
TEST(Text, UncasedCharactersMeetOnlyThemselvesIgnoringCase) {
    std::string blocks = "^[";
    for (char32_t c = 1; c <= 0x10FFFF; ++c) {
        if (!text::uncased(c)) continue;
        char32_t last = c;
        while (last < 0x10FFFF && text::uncased(last + 1)) ++last;
        blocks += fmt::format("\\x{{{:X}}}-\\x{{{:X}}}", std::uint32_t(c), std::uint32_t(last));
        c = last;
    }
    blocks += "]$";
    const Regex caseless_blocks = Regex::constant(blocks, {.caseless = true});
    const Regex cased = Regex::constant(R"(^[\p{Cased}\p{CWCM}]$)");
    for (char32_t c = 1; c <= 0x10FFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        std::string character;
        text::append(character, c);
        bool uncased = text::uncased(c);
        ASSERT_EQ(caseless_blocks.matches(character), uncased) << fmt::format("U+{:04X}", std::uint32_t(c));
        if (uncased) {
            ASSERT_FALSE(cased.matches(character)) << fmt::format("U+{:04X}", std::uint32_t(c));
        }
    }
    EXPECT_TRUE(text::uncased(U'😀') && text::uncased(U'中') && text::uncased(U'₽') && !text::uncased(U'Ⅻ'));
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

// A stored value of any length is shown by its first hundred characters, escaped, the cut said
// by "…": after the closing quote when quoted.
TEST(Text, ShownValuesAreCutAfterAHundredCharacters) {
    std::string hundred, newlines;
    for (int i = 0; i < 100; ++i) {
        hundred += "я";
        newlines += "\\n";
    }
    struct Case {
        std::string in, escaped, quoted;
    };
    for (const auto& [in, escaped, quoted] : std::initializer_list<Case>{
             {hundred, hundred, "\"" + hundred + "\""},
             {hundred + "я", hundred + "…", "\"" + hundred + "\"…"},
             {std::string(1 << 20, '\n'), newlines + "…", "\"" + newlines + "\"…"},
             {"a\nb", R"(a\nb)", R"("a\nb")"},
             {"", "", R"("")"},
         }) {
        SCOPED_TRACE(in.size());
        EXPECT_EQ(text::escape(in), escaped);
        EXPECT_EQ(text::quote(in), quoted);
    }
}

}  // namespace
}  // namespace vornelok
