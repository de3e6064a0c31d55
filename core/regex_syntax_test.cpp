#include "core/regex_syntax.hpp"

#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vornelok::regex_syntax {
namespace {

// The pattern's items at its top level, each with the quantifier that follows it.
std::vector<std::string> items(std::string_view pattern) {
    Syntax syntax(pattern);
    std::vector<std::string> out;
    for (std::size_t at = 0; at < syntax.size();) {
        std::size_t end = syntax.quantifier_end(syntax.item_end(at));
        out.emplace_back(syntax.text(at, end));
        at = end;
    }
    return out;
}

// Every kind of item ends where PCRE2 ends it: escapes with their arguments, back references by
// number, quoted text, classes with a "]" first, escaped or in a POSIX class, groups with all they
// hold, comments and verbs at their first ")", and the quantifiers after them.
TEST(RegexSyntax, ItemsEndWherePcreEndsThem) {
    struct Case {
        std::string_view pattern;
        std::vector<std::string> want;
    };
    for (const Case& c : std::initializer_list<Case>{
             {R"(ж\d+[]x]{2,3}?.)", {"ж", R"(\d+)", "[]x]{2,3}?", "."}},
             {R"((b|c)*+\Qa|b)\E)", {"(b|c)*+", R"(\Qa|b)\E)"}},
             {R"(\g-1\12\g{x}\k<n>\1)", {R"(\g-1)", R"(\12)", R"(\g{x})", R"(\k<n>)", R"(\1)"}},
             {R"(\g'1'x\k'n'y)", {R"(\g'1')", "x", R"(\k'n')", "y"}},
             {R"(\N{U+41}\p{L}\pL\x41\x{42}\cA\.)",
              {R"(\N{U+41})", R"(\p{L})", R"(\pL)", R"(\x41)", R"(\x{42})", R"(\cA)", R"(\.)"}},
             {R"([[:alpha:]\]]+[^]a](?#a(|b)(*UTF))", {R"([[:alpha:]\]]+)", "[^]a]", "(?#a(|b)", "(*UTF)"}},
             {R"((?<n>а[)]б)\k<n>{1})", {"(?<n>а[)]б)", R"(\k<n>{1})"}},
             // A call out's text ends at its delimiter, whatever it holds.
             {R"re((?C"(|""")|x(?C{a}}b})?)re", {R"re((?C"(|"""))re", "|", "x", "(?C{a}}b})?"}},
             // Only "\g" and "\k" take a name in "<…>" or "'…'", and "\N" a code in braces.
             {R"(\x<a|b>\N{2}\p{L}?)", {R"(\x)", "<", "a", "|", "b", ">", R"(\N{2})", R"(\p{L}?)"}},
             // "[:" opens a POSIX class only when its ":]" comes first; otherwise "[" is a member.
             {R"([[:d]|x)", {"[[:d]", "|", "x"}},
             {R"([[:d\]:]]?y)", {R"([[:d\]:]]?)", "y"}},
             // In a class "\g" is the letter: what follows it is no name.
             {R"([\g<]|x>)", {R"([\g<])", "|", "x", ">"}},
             {R"([\g{]|[\g'a]')", {R"([\g{])", "|", R"([\g'a])", "'"}},
         }) {
        EXPECT_EQ(items(c.pattern), c.want) << c.pattern;
    }
}

// An alternative ends at a "|" or ")" of its own level, never at one inside a class, a group or
// quoted text.
TEST(RegexSyntax, AnAlternativeEndsAtItsOwnLevel) {
    struct Case {
        std::string_view pattern;
        std::size_t from, want;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"ab|cd", 0, 2},
             {"a(b|c)|d", 0, 6},
             {"[|]|x", 0, 3},
             {R"(\Q|\E|x)", 0, 5},
             {R"(\||x)", 0, 2},
             {"a(b|c)|d", 2, 3},
             {"abc", 0, 3},
         }) {
        EXPECT_EQ(Syntax(c.pattern).alternative_end(c.from), c.want) << c.pattern;
    }
}

}  // namespace
}  // namespace vornelok::regex_syntax
