/*
 * Checks the building blocks that turn alias texts into patterns and put labels into a text.
 * `registry::pattern` compiles one alias or explains its refusal, `compile_each` applies such a
 * function to a whole list and hands each pattern to a callback, and `replace_all` rewrites every
 * match. The batch test uses single calls of `pattern` as its reference, so both ways of compiling
 * must agree on patterns and on error texts.
 */
#include "core/registry.hpp"
#include "core/text.hpp"

#include <initializer_list>

#include <gtest/gtest.h>

namespace vornelok {
namespace {

// A plain alias is literal text found anywhere in any letter case: its dot is only a dot, and one
// space does not match two. The prefixes "re:" and "phone:" count only in lower case, so
// "Phone:79161234567" looks for those very characters. A bare "re:" is valid and matches
// everything.
TEST(RegistryPattern, MatchesAliasesBySyntax) {
    struct Case { std::string_view alias, text; bool want; };
    // A phone alias compares digits, whatever separators either side uses. For 79161234567 the ten
    // digits 9161234567 may stand alone or after 7, 8 or 007, but no other digit may touch them:
    // 19161234567 fails on the leading 1, and 991612345678 has an extra digit at both ends. A
    // short number like 12345 follows the same rule, found in "123-45" but not in "123456".
    for (auto [alias, text, want] : std::initializer_list<Case>{
             {"ООО Ромашка", "оплата ооо ромашка спб", true},
             {"ООО Ромашка", "оплата ООО  Ромашка", false},
             {"a.b", "перевод A.B", true},
             {"a.b", "перевод axb", false},
             {"(1+1)", "итого (1+1)", true},
             {"x", "X", true},
             {"re:иван\\w+ п\\.", "ИВАНОВ П. перевод", true},
             {"re:(?<!не)оплата", "неоплата", false},
             {"re:", "что угодно", true},
             {"RE:иван", "re:иван", true},  // upper-case prefix is plain text
             {"Phone:79161234567", "79161234567", false},
             {"phone:79161234567", "перевод +7 (916) 123-45-67 от", true},
             {"phone:79161234567", "тел 89161234567", true},
             {"phone:79161234567", "тел 0079161234567", true},
             {"phone:79161234567", "тел 9161234567.", true},
             {"phone:79161234567", "тел 991612345678", false},
             {"phone:79161234567", "тел 19161234567", false},
             {"phone:8(916)123-45-67", "тел +7 916 123 45 67", true},
             {"phone:+7 916 123-45-67", "9161234567", true},
             {"phone:12345", "код 123-45 пришёл", true},
             {"phone:12345", "код 123456", false},
         }) {
        SCOPED_TRACE(std::string(alias) + " ~ " + std::string(text));
        auto re = registry::pattern(alias);
        ASSERT_TRUE(re) << re.error();
        EXPECT_EQ(re->matches(text), want);
    }
}

// Refusals come from two sources: expressions that do not compile, such as a range whose minimum
// exceeds its maximum, and phone aliases without a single digit.
TEST(RegistryPattern, RefusalsNameTheAliasError) {
    for (std::string_view alias : {"re:(", "re:a{2,1}", "phone:", "phone:нет", "phone:()-"}) {
        SCOPED_TRACE(alias);
        auto re = registry::pattern(alias);
        ASSERT_FALSE(re);
        EXPECT_TRUE(re.error().starts_with("псевдоним справочника не разобран: ")) << re.error();
        // The prefix alone is not enough; a reason has to follow it.
        EXPECT_GT(re.error().size(), std::string_view("псевдоним справочника не разобран: ").size());
    }
}

// Many patterns compiled at once, batch after batch, are taken in their order, each its own text's,
// with a long one among short ones; of several that fail, the first in order is the answer, and
// only the patterns before it are taken.
TEST(RegistryPattern, ManyCompiledAtOnceKeepTheirOrderAndTheFirstFailure) {
    std::vector<std::string> texts;
    for (int i = 0; i < 1500; ++i) texts.push_back(fmt::format("re:слово{}ж", i));
    texts[120] = "re:(?:";
    for (int i = 0; i < 400; ++i) texts[120] += fmt::format("длинное{}|", i);
    texts[120] += "конец)";
    // The views point into `texts`, so the long entry is written before this line; changing or
    // growing `texts` later could leave them dangling.
    std::vector<std::string_view> views(texts.begin(), texts.end());
    std::vector<Regex> taken;
    auto take = [&](Regex pattern) { taken.push_back(std::move(pattern)); };
    auto compiled = registry::compile_each(views, registry::pattern, take);
    ASSERT_TRUE(compiled) << compiled.error();
    ASSERT_EQ(taken.size(), texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i)
        ASSERT_EQ(taken[i].pattern(), registry::pattern(texts[i])->pattern()) << i;

    // These replace the views, not the strings, and literals outlive the test. Two aliases now
    // fail, and the one at 40 must be reported although 1250 was also bad.
    views[1250] = "re:(поздний";
    views[40] = "re:a{2,1}";
    // Drops the 1500 patterns of the first run, so the count below is that of the second run
    // alone: indexes 0 to 39.
    taken.clear();
    auto failed = registry::compile_each(views, registry::pattern, take);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), registry::pattern("re:a{2,1}").error());
    EXPECT_EQ(taken.size(), 40u);
}

// "$1" must come out as written even though the pattern has a group 1, so a label may hold any
// characters. An empty pattern matches before, between and after whole letters, never inside a
// two-byte one, so "аб" gets three insertions.
TEST(RegistryReplaceAll, InsertsTheReplacementLiterally) {
    struct Case { std::string_view pattern, text, replacement, want; };
    for (auto [pattern, text, replacement, want] : std::initializer_list<Case>{
             {R"((\d{4}))", "карта 1234, карта 5678", "$1", "карта $1, карта $1"},
             {R"(\d+)", "a1b22c", "<N>", "a<N>b<N>c"},
             {"z", "abc", "x", "abc"},
             {"(?i)иван", "ИВАН и Иван", "<ФИО>", "<ФИО> и <ФИО>"},
             {"", "аб", "|", "|а|б|"},
         }) {
        SCOPED_TRACE(pattern);
        EXPECT_EQ(registry::replace_all(text, Regex::constant(pattern), replacement), want);
    }
}

}  // namespace
}  // namespace vornelok
