/*
 * Checks the flow classifier, the rule judge and the pairing of transfer legs, on small
 * hand-written lists and on large generated ones. Short specs become full operations through make;
 * run_one sends one of them through classify, while pair_legs hands a whole list straight to
 * pairs::pair with no classification before it. The large tests have no table of answers: they
 * take what a single operation, a single thread or a single amount gives as the expected result.
 * The judge tests change process-wide settings, the worker variable and the round size, and reset
 * them afterwards, so that later tests don't inherit them.
 */
#include "core/ledger/classify.hpp"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <map>
#include <random>

#include <fmt/format.h>

#include "core/ledger/pairs.hpp"

namespace vornelok::ledger::classify {
namespace {

using book::Flow;
using book::Op;

// The parts of an operation a test cares about; everything but the amount has a default.
// Designated initialisers must name the fields in this order, so moving a field breaks the tests
// that skip over others.
struct Spec {
    std::string amount;
    std::string kind = "";
    std::string description = "";
    std::string party = "";
    std::string account = "sber/card";
    std::string contract = "";
    std::string date = "2024-03-10";
    std::string currency = "RUB";
    std::string fp = "";
};

// Builds an operation with its flow left unset, which is what lets classify decide it. An empty
// contract becomes the account, so two specs on one account share a contract and can't pair. An
// empty fingerprint becomes "fp" and the id: id 1 gives "fp1", which the manual choice test relies
// on.
Op make(const Spec& s, std::int64_t id = 1) {
    book::OwnedText text;
    text.account = s.account;
    text.contract = s.contract.empty() ? s.account : s.contract;
    text.currency = s.currency;
    text.kind = s.kind;
    text.description = s.description;
    // The stored text equals the shown one here, so no test built on make tells the two apart.
    text.stored_description = s.description;
    text.party = s.party;
    text.fp = s.fp.empty() ? "fp" + std::to_string(id) : s.fp;
    Op op;
    op.id = id;
    // The date and the amount are dereferenced unchecked: a spec must hold a valid date and a
    // valid number.
    op.book_date = *date::parse_ymd(s.date);
    op.date = op.book_date;
    op.amount = *Decimal::parse(s.amount);
    op.text = book::share(std::move(text));
    return op;
}

category::Category cat(std::int64_t id, std::string name, category::Kind kind, std::optional<std::string> code = {}) {
    return {id, std::move(code), std::move(name), kind};
}

// A small category set in the shape of the seeded one.
category::Categories categories() {
    // Parties, manual choices and hand-made rules below point into this list by position from
    // zero, not by id: 9 is "Продукты", whose id is 10, and 10 is "Подработка", whose id is 11.
    // Insert new categories at the end, or those numbers will mean others.
    category::Categories c;
    c.list = {
        cat(1, "Зарплата", category::Kind::income, "salary"),
        cat(2, "Проценты", category::Kind::income, "interest"),
        cat(3, "Кешбэк", category::Kind::income, "cashback"),
        cat(4, "Прочие поступления", category::Kind::income, "other_income"),
        cat(5, "Переводы людям", category::Kind::spending, "people"),
        cat(6, "Комиссии", category::Kind::spending, "fee"),
        cat(7, "Прочее", category::Kind::spending, "other"),
        cat(8, "Возвраты", category::Kind::refund, "refund"),
        cat(9, "Свои счета", category::Kind::outside, "own"),
        cat(10, "Продукты", category::Kind::spending),
        cat(11, "Подработка", category::Kind::income),
        cat(12, "Купоны", category::Kind::income, "coupons"),
        cat(13, "Ценные бумаги", category::Kind::outside, "securities"),
    };
    return c;
}

// The owner's name as the operation texts below spell it; the own names after it stand for the
// owner's accounts, matched as a party or at the start of a sender.
const std::string kOwner = "Личный";
const Names kOwn = {"Сбер карта", "Т-Банк"};

// Holds copies of the words, since the operations they are read from are gone once run_one
// returns.
struct Got {
    std::string flow;
    std::string category;
    bool from_party;
};

// Classifies a list of one, so an own transfer has no other leg to meet and comes out as "без
// пары", never as a paired transfer. The id is 1 and the account is the default one unless the
// spec says otherwise.
Got run_one(const Spec& s, const category::Categories& c = categories(), const Names& refund = {}) {
    std::vector<Op> ops{make(s)};
    classify(ops, kOwner, kOwn, refund, c);
    return {std::string(book::flow_word(ops[0].flow)), std::string(ops[0].category), ops[0].from_party};
}

// One row per way through the passes, each with the flow, the category and whether the category
// was taken from the party. An empty category is expected where the flow isn't totalled, and also
// for an outgoing dividend, which is spending with no category.
TEST(Classify, SingleOperationsFollowThePasses) {
    struct Case {
        const char* name;
        Spec op;
        const char* flow;
        const char* category;
        bool from_party = false;
    };
    // Several rows set two signs against each other. A commission keeps the fee category though a
    // party is given, and the "<организация>" stub is not used as a party name, while "Булочная"
    // is. A positive amount with a refund word still counts as "трата", so the sign alone doesn't
    // settle the flow.
    for (const Case& c : std::initializer_list<Case>{
             {"outgoing transfer to nobody known is people", {.amount = "-500.00", .kind = "transfer_out"}, "трата", "Переводы людям"},
             {"transfer to self text is own", {.amount = "-500.00", .kind = "transfer_out", .description = "Перевод себе"}, "без пары", ""},
             {"incoming sbp goes on to the fallback", {.amount = "500.00", .kind = "sbp_in"}, "поступление", "Прочие поступления"},
             {"organisation stub falls back to other", {.amount = "-10.00", .kind = "card_purchase", .party = "<организация>"}, "трата", "Прочее"},
             {"party name becomes the category", {.amount = "-10.00", .kind = "card_purchase", .party = "Булочная"}, "трата", "Булочная", true},
             {"refund word makes it not incoming", {.amount = "70.00", .description = "ВОЗВРАТ покупки"}, "трата", "Возвраты"},
             {"commission falls back to fee even with a party", {.amount = "-5.00", .description = "Комиссия за перевод", .party = "Банк"}, "трата", "Комиссии"},
             {"own_transfer kind is a conversion", {.amount = "-5.00", .kind = "own_transfer"}, "конвертация", ""},
             {"sweep is internal", {.amount = "-5.00", .kind = "sweep_to_deposit"}, "внутри", ""},
             {"interest kind", {.amount = "3.00", .kind = "interest"}, "поступление", "Проценты"},
             {"interest word", {.amount = "3.00", .description = "Выплата ПРОЦЕНТОВ"}, "поступление", "Проценты"},
             {"cashback word", {.amount = "3.00", .description = "Начислен кэшбэк"}, "поступление", "Кешбэк"},
             {"coupon", {.amount = "12.00", .kind = "coupon"}, "поступление", "Купоны"},
             {"trade", {.amount = "-1200.00", .kind = "invest_trade"}, "вне итогов", "Ценные бумаги"},
             {"dividend without category", {.amount = "-1.00", .kind = "dividend"}, "трата", ""},
             {"party named as own account", {.amount = "-9.00", .party = "Т-Банк"}, "без пары", ""},
             {"transfer from other bank is own", {.amount = "9.00", .kind = "transfer_from_other_bank"}, "без пары", ""},
             {"sender is the owner", {.amount = "9.00", .description = "Входящий. Отправитель: Личный Иван. Банк"}, "без пары", ""},
         }) {
        SCOPED_TRACE(c.name);
        Got got = run_one(c.op);
        EXPECT_EQ(got.flow, c.flow);
        EXPECT_EQ(got.category, c.category);
        EXPECT_EQ(got.from_party, c.from_party);
    }
}

// A party's category counts only in its own direction. "Заказчик" points to an income category, so
// +10.00 gives "Подработка", but for -10.00 that category is passed over and the party's own name
// becomes the category.
TEST(Classify, PartyCategoryOnlyWhenItsKindSuitsTheDirection) {
    category::Categories c = categories();
    c.parties.emplace("Пятёрочка", 9);   // Продукты, spending
    c.parties.emplace("Заказчик", 10);  // Подработка, income
    EXPECT_EQ(run_one({.amount = "-10.00", .kind = "card_purchase", .party = "Пятёрочка"}, c).category, "Продукты");
    EXPECT_EQ(run_one({.amount = "-10.00", .kind = "card_purchase", .party = "Заказчик"}, c).category, "Заказчик");
    EXPECT_EQ(run_one({.amount = "10.00", .party = "Заказчик"}, c).category, "Подработка");
}

// A party on the refund list turns an incoming 10.00 into spending under the party's name, where
// the same sum without that list would be income.
TEST(Classify, RefundPartyIsNeverIncome) {
    Got got = run_one({.amount = "10.00", .party = "Магазин"}, categories(), {"Магазин"});
    EXPECT_EQ(got.flow, "трата");
    EXPECT_EQ(got.category, "Магазин");
    EXPECT_TRUE(got.from_party);
}

TEST(Classify, ManualChoiceWinsExceptForConversionsSweepsAndPairs) {
    category::Categories c = categories();
    // The key is account and fingerprint, and matches what make gives to id 1 on the default
    // account; 9 is the position of "Продукты". The first two operations take the choice, even the
    // own transfer that found no pair. The conversion and the sweep keep an empty category despite
    // the same key.
    c.manuals.emplace(std::pair<std::string, std::string>{"sber/card", "fp1"}, 9);
    EXPECT_EQ(run_one({.amount = "-10.00", .party = "Булочная"}, c).category, "Продукты");
    EXPECT_EQ(run_one({.amount = "-10.00", .kind = "transfer_out", .description = "Перевод себе"}, c).category, "Продукты");
    EXPECT_EQ(run_one({.amount = "-10.00", .kind = "conversion"}, c).category, "");
    EXPECT_EQ(run_one({.amount = "-10.00", .kind = "sweep_from_deposit"}, c).category, "");
}

// With an empty category list there is no name to look up, so the fallback leaves its code word as
// the category. Transfers to people differ: their fallback is the full name "Переводы людям".
TEST(Classify, WithoutCategoriesTheCodeWordIsTheCategory) {
    category::Categories none;
    EXPECT_EQ(run_one({.amount = "-10.00"}, none).category, "other");
    EXPECT_EQ(run_one({.amount = "10.00"}, none).category, "other_income");
    Got people = run_one({.amount = "-10.00", .kind = "transfer_out"}, none);
    EXPECT_EQ(people.flow, "трата");
    EXPECT_EQ(people.category, "Переводы людям");
}

TEST(Classify, ClassifyingAgainChangesNothing) {
    // The first two legs have opposite sums, the same day and different accounts, so they pair;
    // the third is plain spending. The second call runs on a copy that already has its flows, and
    // must neither drop nor redo the pair.
    std::vector<Op> ops{make({.amount = "-100.00", .kind = "transfer_out", .account = "sber/a"}, 1),
                        make({.amount = "100.00", .kind = "transfer_in", .account = "tbank/b"}, 2),
                        make({.amount = "-3.00", .party = "Булочная"}, 3)};
    classify(ops, kOwner, kOwn, {}, categories());
    std::vector<Op> again = ops;
    classify(again, kOwner, kOwn, {}, categories());
    for (std::size_t i = 0; i < ops.size(); ++i) {
        EXPECT_EQ(again[i].flow, ops[i].flow);
        EXPECT_EQ(again[i].category, ops[i].category);
        EXPECT_EQ(again[i].pair, ops[i].pair);
    }
    // Makes sure a pair was really formed, as comparing two unpaired lists would prove little. The
    // pair field holds the id of the other leg, not its position.
    EXPECT_EQ(ops[0].flow, Flow::transfer);
    EXPECT_EQ(ops[0].pair, 2);
}

// A list long enough to be shared among threads, with a rule and a memo that starts empty and is
// then filled: every operation, days apart from the next so that none pairs, gets what it gets
// when classified alone, the first time and again from the memo.
TEST(Classify, ALongListAnswersAsEachOperationAlone) {
    category::Categories c = categories();
    // The rule is put in by hand and points to position 9, so "ПЕКАРНЯ у дома" is expected under
    // "Продукты".
    c.rules.push_back(category::Rule(*category::rule_regex("re:ПЕКАРНЯ"), 9, "re:ПЕКАРНЯ"));
    c.parties.emplace("Заказчик", 10);
    const std::vector<Spec> specs{
        {.amount = "-500.00", .kind = "transfer_out"},
        {.amount = "500.00", .kind = "sbp_in"},
        {.amount = "-10.00", .kind = "card_purchase", .party = "Булочная"},
        {.amount = "-10.00", .description = "ПЕКАРНЯ у дома"},
        {.amount = "10.00", .party = "Заказчик"},
        {.amount = "70.00", .description = "ВОЗВРАТ покупки"},
        {.amount = "3.00", .description = "Начислен кэшбэк"},
        {.amount = "9.00", .description = "Входящий. Отправитель: Личный Иван. Банк"},
        {.amount = "-5.00", .kind = "sweep_to_deposit"},
    };
    std::vector<Got> alone;
    for (const Spec& spec : specs) alone.push_back(run_one(spec, c));
    std::vector<Op> ops;
    const auto first = std::chrono::sys_days{*date::parse_ymd("1990-01-01")};
    for (std::size_t i = 0; i < 20000; ++i) {
        Spec spec = specs[i % specs.size()];
        // Ten days a step is well past the three days within which legs pair. The last of the
        // 20000 dates falls about 547 years after the first, around 2537, so the year still has
        // four digits.
        spec.date = date::ymd(Date{first + std::chrono::days{10 * static_cast<int>(i)}});
        // Nine specs against a step of two: each spec turns up both plain and numbered. The
        // fourth, for example, is numbered at i = 3 and plain at i = 12. The suffix must not
        // change any answer, as both forms are compared with the plain spec classified alone.
        if (i % 2) spec.description += " № " + std::to_string(i);  // half the texts distinct
        ops.push_back(make(spec, static_cast<std::int64_t>(i + 1)));
    }
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // Each round needs a fresh copy with unset flows; a list that was already classified would
        // be left as it is and the round would check nothing.
        std::vector<Op> list = ops;
        classify(list, kOwner, kOwn, {}, c);
        for (std::size_t i = 0; i < list.size(); ++i) {
            const Got& want = alone[i % specs.size()];
            // Stops at the first mismatch, as one cause could otherwise report thousands of
            // operations.
            ASSERT_EQ(book::flow_word(list[i].flow), want.flow) << i;
            ASSERT_EQ(list[i].category, want.category) << i;
            ASSERT_EQ(list[i].from_party, want.from_party) << i;
        }
    }
}

// The rule judge of a book of some thousands of texts, in rounds of a few hundred, shares each
// round among its threads; the verdicts and the save check's answers are those of one thread
// whatever the threads and their schedule, costly rules set aside part-way and rules past a
// handful of limit texts among them.
// A book of texts, each an operation's own, for the rule judge.
struct TextBook {
    // The views point into the strings held by this object, so they are built from the member
    // after the move, which works because texts is declared before views. Parties are all empty,
    // and text i is first read at row i.
    explicit TextBook(std::vector<std::string> all) : texts(std::move(all)), views(texts.begin(), texts.end()) {
        parties.resize(texts.size());
        for (std::uint32_t i = 0; i < texts.size(); ++i) first_rows.push_back(i);
    }
    // Returns spans into this object, which must outlive them. The same views serve as stored and
    // as shown texts.
    BookTexts book() const {
        return {.texts = views, .shown = views, .parties = parties, .first_rows = first_rows, .ops = texts.size()};
    }

