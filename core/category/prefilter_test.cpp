#include "core/category/prefilter.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/category/categories.hpp"
#include "tools/book_data.hpp"

namespace vornelok::category {
namespace {

// Whether the check lets the pattern of `rule` be tried on `text`.
bool tried(const Rule& rule, std::string_view text) {
    std::string_view texts[] = {text};
    return prefilter::Texts(texts).may_match(rule.literals, 0);
}

Rule rule_of(std::string_view text) { return Rule(*rule_regex(text), 0, std::string(text)); }

struct Case {
    std::string_view rule;
    std::string_view text;
    bool skipped;  // the check passes the pattern over; otherwise the pattern is tried
};

// Every pattern that matches is tried; the cases marked skipped show the check at work.
TEST(PrefilterTest, NeverPassesOverAMatchAndSkipsWhatCannotMatch) {
    const Case cases[] = {
        {"re:PYATEROCHKA|ПЯТ[ЕЁ]РОЧКА|\\bMAGNIT\\b", "Оплата pyaterochka 123", false},
        {"re:PYATEROCHKA|ПЯТ[ЕЁ]РОЧКА|\\bMAGNIT\\b", "ПЯТЁРОЧКА", false},
        {"re:PYATEROCHKA|ПЯТ[ЕЁ]РОЧКА|\\bMAGNIT\\b", "пятерочка", false},
        {"re:PYATEROCHKA|ПЯТ[ЕЁ]РОЧКА|\\bMAGNIT\\b", "ЛУКОЙЛ АЗС", true},
        {"re:ЛУКОЙЛ", "лукойл", false},
        {"re:ёлка", "ЁЛКА", false},
        {"re:ёлка", "ЕЛКА", true},
        // Caseless matching reaches outside ASCII and the Cyrillic letters: such characters are read
        // as the letter they match.
        {"re:KFC", "\u212AFC", false},      // KELVIN SIGN
        {"re:SHELL", "\u017FHELL", false},  // LATIN SMALL LETTER LONG S
        {"re:ВОДА", "\u1C80ОДА", false},    // CYRILLIC SMALL LETTER ROUNDED VE
        {"re:ОЗОН", "\u1C82З\u1C82Н", false},
        {"re:SHELL", "\u017FHELL Росси\u0301я", false},
        {"re:ВОДА", "\u1C80ОДА", false},
        {"re:ОЗОН", "Озон №5 — 100 ₽", false},
        {"re:ОЗОН", "Вайлдберриз №5 — 100 ₽", true},
        // Any other character meets no literal: a text in any script is judged.
        {"re:ОЗОН", "Росси\u0301я Озон", false},
        {"re:ОЗОН", "Росси\u0301я Вайлдберриз", true},  // и with the combining acute
        {"re:ОЗОН", "Cafe\u0301 Երևան ελλάδα 中文 ٣ Озон", false},
        {"re:PYATEROCHKA|\\bMAGNIT\\b", "Cafe\u0301 Երևան ελλάδα 中文 ٣٤ 😀", true},
        {"re:ЁЛКА", "Ёлка\xff", false},
        {"re:ЁЛКА", "Ель\xff\xc3", true},
        // A broken sequence ends where its bytes stop continuing it: the letters after it are read
        // as the engine reads them.
        {"re:ЯЯX", "\xf0\x9eЯЯX", false},
        {"re:ЯЯX", "\xe2ЯЯX", false},
        // An optional last character, optional items and counted repeats are no part of the literal.
        {"re:GAZPROM-?NEFT", "GAZPROMNEFT", false},
        {"re:KRASNOE ?& ?BELOE", "krasnoe&beloe", false},
        {"re:ab*c", "ac", false},
        {"re:ab{0,2}c", "ac", false},
        {"re:ab{,2}c", "ac", false},
        {"re:ab{2}c", "abbc", false},
        {"re:ab{2}c", "acb", true},
        {"re:Ж{2,}", "жж", false},
        {"re:ab+c", "abbbc", false},
        {"re:ab+c", "a bc", true},
        {"re:x(?:yz)?w", "xw", false},
        {"re:x[yz]w", "xzw", false},
        {"re:\\bMCC58(?:12|13)\\b", "mcc5813", false},
        {"re:YANDEX\\*\\d+\\*EDA", "yandex*12*eda", false},
        {"re:YANDEX\\*\\d+\\*EDA", "yandex 12 eda", true},
        {"re:APPLE\\.COM/BILL", "apple.com/bill", false},
        {"re:a.c", "abc", false},
        // A character given in numbers is read as itself when a literal can hold it: one the check
        // folds, or one without case; a cased character of another script, typed or given in
        // numbers, holds no literal.
        {"re:\\x{41}BC", "abc", false},
        {"re:\\x{41}BC", "xbc", true},
        {"re:\\x41\\x{2e}C", "a.c", false},
        {"re:\\x41\\x{2e}C", "abc", true},
        {"re:\\x{1F600}17", "Оплата 😀17", false},
        {"re:\\x{1F600}17", "Оплата 17", true},
        {"re:\\N{U+20BD}100|\\o{116600}", "₽100", false},
        {"re:\\N{U+20BD}100|\\o{116600}", "\u9D80", false},
        {"re:\\N{U+20BD}100|\\o{116600}", "100 ₽", true},
        {"re:中文|😀", "😀", false},
        {"re:中文|😀", "中 文", true},
        {"re:\\x{3C3}AB", "ΣAB", false},
        {"re:\\x{3C3}AB", "ςab", false},
        {"re:ⅫZZ", "ⅻzz", false},
        {"re:ⅻZZ", "Ⅻzz", false},
        {"re:ΣΑ", "σα", false},
        // Other escapes, quoted text and classes of every kind are items that hold no literal.
        {"re:(X)\\g'1'YY", "xxyy", false},
        {"re:(X)\\g'1'YY", "xxzz", true},
        {"re:\\p{Lu}ZZ|\\cXYY", "QZZ", false},
        {"re:\\p{Lu}ZZ|\\cXYY", "QAA", true},
        {"re:[[:alpha:]]ZZ", "qzz", false},
        {"re:[[:alpha:]]ZZ", "qaa", true},
        {"re:[\\Q]\\E]ab", "]ab", false},
        {"re:[\\Q]\\E]ab", "zzz", true},
        {"re:\\Q|\\E|ab", "|", false},
        {"re:a\\Eb", "ab", false},
        // In a class "\g" is the letter: the class ends at its "]", and the alternatives after it
        // are read.
        {"re:ZZ[\\g<]Y|QQ", "qq", false},
        {"re:ZZ[\\g{]Y|QQ", "qq", false},
        {"re:ZZ[\\g{]Y|QQ", "z{y q", true},
        {"re:ZZ[\\g<]|", "anything", false},
        // Alternatives without a literal, and syntax the check does not read, are always tried: a
        // setting that changes how the rest reads, a verb that may end a match early.
        {"re:(?x)Z Z", "zz", false},
        {"re:Z(?:(?x) Y)Z", "zyz", false},
        {"re:ZZ(*ACCEPT)YY", "zz", false},
        {"re:Z(?:Z(*ACCEPT))YY", "zz", false},
        {"re:^$|ZZZ", "", false},
        {"re:\\d+|ZZZ", "42", false},
        {"re:ZZZ|", "anything", false},
        {"re:(?-i)ZZZ", "zzz", false},
        {"re:\\QZZZ\\E", "zzz", false},
        {"re:(?<name>ZZZ)", "zzz", false},
        {"re:a{,2}bc", "bc", false},
        {"re:a{x}bc", "a{x}bc", false},
        // Plain rules and MCC codes.
        {"<казначейство>", "УФК <КАЗНАЧЕЙСТВО>", false},
        {"<казначейство>", "казначейство", true},
        {"mcc:5411", "MCC5411", false},
        {"mcc:5411", "MCC5412", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.rule) + " / " + std::string(c.text));
        Rule rule = rule_of(c.rule);
        bool matches = rule.pattern.matches(c.text);
        EXPECT_EQ(tried(rule, c.text), !c.skipped);
        if (matches) {
            EXPECT_TRUE(tried(rule, c.text));
        }
    }
}

// A screen of many patterns finds on a subject every pattern not set aside that the subject may
// match (every one the engine matches among them), none set aside, and no other pattern whose
// literals' keys the subject lacks; its full check agrees with each pattern's own.
TEST(PrefilterTest, AScreenFindsEveryPatternThatMayMatchAndNoneSetAside) {
    const std::string_view rules[] = {"re:PYATEROCHKA|ПЯТ[ЕЁ]РОЧКА", "re:\\x{1F600}17", "re:\\d+",   "re:ZZ|Y",
                                      "re:ОЗОН",                       "re:(?x)a b",       "re:ОПЛАТА ОЗОН", "re:ОЗОНА"};
    const std::string_view texts[] = {"Оплата ОЗОН 17", "пятёрочка", "😀17", "y", "ozon"};
    prefilter::Screen screen;
    std::vector<Rule> compiled;
    for (std::string_view text : rules) {
        compiled.push_back(rule_of(text));
        screen.add(compiled.back().literals);
    }
    const std::vector<char> none(std::size(rules), 0), odd = {0, 1, 0, 1, 0, 1, 0, 1};
    for (const std::vector<char>& aside : {none, odd}) {
        screen.index(aside);
        for (std::string_view text : texts) {
            std::string_view one[] = {text};
            prefilter::Texts folded(one);
            std::vector<std::uint64_t> found;
            folded.keyed(screen, found);
            for (std::size_t r = 0; r < std::size(rules); ++r) {
                SCOPED_TRACE(std::string(rules[r]) + " / " + std::string(text) + (aside[r] ? " (aside)" : ""));
                bool keyed = (found[r / 64] >> (r % 64)) & 1;
                std::size_t tested = 0;
                bool held = folded.may_match_any(screen, r, tested);
                EXPECT_EQ(held, folded.may_match_any(compiled[r].literals));
                if (aside[r]) {
                    EXPECT_FALSE(keyed);
                } else if (held || compiled[r].pattern.matches(text)) {
                    EXPECT_TRUE(keyed);
                }
            }
        }
    }
    // The keys tell: a rule whose literals' first pairs a text lacks is not read there.
    std::string_view one[] = {"Оплата ОЗОН 17"};
    std::vector<std::uint64_t> found;
    prefilter::Texts(one).keyed(screen, found);
    EXPECT_EQ(found[0] & 0b11, 0u);
}

// A literal of more pairs than its count can hold is still judged by the whole literal, and the
// literals read after it keep their own pairs.
TEST(PrefilterTest, ALiteralOfMorePairsThanItsCountHoldsIsJudgedWhole) {
    std::string long_run;
    for (int i = 0; i < 40000; ++i) long_run += "ab";
    prefilter::Literals literals = prefilter::literals_of("(?i)" + long_run + "c|zy");
    ASSERT_EQ(literals.any_of.size(), 2U);
    std::string holds = long_run + "c", lacks_end = long_run + "d";
    for (auto [text, tried] : {std::pair<std::string_view, bool>{holds, true}, {lacks_end, false}, {"zy", true},
                               {"yz", false}}) {
        std::string_view texts[] = {text};
        prefilter::Texts folded(texts);
        EXPECT_EQ(folded.may_match_any(literals) && folded.may_match(literals, 0), tried) << text.substr(0, 8);
    }
}

// Every seeded rule on every description of both generated books: each match is tried, by the
// look at all texts at once and by the look at each, and the category found with the checks
// equals the one found by trying every rule.
TEST(PrefilterTest, SeededRulesOnGeneratedDescriptions) {
    namespace data = tools::book_data;
    const Categories categories = Categories::seeded();
    for (data::Distinct distinct : {data::Distinct::realistic, data::Distinct::all}) {
        data::Texts texts(1);
        std::vector<data::Row> rows = data::rows(texts, 4000);
        if (distinct == data::Distinct::all) data::make_all_distinct(rows);
        std::size_t skipped = 0;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            std::string_view description = rows[i].description;
            // The shown text repeats the stored one, as it mostly does.
            std::string_view group[] = {description, description, rows[(i + 1) % rows.size()].description, "Озон"};
            prefilter::Texts folded(group);
            for (const Rule& rule : categories.rules) {
                bool any = folded.may_match_any(rule.literals);
                for (std::size_t t = 0; t < std::size(group); ++t) {
                    bool tried = any && folded.may_match(rule.literals, t);
                    skipped += !tried;
                    if (!tried) {
                        ASSERT_FALSE(rule.pattern.matches(group[t])) << rule.pattern.pattern() << " / " << group[t];
                    }
                }
            }
            for (bool incoming : {false, true}) {
                const Category* expected = nullptr;
                for (const Rule& rule : categories.rules) {
                    if (!categories.list[rule.category].kind.applies(incoming)) continue;
                    auto matches = [&](std::string_view t) { return !t.empty() && rule.pattern.matches(t); };
                    if (std::any_of(std::begin(group), std::end(group), matches)) {
                        expected = &categories.list[rule.category];
                        break;
                    }
                }
                ASSERT_EQ(categories.rule(group, incoming), expected) << description;
            }
        }
        EXPECT_GT(skipped, rows.size() * categories.rules.size());
    }
}

}  // namespace
}  // namespace vornelok::category
