#include "core/judge.hpp"

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace vornelok::judge {
namespace {

// The save check refuses a limit on any text; a book sets a pattern aside past a handful of them.
// Both past the budget.
TEST(Judge, OneVerdictForTheSaveCheckAndTheBook) {
    for (std::size_t limits : {0u, 1u, 8u, 9u, 16u}) {
        SCOPED_TRACE(limits);
        Verdict v = verdict({.work = 0, .limit_texts = limits}, 100);
        EXPECT_EQ(v.refused, limits > 0);
        EXPECT_EQ(v.set_aside, limits > kHandful);
    }
    std::size_t texts = 10'000;
    EXPECT_EQ(budget(texts), kStepsPerText * texts);
    EXPECT_EQ(budget(3), kLeastBudget);
    EXPECT_FALSE(verdict({.work = budget(texts), .limit_texts = 0}, texts).set_aside);
    Verdict over = verdict({.work = budget(texts) + 1, .limit_texts = 0}, texts);
    EXPECT_TRUE(over.refused);
    EXPECT_TRUE(over.set_aside);
}

// An alias's look costs the bytes its replacement adds; one that would make the text more than
// four times longer, and longer than a few kilobytes, is a limit.
TEST(Judge, AliasLookCountsWhatItsReplacementAdds) {
    auto every = Regex::compile(R"([^\n])", {.user = true});
    ASSERT_TRUE(every) << every.error();
    std::string text = "Оплата в PYATEROCHKA 770 KRASNODAR RUS";
    Seen short_label = alias_look(*every, "ab", text);
    EXPECT_EQ(short_label.outcome, Outcome::yes);
    Seen long_label = alias_look(*every, std::string(500, 'd'), text);
    EXPECT_EQ(long_label.outcome, Outcome::limit);
    EXPECT_GT(long_label.work, short_label.work);
    auto one = Regex::compile("PYATEROCHKA", {.user = true});
    ASSERT_TRUE(one) << one.error();
    Scan scan;
    Seen named = alias_look(*one, std::string(500, 'd'), text, &scan);
    EXPECT_EQ(named.outcome, Outcome::yes);
    EXPECT_EQ(scan.found.size(), 1u);
}

// A text met again counts once; a pattern is set aside once past the handful or the budget, and
// the final verdict agrees; given verdicts record nothing.
TEST(Judge, TalliesCountDistinctTexts) {
    Tallies tallies(2, 100);
    Seen limit{Outcome::limit, 10};
    for (int again = 0; again < 3; ++again)
        for (std::size_t k = 0; k < kHandful; ++k) tallies.add(0, "текст " + std::to_string(k), limit);
    EXPECT_FALSE(tallies.aside(0));
    EXPECT_EQ(tallies.tally(0).limit_texts, kHandful);
    EXPECT_EQ(tallies.tally(0).work, 3 * kHandful * 10);
    tallies.add(0, "последний", limit);
    EXPECT_TRUE(tallies.aside(0));
    tallies.add(1, "дорогой", {Outcome::no, budget(100) + 1});
    EXPECT_TRUE(tallies.aside(1));
    EXPECT_EQ(tallies.set_aside(100), (std::vector<char>{1, 1}));

    Tallies fixed(std::vector<char>{0, 1});
    EXPECT_FALSE(fixed.counting());
    for (std::size_t k = 0; k < 3 * kHandful; ++k) fixed.add(0, std::to_string(k), limit);
    EXPECT_FALSE(fixed.aside(0));
    EXPECT_TRUE(fixed.aside(1));
    EXPECT_EQ(fixed.set_aside(100), (std::vector<char>{0, 1}));
}

// Looks taken by several threads come to the tally one thread takes.
TEST(Judge, TalliesFromManyThreadsAgreeWithOne) {
    auto tally = [](std::size_t threads) {
        Tallies tallies(1, 1000);
        std::vector<std::jthread> workers;
        for (std::size_t w = 0; w < threads; ++w)
            workers.emplace_back([&, w] {
                for (std::size_t k = w; k < 1000; k += threads)
                    tallies.add(0, std::to_string(k % 5), {k % 200 == 0 ? Outcome::limit : Outcome::no, 7});
            });
        workers.clear();
        return tallies.tally(0);
    };
    Tally one = tally(1), eight = tally(8);
    EXPECT_EQ(eight.work, one.work);
    EXPECT_EQ(eight.limit_texts, one.limit_texts);
    EXPECT_EQ(one.work, 7000u);
}

// The save check reads the book's texts once each, whatever their order and repeats, and cuts its
// probes to the longest of them: a book of short texts refuses a shape only its own texts show.
TEST(Judge, SaveCheckJudgesTheBooksDistinctTexts) {
    auto nested = Regex::compile(R"((?i)(\w+\s?)+!)", {.user = true});
    ASSERT_TRUE(nested) << nested.error();
    auto look = [&](std::string_view text) { return rule_look(*nested, text); };
    std::vector<std::string_view> short_texts{"Перевод себе", "", "Перевод себе", "Кафе!"};
    EXPECT_TRUE(save_check("re:(\\w+\\s?)+!", *nested, look, short_texts));
    std::vector<std::string_view> long_texts{"Перевод себе", "абвгдеёжзи абвгдеёжзи абвгдеёжзи абвгдеёжзи 17 #"};
    auto refused = save_check("re:(\\w+\\s?)+!", *nested, look, long_texts);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "шаблон слишком сложный: re:(\\w+\\s?)+!");
    EXPECT_EQ(distinct(short_texts), (std::vector<std::string_view>{"Перевод себе", "Кафе!"}));
}

}  // namespace
}  // namespace vornelok::judge