    std::vector<std::string> texts;
    std::vector<std::string_view> views, parties;
    std::vector<std::uint32_t> first_rows;
};

// Judges the book with a given number of workers, passed through an environment variable that is
// set just around the call. The environment belongs to the whole process, so this must not run
// while another thread reads or changes it.
RuleVerdicts judged_on(const TextBook& texts, const category::Categories& c, std::size_t workers) {
    ::setenv("VORNELOK_WORKERS", std::to_string(workers).c_str(), 1);
    RuleVerdicts answer = judge_rules(texts.book(), c);
    ::unsetenv("VORNELOK_WORKERS");
    return answer;
}

TEST(Classify, RuleVerdictsOnManyThreadsAreThoseOfOne) {
    std::vector<std::string> texts;
    const std::array<std::string_view, 4> words = {"Оплата", "кафе", "MOSCOW", "магазин"};
    // Twelve of the 6000 texts, those at 7, 507 and so on up to 5507, are a long run of "z"
    // followed by a space and a number. The rule "ЗЗ (?:z|zz)+$" can split that run into ones and
    // twos in a vast number of ways, and none reaches the end of the text, so trying them all is
    // what makes it costly.
    for (std::size_t i = 0; i < 6000; ++i)
        texts.push_back(i % 500 == 7 ? fmt::format("ЗЗ {} {}", std::string(300, 'z'), i)
                                     : fmt::format("{} {} {} {} RUS", words[i % 4], words[(i / 4) % 4], i, words[(i / 16) % 4]));
    const TextBook book(std::move(texts));
    category::Categories c = category::Categories::seeded();
    for (std::string rule : {R"(re:(?:\w+ ?){1,3}RUS)", R"(re:(?:\w+ ?){1,4}RUS)", R"(re:(?:\w+ ?){2,3}RUS)",
                             R"(re:\b\w+\s?\w*\s?RUS\b)", R"(re:ЗЗ (?:z|zz)+$)", "re:кафе"})
        c = *c.with_rule(rule, c.list.front().id);
    // With 300 texts a round the book takes about 20 rounds, so a rule can be set aside in the
    // middle and the later rounds have to agree on it.
    judge::set_round_size(300);
    auto verdicts = [&](std::size_t workers) { return judged_on(book, c, workers); };
    RuleVerdicts one = verdicts(1);
    // Each rule added by with_rule goes ahead of the earlier ones, so the first six flags are the
    // six rules above in reverse: 0 is "re:кафе", 1 the "z" rule, 5 the first one added. The
    // bounds ask for a mix, at least three set aside and at least one kept, so that the comparison
    // below covers both outcomes.
    std::size_t aside = std::count(one.aside.begin(), one.aside.begin() + 6, 1);
    EXPECT_GE(aside, 3u);
    EXPECT_LT(aside, 6u);
    EXPECT_EQ(one.aside[1], 1);  // the runaway, past a handful of limit texts
    // Eight comes twice on purpose: the same number of threads may be scheduled differently the
    // second time, and the verdicts must not show it.
    for (std::size_t workers : {2u, 4u, 8u, 8u}) {
        RuleVerdicts many = verdicts(workers);
        EXPECT_EQ(many.aside, one.aside) << workers;
        EXPECT_EQ(many.refused, one.refused) << workers;
    }
    judge::set_round_size(0);
}

// A rule costs the book its screening even where it never looks: four hundred rules that match no
// text are set aside once they have spent the budget on it, the program's own rules kept, on one
// thread as on several. The first shape's pairs all but one are in every text; the second's plain
// text is one character, which no pair shows, so every text is searched for it.
TEST(Classify, RulesPayForTheirScreening) {
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < 3000; ++i) texts.push_back(fmt::format("Оплата кафе {} MOSCOW RUS", i));
    const TextBook book(std::move(texts));
    constexpr std::size_t kRules = 400;
    judge::set_round_size(300);
    // The doubled braces are for fmt, which fills only the last pair: for i = 5 the patterns are
    // "Оплата кафе\x{1F600}5" and "\x{1F600}(?:5)?". Both need the character U+1F600, which is in
    // none of the texts, so all the cost is that of looking.
    for (const char* shape : {"re:Оплата кафе\\x{{1F600}}{}", "re:\\x{{1F600}}(?:{})?"}) {
        SCOPED_TRACE(shape);
        category::Categories c = category::Categories::seeded();
        // Counted before the test's rules are added. They go in front, so flags 0 to 399 are
        // theirs and the rest belong to the seeded rules.
        const std::size_t builtin = c.rules.size();
        for (std::size_t i = 0; i < kRules; ++i)
            c = *c.with_rule(fmt::format(fmt::runtime(shape), i), c.list.front().id);
        std::vector<char> first;
        for (std::size_t workers : {1u, 4u}) {
            RuleVerdicts verdicts = judged_on(book, c, workers);
            std::size_t aside = std::count(verdicts.aside.begin(), verdicts.aside.begin() + kRules, 1);
            // Over 200 of the 400 must be set aside; the exact number isn't fixed, only that it is
            // the same for both worker counts.
            EXPECT_GT(aside, kRules / 2) << workers;
            EXPECT_EQ(std::count(verdicts.aside.begin() + kRules, verdicts.aside.end(), 1), 0) << workers;
            EXPECT_EQ(verdicts.aside.size(), kRules + builtin);
            // The run on one thread comes first and becomes the reference for the run on four.
            if (first.empty()) first = verdicts.aside;
            EXPECT_EQ(verdicts.aside, first) << workers;
        }
    }
    judge::set_round_size(0);
}

