#include "core/judge.hpp"

#include <algorithm>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/category/categories.hpp"

namespace vornelok::judge {
namespace {

constexpr std::uint64_t kBudget = 1'000'000;

constexpr std::size_t kRoom = 1 << 20;

// Patterns of a person, runnable and small, the later the newer.
std::vector<Entrant> entrants(std::size_t count) {
    std::vector<Entrant> out;
    for (std::size_t i = 0; i < count; ++i) out.push_back({.age = i, .footprint = 1000});
    return out;
}

// A panel of `count` such patterns.
Panel panel_of(std::size_t count, std::uint64_t budget = kBudget) { return Panel(entrants(count), budget, kRoom); }

constexpr Progress kAll{100, 100};

// One look, on the panel at once.
void add(Panel& panel, std::size_t pattern, std::string_view text, const Seen& seen) {
    Sheet sheet(panel);
    sheet.add(pattern, text, seen);
}

// A budget is per operation and kind, and never below the least; the allowance grows with the
// share of the book seen, runs ahead of it, and is the whole budget once every text is seen.
TEST(Judge, TheAllowanceRunsAheadOfTheTextsSeenUpToTheBudget) {
    EXPECT_EQ(budget(Kind::alias, 100'000), kAliasWorkPerOp * 100'000);
    EXPECT_EQ(budget(Kind::rule, 100'000), kRuleWorkPerOp * 100'000);
    EXPECT_EQ(budget(Kind::rule, 3), kLeastBudget);
    std::uint64_t last = 0;
    for (std::uint64_t done = 0; done <= 100; done += 5) {
        std::uint64_t now = allowance(kBudget, {done, 100});
        EXPECT_GE(now, last);
        if (done < 100) {
            EXPECT_GT(now, kBudget * done / 100);
        }
        EXPECT_LE(now, kBudget);
        last = now;
    }
    EXPECT_EQ(allowance(kBudget, kAll), kBudget);
    EXPECT_EQ(allowance(kBudget, {0, 0}), kBudget);
    EXPECT_EQ(allowance(~std::uint64_t{0} / 2, {1, 3}), allowance(~std::uint64_t{0} / 2, {1, 3}));
}

// A limit on any text refuses a pattern at save; a book sets it aside past a handful of distinct
// texts, a text met again counting once. Work alone past the allowance sets it aside and refuses
// it; a pattern that cannot run is both from the start. Given verdicts record nothing.
TEST(Judge, APatternIsSetAsidePastAHandfulOfLimitTextsOrAloneOverTheAllowance) {
    std::vector<Entrant> four = entrants(4);
    four[3].runnable = false;
    Panel panel(four, kBudget, kRoom);
    EXPECT_TRUE(panel.aside(3));
    EXPECT_TRUE(panel.refused(3));
    Seen limit{Outcome::limit, 10};
    for (int again = 0; again < 3; ++again)
        for (std::size_t k = 0; k < kHandful; ++k) add(panel, 0, "текст " + std::to_string(k), limit);
    add(panel, 1, "один", limit);
    add(panel, 2, "дорогой", {Outcome::yes, kBudget / 2});
    panel.decide({50, 100});
    EXPECT_FALSE(panel.aside(0));
    EXPECT_TRUE(panel.refused(0));
    EXPECT_EQ(panel.tally(0).limit_texts, kHandful);
    EXPECT_EQ(panel.tally(0).work, 3 * kHandful * 10);
    EXPECT_FALSE(panel.aside(1));
    EXPECT_TRUE(panel.refused(1));
    EXPECT_FALSE(panel.aside(2));
    EXPECT_FALSE(panel.refused(2));

    add(panel, 0, "последний", limit);
    add(panel, 2, "ещё дороже", {Outcome::yes, kBudget});
    panel.decide(kAll);
    EXPECT_EQ(panel.set_aside(), (std::vector<char>{1, 0, 1, 1}));
    EXPECT_TRUE(panel.refused(2));

    Panel fixed(std::vector<char>{0, 1});
    EXPECT_FALSE(fixed.counting());
    for (std::size_t k = 0; k < 3 * kHandful; ++k) add(fixed, 0, std::to_string(k), limit);
    fixed.decide(kAll);
    EXPECT_EQ(fixed.set_aside(), (std::vector<char>{0, 1}));
    EXPECT_FALSE(fixed.refused(0));
}

// Patterns each within the budget but past it together: the costliest go first, among equals the
// newest, until the rest fit; the cheap ones stay, and none of them is refused at save.
TEST(Judge, PatternsPastTheBudgetTogetherLoseTheCostliestFirst) {
    struct Case {
        std::vector<std::uint64_t> work;
        std::vector<char> aside;
    };
    for (const Case& c : std::initializer_list<Case>{
             {{100, 400'000, 400'000, 300'000}, {0, 0, 1, 0}},
             {{100, 600'000, 300'000, 300'000}, {0, 1, 0, 0}},
             {{100, 500'000, 500'000, 500'000}, {0, 0, 1, 1}},
             {{900'000, 200'000, 200'000, 200'000}, {1, 0, 0, 0}},
             {{400'000, 400'000, 400'000, 400'000}, {0, 0, 1, 1}},
         }) {
        Panel panel = panel_of(c.work.size());
        for (std::size_t i = 0; i < c.work.size(); ++i) add(panel, i, "текст", {Outcome::yes, c.work[i]});
        panel.decide(kAll);
        EXPECT_EQ(panel.set_aside(), c.aside) << ::testing::PrintToString(c.work);
        for (std::size_t i = 0; i < c.work.size(); ++i) EXPECT_FALSE(panel.refused(i));
    }
}

// What patterns set aside for their cost together had spent, past half the allowance, is owed by
// a person's patterns kept, up to half the allowance: the costliest of them go too, but never one
// that costs nothing, never one of the program's own, never for what a pattern set aside alone had
// spent, and not on a small book, whose budget costs next to nothing. Work in thousandths of the
// budget.
TEST(Judge, WhatPatternsSetAsideTogetherHadSpentIsOwedByAPersonsPatterns) {
    struct Case {
        std::vector<std::vector<std::uint64_t>> rounds;  // the work each pattern adds, a decision after each
        std::vector<char> builtin;
        std::vector<char> aside;
        bool limits = false;  // 0's first work comes as limits on more than a handful of texts
        bool small = false;   // a budget under the least one
    };
    for (const Case& c : std::initializer_list<Case>{
             // 0 goes for its cost; then 1 and the built-in 3 fit, but not with 0's 900 past about 500
             {{{900, 200, 0, 100}, {0, 300, 0, 100}}, {0, 0, 0, 1}, {1, 1, 0, 0}},
             // the same without 0's spending earlier: 1 is kept
             {{{0, 200, 0, 100}, {0, 300, 0, 100}}, {0, 0, 0, 1}, {0, 0, 0, 0}},
             // the same on a small book: 1 is kept
             {{{900, 200, 0, 100}, {0, 300, 0, 100}}, {0, 0, 0, 1}, {1, 0, 0, 0}, false, true},
             // 1 goes, then 0 for what 1 had spent; 2 is owed more than the allowance, but pays half
             // of it at most, and fits
             {{{900, 900, 0, 0}, {0, 0, 0, 0}, {0, 0, 50, 200}}, {0, 0, 0, 1}, {1, 1, 0, 0}},
             // the same, and then the built-in one is past it: it stays, and so does 2, costing nothing
             {{{900, 900, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 700}}, {0, 0, 0, 1}, {1, 1, 0, 0}},
             // 0 goes alone, past the allowance: it owes nothing, and 1 is kept
             {{{1'200, 200, 0, 100}, {0, 500, 0, 100}}, {0, 0, 0, 1}, {1, 0, 0, 0}},
             // 0 goes alone, for its limits: the same
             {{{900, 200, 0, 100}, {0, 500, 0, 100}}, {0, 0, 0, 1}, {1, 0, 0, 0}, true},
         }) {
        const std::uint64_t budget = c.small ? kBudget : 100 * kLeastBudget;
        std::vector<Entrant> four = entrants(4);
        for (std::size_t i = 0; i < 4; ++i) four[i].builtin = c.builtin[i] != 0;
        Panel panel(four, budget, kRoom);
        for (const std::vector<std::uint64_t>& round : c.rounds) {
            for (std::size_t i = 0; i < 4; ++i) {
                if (panel.aside(i)) continue;
                const std::uint64_t work = round[i] * (budget / 1000);
                if (i > 0 || !c.limits) {
                    add(panel, i, "текст", {Outcome::no, work});
                    continue;
                }
                for (std::size_t k = 0; k <= kHandful; ++k)
                    add(panel, i, std::to_string(k), {Outcome::limit, work / (kHandful + 1)});
            }
            panel.decide(kAll);
        }
        EXPECT_EQ(panel.set_aside(), c.aside) << ::testing::PrintToString(c.rounds) << c.small;
    }
}

// Past the budget, a person's patterns are set aside before the program's own, however costly
// those are; among a person's, the costliest first.
TEST(Judge, APersonsPatternsGoBeforeTheBuiltInOnes) {
    struct Case {
        std::vector<std::uint64_t> work;
        std::vector<char> builtin;
        std::vector<char> aside;
    };
    for (const Case& c : std::initializer_list<Case>{
             {{600'000, 100'000, 500'000}, {1, 0, 1}, {1, 1, 0}},
             {{600'000, 300'000, 300'000}, {1, 0, 0}, {0, 0, 1}},
             {{900'000, 200'000, 50'000}, {1, 1, 0}, {1, 0, 1}},
             {{400'000, 400'000, 400'000}, {1, 1, 1}, {0, 0, 1}},
         }) {
        std::vector<Entrant> three = entrants(3);
        for (std::size_t i = 0; i < 3; ++i) three[i].builtin = c.builtin[i] != 0;
        Panel panel(three, kBudget, kRoom);
        for (std::size_t i = 0; i < 3; ++i) add(panel, i, "текст", {Outcome::yes, c.work[i]});
        panel.decide(kAll);
        EXPECT_EQ(panel.set_aside(), c.aside) << ::testing::PrintToString(c.work) << ::testing::PrintToString(c.builtin);
    }
}

// What the patterns hold compiled counts against the room: past it, the costliest are set aside
// from the start, a person's first; one past the room alone is refused too.
TEST(Judge, CompiledSizeCountsAgainstTheRoom) {
    struct Case {
        std::vector<std::size_t> footprint;
        std::vector<char> builtin;
        std::vector<char> aside;
        std::vector<char> refused;
    };
    for (const Case& c : std::initializer_list<Case>{
             {{300, 300, 300}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
             {{500, 400, 300}, {0, 0, 0}, {1, 0, 0}, {0, 0, 0}},
             {{500, 400, 400}, {0, 0, 0}, {1, 0, 0}, {0, 0, 0}},
             {{400, 400, 400}, {0, 0, 0}, {0, 0, 1}, {0, 0, 0}},
             {{500, 400, 300}, {1, 0, 1}, {0, 1, 0}, {0, 0, 0}},
             {{1'001, 10, 10}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}},
         }) {
        std::vector<Entrant> three = entrants(3);
        for (std::size_t i = 0; i < 3; ++i) {
            three[i].footprint = c.footprint[i];
            three[i].builtin = c.builtin[i] != 0;
        }
        Panel panel(three, kBudget, 1'000);
        EXPECT_EQ(panel.set_aside(), c.aside) << ::testing::PrintToString(c.footprint);
        for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(panel.refused(i), c.refused[i] != 0) << i;
    }
    // The patterns of a book: each kind within a quarter of what a plain book peaks at per operation,
    // and never less than what the built-in rules hold as a book stores them, many times over.
    EXPECT_EQ(room(100'000), 100'000 * kRoomPerOp);
    EXPECT_EQ(room(10), kLeastRoom);
    std::size_t builtin = 0;
    for (const category::Rule& rule : category::Categories::seeded().rules) builtin += rule.footprint();
    EXPECT_LT(builtin, kLeastRoom / 4);
    EXPECT_GT(builtin, 0u);
}

// Patterns admitted to a room one by one, as they compile, are turned away as the panel would set
// them aside for its room, in whatever order they come, and once each is admitted those kept hold
// no more than the room: the panel then finds nothing more to set aside.
TEST(Judge, ARoomFilledOneByOneTurnsAwayWhatThePanelWould) {
    std::mt19937 random(71);
    for (int round = 0; round < 300; ++round) {
        std::vector<Entrant> all = entrants(1 + random() % 12);
        for (Entrant& e : all) {
            e.footprint = 1 + random() % 400;
            e.builtin = random() % 4 == 0;
            e.runnable = random() % 10 != 0;
        }
        std::ranges::shuffle(all, random);  // the ages in any order
        std::size_t bytes = 200 + random() % 1200;
        Room room(bytes);
        std::vector<char> away(all.size(), 0), kept(all.size(), 0);
        for (std::size_t i = 0; i < all.size(); ++i) {
            kept[i] = all[i].runnable;
            for (std::size_t gone : room.admit(i, all[i])) {
                EXPECT_FALSE(away[gone]) << gone;
                away[gone] = 1;
                kept[gone] = 0;
            }
            std::size_t held = 0;
            for (std::size_t j = 0; j <= i; ++j) held += kept[j] ? all[j].footprint : 0;
            ASSERT_LE(held, bytes) << round;
        }
        Panel panel(all, kBudget, bytes);
        for (std::size_t i = 0; i < all.size(); ++i) EXPECT_EQ(panel.aside(i), away[i] || !all[i].runnable) << round;
        for (Entrant& e : all) e.runnable = e.runnable && !away[&e - all.data()];
        EXPECT_EQ(Panel(all, kBudget, bytes).set_aside(), panel.set_aside()) << round;
    }
}

// A room sized by the book's operations counts them only once its patterns pass the least room,
// once, and holds what that many operations allow.
TEST(Judge, ARoomCountsTheBookOnlyPastTheLeastRoom) {
    int counted = 0;
    Room room([&] {
        ++counted;
        return std::size_t{200'000};
    });
    Entrant quarter{.footprint = kLeastRoom / 4};
    for (std::size_t i = 0; i < 4; ++i) EXPECT_TRUE(room.admit(i, quarter).empty());
    EXPECT_EQ(counted, 0);
    for (std::size_t i = 4; i < 8; ++i) EXPECT_TRUE(room.admit(i, quarter).empty());
    EXPECT_EQ(counted, 1);
    std::size_t admitted = 8;
    while (room.admit(admitted, quarter).empty()) ++admitted;
    EXPECT_EQ(admitted, judge::room(200'000) / quarter.footprint);
    EXPECT_EQ(counted, 1);
}

// A look is bounded by what is left of the budget to its pattern, less what its sheet added since
// the last decision: a pattern that runs away on every text spends about the budget before the
// first decision, not the bound of a look on each text of the round, and is set aside there.
TEST(Judge, NoPatternSpendsPastTheBudgetBeforeADecision) {
    auto runaway = Regex::compile("(?:a|aa)+$", {.caseless = false, .user = true});
    ASSERT_TRUE(runaway) << runaway.error();
    const std::string text = std::string(40, 'a') + "b";
    ASSERT_EQ(runaway->look(text).outcome, Outcome::limit);
    constexpr std::uint64_t kSmall = 300'000;
    Panel panel = panel_of(1, kSmall);
    {
        Sheet sheet(panel);
        for (std::size_t t = 0; t < kFirstRound; ++t) sheet.add(0, text, rule_look(*runaway, text, sheet.most(0)));
    }
    // The look that passed what was left stops within an item of it; each later one at its first,
    // having paid its entry and its search.
    const std::uint64_t entry = Regex::kEntryWork + text.size() / Regex::kSearchBytesPerUnit;
    EXPECT_LE(panel.tally(0).work, kSmall + kFirstRound * (8 * Regex::kItemWork + entry));
    EXPECT_GT(panel.tally(0).work, kSmall);
    panel.decide({kFirstRound, 100'000});
    EXPECT_EQ(panel.set_aside(), std::vector<char>{1});
    EXPECT_TRUE(panel.refused(0));

    // After a decision a sheet starts afresh: what is left is the budget less the tally.
    Panel fresh = panel_of(2, kSmall);
    Sheet sheet(fresh);
    sheet.add(0, "текст", {Outcome::no, 100'000});
    EXPECT_EQ(sheet.most(0), kSmall - 100'000);
    EXPECT_EQ(sheet.most(1), kSmall);
    sheet.flush();
    fresh.decide({50, 100});
    EXPECT_EQ(sheet.most(0), kSmall - 100'000);
    // Verdicts already known bound a look by the engine's own bound only.
    Panel fixed(std::vector<char>{0});
    EXPECT_EQ(Sheet(fixed).most(0), Regex::kWorkPerLook);
}

// Where a round's end is known, what is left to a pattern in it is what is left of the allowance
// at that end: a pattern costly on every text spends about that share before the first decision,
// not the whole budget, and is set aside there all the same.
TEST(Judge, ARoundIsBoundedByTheAllowanceAtItsEnd) {
    auto costly = Regex::compile("(?:a|aa)+$", {.caseless = false, .user = true});
    ASSERT_TRUE(costly) << costly.error();
    const std::string text = std::string(40, 'a') + "b";
    constexpr std::size_t kTexts = 100'000, kLooks = 1'000;  // a look costs it ~160,000 units
    const std::uint64_t whole = budget(Kind::rule, kTexts);
    const Progress first{kFirstRound, kTexts};
    Panel panel = panel_of(2, whole);
    panel.bound_round(first);
    {
        Sheet sheet(panel);
        EXPECT_EQ(sheet.most(1), allowance(whole, first));
        for (std::size_t t = 0; t < kLooks; ++t) sheet.add(0, text, rule_look(*costly, text, sheet.most(0)));
    }
    const std::uint64_t entry = Regex::kEntryWork + text.size() / Regex::kSearchBytesPerUnit;
    EXPECT_GT(panel.tally(0).work, allowance(whole, first));
    EXPECT_LE(panel.tally(0).work, allowance(whole, first) + kLooks * (8 * Regex::kItemWork + entry));
    panel.decide(first);
    EXPECT_EQ(panel.set_aside(), (std::vector<char>{1, 0}));
    EXPECT_TRUE(panel.refused(0));

    // A decision opens the next round on the whole budget; its bound then takes the new allowance,
    // less what the pattern spent.
    Sheet sheet(panel);
    sheet.add(1, "текст", {Outcome::no, 1000});
    sheet.flush();
    panel.decide({2 * kFirstRound, kTexts});
    EXPECT_EQ(sheet.most(1), whole - 1000);
    panel.bound_round({4 * kFirstRound, kTexts});
    EXPECT_EQ(sheet.most(1), allowance(whole, {4 * kFirstRound, kTexts}) - 1000);
}

// A sheet that has seen a pattern hit its limit on more than a handful of distinct texts looks at it
// no more: the panel sets it aside at its next decision whatever the other sheets saw, so a
// runaway costs a round a handful of looks, not one on every text.
TEST(Judge, ASheetStopsLookingAtAPatternSureToBeSetAside) {
    Panel panel = panel_of(2);
    Sheet sheet(panel);
    const Seen limit{Outcome::limit, 10};
    for (std::size_t k = 0; k < kHandful; ++k) {
        sheet.add(0, "текст " + std::to_string(k), limit);
        sheet.add(0, "текст 0", limit);  // a text met again counts once
    }
    EXPECT_FALSE(sheet.aside(0));
    sheet.add(0, "последний", limit);
    EXPECT_TRUE(sheet.aside(0));
    EXPECT_FALSE(sheet.aside(1));
    EXPECT_FALSE(panel.aside(0));
    sheet.flush();
    panel.decide({50, 100});
    EXPECT_EQ(panel.set_aside(), (std::vector<char>{1, 0}));

    auto runaway = Regex::compile("(?:a|aa)+$", {.caseless = false, .user = true});
    ASSERT_TRUE(runaway) << runaway.error();
    Panel book = panel_of(1, ~std::uint64_t{0} / 4);
    {
        Sheet looks(book);
        for (std::size_t t = 0; t < kFirstRound; ++t) {
            if (looks.aside(0)) continue;
            const std::string text = std::string(40 + t, 'a') + "b";
            looks.add(0, text, rule_look(*runaway, text, looks.most(0)));
        }
    }
    EXPECT_EQ(book.tally(0).limit_texts, kHandful + 1);
    EXPECT_LE(book.tally(0).work, (kHandful + 1) * (Regex::kWorkPerLook + 100 * Regex::kItemWork));
}

// Early in the book a pattern may spend ahead of its share; one that spends at many times the
// budget's pace is set aside at once and looked at no more.
TEST(Judge, EarlyRoundsAllowAShareOfTheBudget) {
    Panel panel = panel_of(2);
    add(panel, 0, "ранний", {Outcome::yes, kBudget / 8});
    add(panel, 1, "дорогой", {Outcome::yes, kBudget / 4});
    panel.decide({5, 100});
    EXPECT_EQ(panel.set_aside(), (std::vector<char>{0, 1}));
    EXPECT_TRUE(panel.refused(1));
}

// Rounds start small and double: a pattern spending two hundred times its share of the budget on
// every text is set aside after the first few texts, not after a thirty-second of the book.
TEST(Judge, APatternFarPastItsShareIsCaughtAfterTheFirstRound) {
    constexpr std::size_t kTexts = 100'000;
    const std::size_t size = round_size(kTexts);
    Panel panel = panel_of(1, budget(Kind::rule, kTexts));
    std::size_t looked = 0;
    for (std::size_t begin = 0, end = next_round_end(0, size); begin < kTexts;
         begin = end, end = next_round_end(end, size)) {
        Sheet sheet(panel);
        for (std::size_t t = begin; t < std::min(end, kTexts); ++t) {
            if (sheet.aside(0)) break;
            sheet.add(0, "текст", {Outcome::no, 200 * kRuleWorkPerOp});
            ++looked;
        }
        sheet.flush();
        panel.decide({std::min(end, kTexts), kTexts});
    }
    EXPECT_EQ(panel.set_aside(), std::vector<char>{1});
    EXPECT_EQ(looked, kFirstRound);
}

// Rounds of looks taken by several threads, with patterns set aside part-way, come to the verdicts
// and tallies one thread takes: what a round adds is summed before the panel decides.
TEST(Judge, RoundsOnManyThreadsAgreeWithOne) {
    constexpr std::size_t kPatterns = 6, kTexts = 4000, kRound = 500;
    auto judged = [](std::size_t threads) {
        Panel panel = panel_of(kPatterns, 4'000'000);
        for (std::size_t begin = 0; begin < kTexts; begin += kRound) {
            if (begin > 0) panel.decide({begin, kTexts});
            std::vector<std::jthread> workers;
            for (std::size_t w = 0; w < threads; ++w)
                workers.emplace_back([&, w] {
                    Sheet sheet(panel);
                    for (std::size_t t = begin + w; t < begin + kRound; t += threads)
                        for (std::size_t p = 0; p < kPatterns; ++p) {
                            if (sheet.aside(p)) continue;
                            // pattern p costs p * 300 a text, and hits its limit on every 97th
                            // text for p = 1 and every 400th for p = 4
                            bool limit = (p == 1 && t % 97 == 0) || (p == 4 && t % 400 == 0);
                            sheet.add(p, std::to_string(t), {limit ? Outcome::limit : Outcome::no, p * 300});
                        }
                });
        }
        panel.decide({kTexts, kTexts});
        std::vector<Tally> tallies;
        for (std::size_t p = 0; p < kPatterns; ++p) tallies.push_back(panel.tally(p));
        return std::pair{panel.set_aside(), tallies};
    };
    auto [one_aside, one] = judged(1);
    EXPECT_EQ(one_aside, (std::vector<char>{0, 1, 0, 1, 1, 1}));
    // the costliest went part-way, not at the end
    EXPECT_LT(one[5].work, kTexts * 5 * 300);
    for (std::size_t threads : {2u, 8u}) {
        auto [aside, tallies] = judged(threads);
        EXPECT_EQ(aside, one_aside);
        for (std::size_t p = 0; p < kPatterns; ++p) {
            EXPECT_EQ(tallies[p].work, one[p].work) << p;
            EXPECT_EQ(tallies[p].limit_texts, one[p].limit_texts) << p;
        }
    }
}

// An alias's look costs the bytes its replacement adds; one that would make the text more than
// four times as long as it was first read, and longer than a few kilobytes, is a limit.
TEST(Judge, AliasLookCountsWhatItsReplacementAddsAgainstTheTextFirstRead) {
    auto every = Regex::compile(R"([^\n])", {.user = true});
    ASSERT_TRUE(every) << every.error();
    std::string text = "Оплата в PYATEROCHKA 770 KRASNODAR RUS";
    Seen short_label = alias_look(*every, "ab", text, text.size());
    EXPECT_EQ(short_label.outcome, Outcome::yes);
    Seen long_label = alias_look(*every, std::string(500, 'd'), text, text.size());
    EXPECT_EQ(long_label.outcome, Outcome::limit);
    EXPECT_GT(long_label.work, short_label.work);
    auto one = Regex::compile("PYATEROCHKA", {.user = true});
    ASSERT_TRUE(one) << one.error();
    Scan scan;
    Seen named = alias_look(*one, std::string(500, 'd'), text, text.size(), &scan);
    EXPECT_EQ(named.outcome, Outcome::yes);
    EXPECT_EQ(scan.found.size(), 1u);
    // the same growth, on a text already grown from a short one, passes the bound
    std::string grown(3000, 'z');
    grown += "PYATEROCHKA";
    EXPECT_EQ(alias_look(*one, std::string(2000, 'd'), grown, grown.size()).outcome, Outcome::yes);
    EXPECT_EQ(alias_look(*one, std::string(2000, 'd'), grown, 100).outcome, Outcome::limit);
}

// The save check refuses what the book refused, a pattern that cannot run, and a pattern that hits
// its limit on a probe text cut to the book's longest text.
TEST(Judge, SaveCheckRefusesWhatTheBookDoesNotKeepAndWhatItsProbesShow) {
    auto nested = Regex::compile(R"((?i)(\w+\s?)+!)", {.user = true});
    ASSERT_TRUE(nested) << nested.error();
    auto look = [&](std::string_view text) { return rule_look(*nested, text); };
    EXPECT_TRUE(save_check("re:(\\w+\\s?)+!", *nested, look, true, 6));
    auto refused = save_check("re:(\\w+\\s?)+!", *nested, look, true, 60);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "шаблон слишком сложный: re:(\\w+\\s?)+!");
    auto plain = Regex::compile("(?i)Кафе", {.user = true});
    ASSERT_TRUE(plain) << plain.error();
    auto plain_look = [&](std::string_view text) { return rule_look(*plain, text); };
    EXPECT_TRUE(save_check("Кафе", *plain, plain_look, true, 60));
    EXPECT_FALSE(save_check("Кафе", *plain, plain_look, false, 60));
}

}  // namespace
}  // namespace vornelok::judge
