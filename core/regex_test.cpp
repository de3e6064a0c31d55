#include "core/regex.hpp"

#include <algorithm>
#include <initializer_list>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/regex_probes.hpp"
#include "core/text.hpp"

namespace vornelok {
namespace {

std::vector<std::string> texts(const std::vector<Match>& matches) {
    std::vector<std::string> out;
    for (const Match& m : matches) out.emplace_back(m.text);
    return out;
}

TEST(Regex, ClassesFollowUnicode) {
    struct Case { std::string_view pattern, subject; bool want; };
    for (auto [pattern, subject, want] : std::initializer_list<Case>{
             {R"(^\w+$)", "Сбербанк", true},
             {R"(\bкарта\b)", "оплата карта 1234", true},
             {R"(\bкарта\b)", "оплатакарта", false},
             {R"(^\d+$)", "١٢٣", true},  // Arabic-Indic digits are digits to \d
             {R"(1\s000)", "1\u00a0000", true},
             {R"(1\s000)", "1\u202f000", true},
             {R"(^.$)", "Ж", true},
         }) {
        SCOPED_TRACE(pattern);
        EXPECT_EQ(Regex::constant(pattern).matches(subject), want);
    }
}

TEST(Regex, CaselessCoversCyrillic) {
    auto re = Regex::compile("сбер", {.caseless = true});
    ASSERT_TRUE(re);
    EXPECT_TRUE(re->matches("ПАО СБЕРБАНК"));
    EXPECT_FALSE(Regex::constant("сбер").matches("ПАО СБЕРБАНК"));
}

TEST(Regex, CompileErrorCarriesTheEngineMessage) {
    auto re = Regex::compile("(a");
    ASSERT_FALSE(re);
    EXPECT_NE(re.error().find("missing closing parenthesis"), std::string::npos) << re.error();
    EXPECT_TRUE(Regex::compile(R"((?<=\d{3})x(?!y))"));
}

TEST(Regex, FindsAndCaptures) {
    Regex re = Regex::constant(R"((?<day>\d\d)\.(\d\d)(x)?)");
    auto caps = re.captures("дата 05.03 и 07.04x");
    ASSERT_TRUE(caps);
    EXPECT_EQ(caps->group(0)->text, "05.03");
    EXPECT_EQ(caps->named("day")->text, "05");
    EXPECT_EQ(caps->group(2)->text, "03");
    EXPECT_FALSE(caps->group(3));
    EXPECT_FALSE(caps->named("нет"));
    EXPECT_EQ(caps->group(0)->begin, std::string_view("дата ").size());
    auto all = re.captures_all("дата 05.03 и 07.04x");
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[1].group(3)->text, "x");
    EXPECT_EQ(re.find("05.03 07.04", 1)->text, "07.04");
}

TEST(Regex, EmptyMatchesAdvanceOneCodePoint) {
    EXPECT_EQ(texts(Regex::constant("x*").find_all("аxxб")), (std::vector<std::string>{"", "xx", "", ""}));
    EXPECT_EQ(Regex::constant("").replace_all("жё", "-"), "-ж-ё-");
    EXPECT_EQ(Regex::constant(R"(\b)").replace_all("ab cd", "|"), "|ab| |cd|");
}

TEST(Regex, ReplacementIsLiteral) {
    struct Case { std::string_view pattern, subject, replacement, want; };
    for (auto [pattern, subject, replacement, want] : std::initializer_list<Case>{
             {R"((\d+))", "a 12 b 345", "$1", "a $1 b $1"},
             {R"(\d)", "x1y2", "\\0${0}", "x\\0${0}y\\0${0}"},
             {"aa", "aaaaa", "b", "bba"},
             {"нет", "ничего", "x", "ничего"},
             {R"(\d{4})", "карта 1234 и 5678", "<карта>", "карта <карта> и <карта>"},
         }) {
        SCOPED_TRACE(pattern);
        EXPECT_EQ(Regex::constant(pattern).replace_all(subject, replacement), want);
    }
}

TEST(Regex, EscapedTextMatchesItselfOnly) {
    for (std::string_view literal : {"a.b", "(1+1)*2?", "$100 ^x|y", "[a-z]{2}\\d", "ООО \"Ромашка\""}) {
        SCOPED_TRACE(literal);
        Regex re = Regex::constant(Regex::escape(literal));
        EXPECT_TRUE(re.matches(std::string("<<") + std::string(literal) + ">>"));
    }
    EXPECT_FALSE(Regex::constant(Regex::escape("a.b")).matches("axb"));
}

TEST(Regex, RunawayPatternIsNoMatchNotAFreeze) {
    auto re = Regex::compile(R"(^(a+)+$)");
    ASSERT_TRUE(re);
    std::string subject(40, 'a');
    subject += 'b';
    EXPECT_FALSE(re->matches(subject));
    EXPECT_EQ(re->replace_all(subject, "x"), subject);
    auto deep = Regex::compile(R"((?:(a)|b)*c)");
    ASSERT_TRUE(deep);
    EXPECT_FALSE(deep->matches(std::string(200000, 'a')));
}

// A user pattern measures its work: a look costs what the pattern tries, wherever it backtracks,
// and a look that costs too much is a limit; a program pattern measures nothing.
TEST(Regex, UserPatternsMeasureTheirWork) {
    auto plain = Regex::compile("RUS", {.user = true});
    ASSERT_TRUE(plain) << plain.error();
    Look found = plain->look("PYATEROCHKA 1317 KALUGA RUS");
    EXPECT_EQ(found.outcome, Outcome::yes);
    EXPECT_GT(found.work, 0u);
    auto behind = Regex::compile("(?<=KALUGA )RUS", {.user = true});
    ASSERT_TRUE(behind) << behind.error();
    Look counted = behind->look("PYATEROCHKA 1317 KALUGA RUS");
    EXPECT_EQ(counted.outcome, Outcome::yes);
    EXPECT_GT(counted.work, 0u);
    EXPECT_EQ(Regex::constant("RUS").look("PYATEROCHKA 1317 KALUGA RUS").work, 0u);

    // nested quantifiers on a line of words: one attempt runs out of work
    auto nested = Regex::compile(R"((?i)ЗЗ\s+(\w+\s?)+!)", {.user = true});
    ASSERT_TRUE(nested) << nested.error();
    EXPECT_EQ(nested->test("ЗЗ абвгдеёжзи абвгдеёжзи абвгдеёжзи абвгдеёжзи 17 #!"), Outcome::limit);
    EXPECT_EQ(nested->test("ЗЗ кино!"), Outcome::yes);
    // a look-ahead over the rest of the text at every place: no attempt is long, the look is
    std::string line;
    while (line.size() < 300) line += "абвгдеёжзи ";
    auto ahead = Regex::compile(R"((?=.*(?=.*x)))", {.user = true});
    ASSERT_TRUE(ahead) << ahead.error();
    EXPECT_EQ(ahead->test(line), Outcome::limit);
    EXPECT_EQ(ahead->test("abc x"), Outcome::yes);
    auto program = Regex::compile(R"((?=.*(?=.*x)))");
    ASSERT_TRUE(program) << program.error();
    EXPECT_EQ(program->test(line), Outcome::no);
    // every match of a scan counts toward one look
    Scan one = plain->scan("RUS");
    Scan three = plain->scan("RUS RUS RUS");
    EXPECT_EQ(three.found.size(), 3u);
    EXPECT_GT(three.work, 2 * one.work);
}

std::uint64_t work_of(std::string_view pattern, std::string_view subject) {
    auto re = Regex::compile(pattern, {.user = true});
    EXPECT_TRUE(re && re->runnable()) << pattern;
    if (!re) return 0;
    Look look = re->look(subject);
    EXPECT_NE(look.outcome, Outcome::limit) << pattern;
    return look.work;
}

std::string times(std::string_view piece, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += piece;
    return out;
}

// Each charge stands for work no call back shows, so each is needed: bytes a repeat passes over in
// one step (a possessive class over four hundred bytes), what a repeat of forty reads before it
// fails (only once the forty are found would a call back show them), what a back reference reads
// where it fails.
TEST(Regex, WorkTheEngineDoesBetweenItemsIsCharged) {
    std::string line = times("а", 400) + "#";
    // two call backs and the entry, beside 800 bytes passed
    EXPECT_GE(work_of("[^#]*+#", line), 800u);
    std::string short_runs = times(times("а", 39) + "б", 10);
    std::uint64_t forty = work_of("а{40}", short_runs), one = work_of("аб", short_runs);
    EXPECT_GT(forty, 10 * one);
    std::string words = times("абвгдеёжзи ", 40);
    std::uint64_t back = work_of(R"((\w+) \1ѣ)", words + "ѣ"), plain = work_of(R"((\w+) \wѣ)", words + "ѣ");
    EXPECT_GT(back, 3 * plain);
}

// Every spelling of a back reference is charged alike, up front.
TEST(Regex, EverySpellingOfABackReferenceIsCharged) {
    std::string words = times("абвгдеёжзи ", 40) + "ѣ";
    std::uint64_t numbered = work_of(R"((?<n>\w+) \1ѣ)", words);
    for (std::string_view pattern : {R"((?<n>\w+) \k<n>ѣ)", R"((?<n>\w+) \k{n}ѣ)", R"((?<n>\w+) \k'n'ѣ)",
                                     R"((?<n>\w+) \g{n}ѣ)", R"((?<n>\w+) \g1ѣ)", R"((?<n>\w+) \g{-1}ѣ)",
                                     R"((?P<n>\w+) (?P=n)ѣ)"}) {
        SCOPED_TRACE(pattern);
        EXPECT_EQ(work_of(pattern, words), numbered);
    }
    EXPECT_GT(numbered, 3 * work_of(R"((?<n>\w+) \wѣ)", words));
}

// Where the subject holds invalid UTF-8, the engine matches stretch by stretch and tells a call
// back the stretch's length, not the subject's: a back reference there is still charged at most the
// bytes left in the subject (once, a wrapped count charged it four billion units and a limit).
TEST(Regex, ABackReferenceIsChargedTheSubjectLeftWhereItHoldsInvalidUtf8) {
    std::string subject = ")b" + times("\xff", 11) + "\\1A\\\xba";
    for (std::string_view pattern : {R"(\1\C())", R"(\1A\460\CCCCCCCCC1())", R"((a)?\1\C)"}) {
        SCOPED_TRACE(pattern);
        auto re = Regex::compile(pattern, {.user = true});
        ASSERT_TRUE(re) << re.error();
        Look look = re->look(subject);
        EXPECT_NE(look.outcome, Outcome::limit);
        EXPECT_LT(look.work, 64 * Regex::kItemWork * subject.size());
    }
}

// The engine copies every capture group's offsets at each call back: a unit of work stays a unit
// of time only if each call back is charged its groups.
TEST(Regex, CaptureGroupsAreChargedAtEveryCallBack) {
    std::string line = times("абвгдеёжзи ", 20) + "ѣ";
    auto defined = [](std::size_t groups) { return "(?(DEFINE)" + times("(a)", groups) + ").ѣ"; };
    std::uint64_t one = work_of(defined(1), line), many = work_of(defined(Regex::kMostGroups), line);
    EXPECT_GT(many, 4 * one);
    auto past = Regex::compile(defined(Regex::kMostGroups + 1), {.user = true});
    ASSERT_TRUE(past) << past.error();
    EXPECT_FALSE(past->runnable());
    EXPECT_TRUE(Regex::compile(defined(Regex::kMostGroups + 1))->runnable());
}

// A class is tested member by member: a byte tested against a large class costs more than one
// against a small class, and so does a try that takes nothing; a class past the bound cannot run.
TEST(Regex, AClassIsChargedByItsSize) {
    auto members = [](std::size_t n) {
        std::string out;
        for (std::size_t i = 0; i < n; ++i) out += fmt::format("\\x{{{:X}}}", 0x4E00 + 3 * i);
        return out;
    };
    std::string line = times("абвгдеёжзи ", 20) + "ѣ";
    std::uint64_t small = work_of(R"([\w\s]*+#|ѣ)", line);
    std::string large = "[" + members(100) + R"(\w\s]*+#|ѣ)";
    ASSERT_LE(large.size(), Regex::kLargestClass);
    EXPECT_GT(work_of(large, line), 10 * small);
    // tried after every letter, and failing there at once
    EXPECT_GT(work_of("\\w[" + members(100) + "]ѣ", line), 2 * work_of(R"(\w[\x{4E00}]ѣ)", line));
    // one member past the bound, or a grapheme's read against a character's
    auto past = Regex::compile("[" + members(Regex::kLargestClass / 8) + "]", {.user = true});
    ASSERT_TRUE(past) << past.error();
    EXPECT_FALSE(past->runnable());
    // each byte passed forward, then walked back to the other branch
    EXPECT_GT(work_of(R"(\X*+#|ѣ)", line), 2 * work_of(R"(.*+#|ѣ)", line));
}

// A look-behind walks back over its length before its first item, and fails without trying one
// where the text before is too short: the walk is charged by the engine's own longest look-behind.
TEST(Regex, ALookBehindIsChargedItsWalkBack) {
    std::string line = times("абвгдеёжзи ", 9) + "ѣ";  // 191 bytes: shorter than the look-behinds
    std::uint64_t short_behind = work_of("(?<=б)ѣ", line);
    EXPECT_GT(work_of("(?<=" + times("б", 200) + ")ѣ", line), short_behind + line.size());
    EXPECT_GT(work_of("(?<!" + times("[^ѣ]", 200) + ")ѣ", line), short_behind + line.size());
}

// A script run reads again all its group took each time the group ends, after every backtrack into
// it, with only the call back at the group's end between: on a name whose scripts the run refuses,
// a run costs many times the same group without its check.
TEST(Regex, AScriptRunIsChargedWhatItReadsAgain) {
    std::string name = "б" + times("a", 100) + " ѣ";
    for (auto [run, without] : {std::pair{R"((*sr:\w+)ѣ)", R"((?:\w+)ѣ)"},
                                {R"((*script_run:\w+)ѣ)", R"((?:\w+)ѣ)"},
                                {R"((*asr:\w+)ѣ)", R"((?>\w+)ѣ)"},
                                {R"((*atomic_script_run:\w+)ѣ)", R"((?>\w+)ѣ)"}}) {
        SCOPED_TRACE(run);
        EXPECT_GT(work_of(run, name), 3 * work_of(without, name));
    }
}

// A (*SKIP:NAME) looks for its mark among the verbs on the way back each time it is backtracked
// onto: where no mark bears its name it passes them all, and is charged so.
TEST(Regex, ASkipToANamedMarkIsChargedTheVerbsItLooksThrough) {
    std::string word = times("a", 40) + " ѣ";
    for (std::string_view verb : {"(*MARK:A)", "(*:A)", "(*THEN)"}) {
        SCOPED_TRACE(verb);
        std::string loop = fmt::format("(?:{}\\w|b)+", verb);
        EXPECT_GT(work_of(loop + "(*SKIP:B)ѣ", word), 3 * work_of(loop + "ѣ", word));
    }
}

// A look costs its entry and the search for a place to start, whatever its items: a pattern whose
// character no text holds is charged, more on a longer text, and every match of a scan pays it.
TEST(Regex, EveryLookPaysItsEntryAndItsSearch) {
    std::string line = times("абвгдеёжзи ", 20);
    std::uint64_t short_text = work_of(R"(\x{1F600}17)", "абв"), long_text = work_of(R"(\x{1F600}17)", line);
    // a match call costs the engine more than many items, though it tries none: in a book each
    // pattern's code comes cold
    EXPECT_GT(work_of(R"(\x{1F600}17)", ""), 16 * Regex::kItemWork);
    EXPECT_GT(long_text, short_text + line.size() / 8);
    auto empty = Regex::compile("(?:)", {.user = true});
    ASSERT_TRUE(empty);
    Scan every = empty->scan("абвгд");
    EXPECT_EQ(every.found.size(), 6u);
    EXPECT_GE(every.work, 6 * short_text);
}

// Bounds no person reaches: a pattern past them reads but cannot run (the save check refuses it,
// a book sets it aside); a program pattern is never bounded.
TEST(Regex, APatternPastTheBoundsNoPersonReachesCannotRun) {
    std::string longest = times("а", Regex::kLongestPattern / 2);
    auto fits = Regex::compile(longest, {.user = true});
    ASSERT_TRUE(fits);
    EXPECT_TRUE(fits->runnable());
    auto past = Regex::compile(longest + "б", {.user = true});
    ASSERT_TRUE(past);
    EXPECT_FALSE(past->runnable());
    EXPECT_EQ(past->test(longest + "б"), Outcome::limit);
    EXPECT_TRUE(Regex::compile(longest + "б")->matches(longest + "б"));
}

// A user pattern whose measured form passes the engine's bound on a compiled pattern (it is about
// twice the plain one) compiles all the same, as one that cannot run: every look is a limit, and
// nothing stops the program.
TEST(Regex, APatternTooLargeToMeasureCannotRun) {
    for (std::string_view pattern : {"(?=З)(?:аб){4000}", "(?<=ЗЗ)(?:аб){4000}", "(а)(?:\\1б){4000}"}) {
        SCOPED_TRACE(pattern);
        auto plain = Regex::compile(pattern);
        ASSERT_TRUE(plain) << plain.error();
        EXPECT_TRUE(plain->runnable());
        auto user = Regex::compile(pattern, {.user = true});
        ASSERT_TRUE(user) << user.error();
        EXPECT_FALSE(user->runnable());
        EXPECT_EQ(user->test("Заб"), Outcome::limit);
        EXPECT_FALSE(user->matches("Заб"));
        EXPECT_TRUE(user->scan("Заб").limit);
    }
    auto small = Regex::compile("(?=З)(?:аб){40}", {.user = true});
    ASSERT_TRUE(small);
    EXPECT_TRUE(small->runnable());
}

// A compiled pattern's footprint grows with what it compiles to, and a user pattern holds its
// measured form beside the plain one, and the costs of its items, until it is released: then it
// holds its plain form alone, reads, and cannot run.
TEST(Regex, FootprintCountsEveryFormKept) {
    auto small = Regex::compile("ab");
    auto large = Regex::compile("(?:ab){400}");
    auto user = Regex::compile("(?<n>ab){400}", {.user = true});
    ASSERT_TRUE(small && large && user);
    EXPECT_GT(small->footprint(), 0u);
    EXPECT_GT(large->footprint(), small->footprint() + 3000);
    EXPECT_GT(user->footprint(), large->footprint() + 3000);
    Regex copy = *user;
    user->release();
    for (const Regex& released : {*user, copy}) {
        EXPECT_FALSE(released.runnable());
        EXPECT_LT(released.footprint(), large->footprint() + 1000);
        EXPECT_EQ(released.test(std::string(800, 'a') + "ab"), Outcome::limit);
        EXPECT_EQ(released.group_index("n"), 1u);
    }
    auto unrunnable = Regex::compile("(?=З)(?:аб){4000}", {.user = true});
    ASSERT_TRUE(unrunnable);
    EXPECT_GT(unrunnable->footprint(), 0u);
    // what each place of a user pattern's text costs, kept beside the forms: a comment compiles
    // to nothing
    std::string commented = "ab(?#" + std::string(3000, '-') + ")";
    auto plain = Regex::compile(commented);
    auto measured = Regex::compile(commented, {.user = true});
    ASSERT_TRUE(plain && measured);
    EXPECT_GT(measured->footprint(), plain->footprint() + 3000);
}

// The save check's probes are led by the text each alternative opens with, a class shown by one of
// its members, a repeated character its least number of times, a group that may be left out left
// out, a character given in numbers as itself; a plain text leads nowhere. No probe is longer than
// asked, and a book without texts gives none.
TEST(RegexProbes, ProbesAreLedByTheTextEachAlternativeOpensWith) {
    struct Case {
        std::string_view pattern;
        std::vector<std::string_view> leads;
    };
    for (const auto& [pattern, leads] : std::vector<Case>{
             {R"((?i)ZZMARK|ZZCOSTLY\d (\w+\s?)+!)", {"ZZCOSTLY7 a", "ZZCOSTLY7 7"}},
             {R"((?i)Оплата в.*.*RUS\d)", {"Оплата вR"}},
             {R"((?:Оплата|Покупка) \d{4} (\w+)+!)", {"Оплата 7777 a", "Покупка 7777 a"}},
             {R"(^\bООО\s«[«"](\w+)+»)", {"ООО ««a"}},
             {R"(ИНН\Q.\E[0-9]{2}(?#код)(?=\d)(\d+)+x)", {"ИНН.007"}},
             {R"(a(?:b|c(?:d|e))f(\w+)+)", {"abfa", "acdfa", "acefa"}},
             {R"((?<name>Зерно) (?i:кофе)\.(\w+)+\d)", {"Зерно кофе.a"}},
             {R"((?i)ЗЗ\s+(\w+\s?)+!)", {"ЗЗ a"}},
             {R"((?i)ЗЗ?З (\w+\s?)+!)", {"ЗЗ a"}},
             {R"((?i)ЗЗ{1,2} (\w+\s?)+!)", {"ЗЗ a"}},
             {R"((?i)Z{2,2}\d (\w+\s?)+!)", {"ZZ7 a"}},
             {R"((?i)\x{5A}\x{5A}\d (\w+\s?)+!)", {"ZZ7 a"}},
             {R"((?i)ЗЗ\N{U+0020}(\w+\s?)+!)", {"ЗЗ a"}},
             {R"((?i)(?x) ЗЗ \  (\w+ \s?)+ !)", {"ЗЗ a"}},
             {R"((?i)KFC(?: \d+)? (\w+\s?)+$)", {"KFC a"}},
             {R"((?i)(?:ZZ)?COSTLY (\w+\s?)+$)", {"COSTLY a"}},
             {R"((?i)PYATEROCHKA \d+ (\w+\s?)+$)", {"PYATEROCHKA 7 a"}},
         }) {
        SCOPED_TRACE(pattern);
        std::vector<std::string> probes = regex_probes::probes(pattern, 120);
        for (std::string_view lead : leads) {
            SCOPED_TRACE(lead);
            EXPECT_TRUE(std::ranges::any_of(probes, [&](const std::string& p) { return p.starts_with(lead); }));
        }
        for (const std::string& probe : probes) EXPECT_LE(text::length(probe), 120u) << probe;
        EXPECT_TRUE(regex_probes::probes(pattern, 0).empty());
    }
    for (std::string_view plain : {R"((?i)ZERNO\ COFFEE)", R"((?i)Иванов И\b)", R"(\bMCC58(?:12|13)\b|ZZMARK)"}) {
        SCOPED_TRACE(plain);
        std::string_view opening = plain.substr(plain.find_first_not_of(R"((?i)\b)"), 4);
        for (const std::string& probe : regex_probes::probes(plain, 120)) EXPECT_FALSE(probe.starts_with(opening));
    }
    for (const std::string& probe : regex_probes::probes("(?i)a", 1000)) EXPECT_LE(text::length(probe), regex_probes::kLongest);
}