TEST(OwnText, NamesTheOwnerAsTheOtherSide) {
    struct Case {
        const char* text;
        bool want;
    };
    // When a sender is given, the sender decides: the owner as recipient isn't enough if the
    // sender is a stranger, but is if the sender starts with an own name. Without a sender, the
    // owner's name must stand as a whole word, and an underscore counts as part of a word. A name
    // followed by "…1234" is a card label and doesn't count, though a second mention in the same
    // text does.
    for (const Case& c : std::initializer_list<Case>{
             {"Отправитель: ООО Ромашка. Получатель: Личный", false},
             {"Отправитель: Т-Банк счёт. Получатель: Личный", true},
             {"Перевод Личный", true},
             {"карта Личный …1234", false},
             {"карта Личный …1234 и Личный", true},
             {"ЛичныйКабинет", false},
             {"Перевод_Личный", false},
         }) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(own_text(make({.amount = "1.00", .description = c.text}), kOwner, kOwn), c.want);
    }
}

TEST(OwnNames, EmptyNamesAreNeverOwn) {
    // An empty own name would be a prefix of every sender.
    Names with_empty = {""};
    // The owner isn't named in this text, so only the empty name could make the answer true.
    EXPECT_FALSE(own_text(make({.amount = "1.00", .description = "Отправитель: ООО Ромашка."}), kOwner, with_empty));
}