TEST(Regex, RepeatedGroupsMatchOnLongLines) {
    Regex re = Regex::constant(R"(^(?:(a)|b)*$)");
    for (std::size_t n : {1000u, 20000u, 100000u}) {
        SCOPED_TRACE(n);
        EXPECT_TRUE(re.matches(std::string(n, 'a')));
    }
    std::thread other([&] { EXPECT_TRUE(re.matches(std::string(20000, 'b'))); });
    other.join();
}

TEST(Regex, InvalidUtf8SubjectIsMatchedWhereValid) {
    Regex re = Regex::constant(R"(\d+)");
    EXPECT_EQ(texts(re.find_all("12\xff" "34")), (std::vector<std::string>{"12", "34"}));
    EXPECT_EQ(Regex::constant("").find_all("\xff\xfe").size(), 3u);
}

const Regex& shared_amount() {
    static const Regex re = Regex::constant(R"((?<![\d.])-?\d{1,3}(?:\s\d{3})*,\d{2}(?!\d))");
    return re;
}

const Regex& shared_date() {
    static const Regex re = Regex::constant(R"(\b\d{2}\.\d{2}\.\d{4}\b)", {.caseless = true});
    return re;
}

TEST(Regex, SharedPatternsCompileOnceFromManyThreads) {
    constexpr int kThreads = 8;
    std::vector<int> hits(kThreads, 0);
    std::vector<const Regex*> seen(kThreads, nullptr);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &hits, &seen] {
            seen[t] = &shared_amount();
            for (int i = 0; i < 200; ++i) {
                hits[t] += int(shared_amount().find_all("05.03.2024 списание 1 234,56 и -7,00").size());
                hits[t] += shared_date().matches("05.03.2024") ? 1 : 0;
            }
        });
    }
    for (auto& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(hits[t], 600);
        EXPECT_EQ(seen[t], seen[0]);
    }
}

}  // namespace
}  // namespace vornelok