// Pairing --------------------------------------------------------------------------------------

struct Leg {
    std::string amount;
    std::string date;
    std::string account;
    std::string fp = "";
    std::string contract = "";
    std::string currency = "RUB";
};

// Offers every leg to the pairing, whatever its kind or text, and gives leg i the id i + 1.
// Expected pairs are therefore written with numbers from one.
std::vector<Op> pair_legs(const std::vector<Leg>& legs) {
    std::vector<Op> ops;
    std::vector<std::size_t> all;
    for (std::size_t i = 0; i < legs.size(); ++i) {
        const Leg& l = legs[i];
        ops.push_back(make({.amount = l.amount, .account = l.account, .contract = l.contract, .date = l.date,
                            .currency = l.currency, .fp = l.fp},
                           static_cast<std::int64_t>(i + 1)));
        all.push_back(i);
    }
    pairs::pair(ops, all);
    return ops;
}

// Only the outgoing leg writes a pair, so each pair appears once, as outgoing id, dash, incoming
// id and a space. The trailing space is part of the expected strings.
std::string pairs_of(const std::vector<Op>& ops) {
    std::string out;
    for (const Op& op : ops)
        if (op.pair && op.amount < Decimal(0)) out += std::to_string(op.id) + "-" + std::to_string(*op.pair) + " ";
    return out;
}

// The window is three days to either side: the 10th meets the 13th and the 7th but not the 14th.
// Sums are compared by value, so 5000.0 meets -5000.00, while contract and currency can each
// forbid a link.
TEST(Pairs, LinksLegsByAmountWindowAndTieBreaks) {
    struct Case {
        const char* name;
        std::vector<Leg> legs;
        const char* want;
    };
    // Ties are broken by distance in days, then the same bank (the part before the slash), then
    // the account, then the fingerprint: in the fingerprint row, legs 3 and 4 share the earlier
    // account and "f1" beats "f9". In the "fewer choices" row leg 2 has the contract of leg 3, so
    // only leg 4 is open to it; had leg 1 taken leg 4, leg 2 would be left alone.
    for (const Case& c : std::vector<Case>{
             {"three days apart", {{"-5000.00", "2024-03-10", "sber/a"}, {"5000.00", "2024-03-13", "tbank/b"}}, "1-2 "},
             {"four days apart", {{"-5000.00", "2024-03-10", "sber/a"}, {"5000.00", "2024-03-14", "tbank/b"}}, ""},
             {"before the outgoing leg", {{"-5000.00", "2024-03-10", "sber/a"}, {"5000.0", "2024-03-07", "tbank/b"}}, "1-2 "},
             {"same contract", {{"-5.00", "2024-03-10", "sber/a"}, {"5.00", "2024-03-10", "sber/a"}}, ""},
             {"other currency", {{"-100.00", "2024-03-10", "sber/a", "", "", "USD"}, {"100.00", "2024-03-10", "sber/b", "", "", "EUR"}}, ""},
             {"same bank", {{"-100.00", "2024-03-10", "sber/a"}, {"100.00", "2024-03-10", "sber/b"}}, "1-2 "},
             {"nearer day wins",
              {{"-1000.00", "2024-03-10", "sber/a"}, {"1000.00", "2024-03-12", "sber/b"}, {"1000.00", "2024-03-11", "tbank/c"}}, "1-3 "},
             {"same bank wins at equal distance",
              {{"-1000.00", "2024-03-10", "sber/a"}, {"1000.00", "2024-03-11", "tbank/c"}, {"1000.00", "2024-03-11", "sber/b"}}, "1-3 "},
             {"folder then fingerprint",
              {{"-1000.00", "2024-03-10", "sber/a"}, {"1000.00", "2024-03-11", "tbank/d", "f2"}, {"1000.00", "2024-03-11", "tbank/c", "f9"},
               {"1000.00", "2024-03-11", "tbank/c", "f1"}}, "1-4 "},
             {"outgoing of the same bank wins",
              {{"-1000.00", "2024-03-10", "tbank/x"}, {"-1000.00", "2024-03-10", "sber/y"}, {"1000.00", "2024-03-10", "sber/z"}}, "2-3 "},
             {"fewer choices first",
              {{"-1000.00", "2024-03-10", "sber/a"}, {"-1000.00", "2024-03-10", "sber/b", "", "sber/c"}, {"1000.00", "2024-03-10", "sber/c"},
               {"1000.00", "2024-03-10", "sber/d"}}, "1-3 2-4 "},
             {"zero never pairs", {{"0.00", "2024-03-10", "sber/a"}, {"0.00", "2024-03-10", "sber/b"}}, ""},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pairs_of(pair_legs(c.legs)), c.want);
    }
}

// A book-sized list, many legs of few amounts: the amounts are linked on several threads, and the
// links are those of each amount's legs linked alone.
TEST(Pairs, AmountsLinkedTogetherAsEachAlone) {
    const std::array<const char*, 4> kAccounts{"sber/a", "sber/b", "tbank/c", "alfa/d"};
    const std::array<const char*, 2> kCurrencies{"RUB", "USD"};
    // A fixed seed and plain remainders give the same list with every standard library, which the
    // distribution classes don't promise. Adding or moving a call to random changes all legs after
    // it.
    std::mt19937 random(11);
    std::vector<Leg> legs;
    for (int i = 0; i < 8000; ++i) {
        int cents = 100 * (1 + static_cast<int>(random() % 40));
        bool out = random() % 2 == 0;
        const auto first = std::chrono::sys_days{*date::parse_ymd("2024-01-01")};
        // Every leg gets its own fingerprint from its place in the whole list. The default one is
        // made from the id, which differs between the whole list and an amount's own list, so the
        // last tie-break could then go another way.
        legs.push_back({.amount = fmt::format("{}{}.{:02}", out ? "-" : "", cents / 100, cents % 100),
                        .date = date::ymd(Date{first + std::chrono::days{static_cast<int>(random() % 365)}}),
                        .account = kAccounts[random() % kAccounts.size()],
                        .fp = fmt::format("f{}", i),
                        .currency = kCurrencies[random() % kCurrencies.size()]});
    }
    std::vector<Op> together = pair_legs(legs);
    // Groups legs by currency and unsigned sum, as only legs of one group can be linked: 40 sums
    // in two currencies make 80 groups of about 100 legs. Positions are added in rising order, so
    // each short list keeps the order of the whole.
    std::map<std::pair<std::string, std::string>, std::vector<std::size_t>> by_amount;
    for (std::size_t i = 0; i < legs.size(); ++i)
        by_amount[{legs[i].currency, legs[i].amount.substr(legs[i].amount.starts_with("-") ? 1 : 0)}].push_back(i);
    std::size_t linked = 0;
    for (const auto& [amount, positions] : by_amount) {
        std::vector<Leg> alone_legs;
        for (std::size_t i : positions) alone_legs.push_back(legs[i]);
        std::vector<Op> alone = pair_legs(alone_legs);
        for (std::size_t k = 0; k < positions.size(); ++k) {
            const Op& op = together[positions[k]];
            // Turns an id of the short list into one of the whole list. With positions {4, 9, 17},
            // a pair of 3 means position 17 and so id 18; a leg with no pair stays without one.
            std::optional<std::int64_t> want = alone[k].pair.transform([&](std::int64_t id) {
                return static_cast<std::int64_t>(positions[static_cast<std::size_t>(id - 1)] + 1);
            });
            ASSERT_EQ(op.pair, want) << op.id;
            if (op.pair) ++linked;
        }
    }
    // Guards against agreement on nothing. Both legs of a pair are counted, so this asks for more
    // than 500 pairs.
    EXPECT_GT(linked, 1000u);
}

}  // namespace
}  // namespace vornelok::ledger::classify
