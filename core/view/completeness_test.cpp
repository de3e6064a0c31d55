/*
 * Checks the completeness view against small in-memory fixtures: which bank a transfer text names,
 * how unpaired transfers are grouped and totalled, and which periods lack a statement. The tests
 * with data share one fixture, whose operations differ in account, bank wording, currency and
 * party so that each one exercises a separate rule. A test fills the database first and then loads
 * the book from it, and both are passed to the view. Expected sums are worked out from the
 * fixture's amounts, so changing one operation shifts several assertions.
 */
#include "core/view/completeness.hpp"

#include <gtest/gtest.h>

#include "core/testing/book.hpp"
#include "core/title.hpp"

namespace vornelok::view::completeness {
namespace {

using testing::TestDb;
using testing::day;

// Name and id are separate optionals because a bank can be known without an id: "ВТБ онлайн"
// yields a name and no id, while "Перевод себе" yields no bank at all. A text naming two banks
// still gives one result, here Альфа-Банк for "Альфа через Сбер".
TEST(BankOf, FirstRowOfTheTableInAnyCase) {
    struct Case {
        std::string_view text;
        std::optional<std::string_view> name;
        std::optional<std::string_view> id;
    };
    for (auto [text, name, id] : std::initializer_list<Case>{
             {"Перевод в Тинькофф", "Т-Банк", "t-bank"},
             {"TINKOFF BANK", "Т-Банк", "t-bank"},
             {"перевод в сбер", "Сбербанк", "sber"},
             {"ВТБ онлайн", "ВТБ", std::nullopt},
             {"Альфа через Сбер", "Альфа-Банк", "alfa"},
             {"Дом РФ вклад", "ДОМ.РФ", "dom-rf"},
             {"Перевод себе", std::nullopt, std::nullopt},
         }) {
        SCOPED_TRACE(text);
        auto bank = bank_of(text);
        EXPECT_EQ(bank ? std::optional(bank->name) : std::nullopt, name);
        EXPECT_EQ(bank ? bank->id : std::nullopt, id);
    }
}

// With no operations the period collapses to the given day, so start equals end, and the lists
// come out as empty arrays rather than null.
TEST(Completeness, EmptyDatabase) {
    TestDb t;
    auto got = completeness(t.db(), testing::load_book(t), day("2024-05-01"), false);
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(Json(*got).dump(),
              R"({"start":"2024-05-01","end":"2024-05-01","count":0,"in_rub":"0.00","out_rub":"0.00","missing_rates":[],)"
              R"("groups":[],"untracked":{"count":0,"in_rub":"0.00","out_rub":"0.00","accounts":[]},"gaps":[]})");
}

// The party marked untracked takes operation 8 out of the groups and the main totals and into the
// separate untracked block.
constexpr const char* kRegistry = R"({
    "parties": [{"label": "Брат", "untracked": true, "bank": "alfa", "aliases": ["брат"]}]
})";

// Account "a" has statements for January and March only, which leaves February as the one gap.
// Accounts "b" and "u" have no statement, and no gap is expected for them. The numbers beside the
// calls are the operation ids, which follow insertion order, so a new call belongs at the end.
struct Fixture {
    TestDb t;
    Fixture() {
        t.account("a", "Карта");
        t.account("b", "Вклад");
        t.account("u", "Доллары");
        t.statement("a", "a", "2024-01-01", "2024-01-31", "0.00");
        t.statement("a", "a", "2024-03-01", "2024-03-31", "0.00");
        auto unpaired = [&](const char* folder, const char* date, const char* amount, const char* text,
                            const char* currency = "RUB") {
            t.op({.folder = folder, .date = date, .amount = amount, .kind = "transfer_from_other_bank",
                  .description = text, .currency = currency});
        };
        unpaired("a", "2024-03-02", "100.00", "Перевод из Тинькофф со счёта 40817810000000001234");     // 1
        unpaired("a", "2024-03-03", "-50.00", "Перевод в TINKOFF");                     // 2
        unpaired("a", "2024-03-03", "-200.00", "Перевод через ВТБ");                    // 3
        unpaired("b", "2024-03-04", "10.00", "Перевод Тинькофф");                       // 4
        unpaired("a", "2024-03-05", "-1.00", "Перевод себе на карту");                  // 5
        unpaired("a", "2024-03-06", "-2.00", "Пополнение счёта");                       // 6
        unpaired("u", "2024-02-20", "-3.00", "Перевод через ВТБ", "USD");               // 7
        unpaired("a", "2024-03-07", "-9.00", "Перевод брат");                           // 8: untracked
        // The only USD rate starts after the USD transfer of 2024-02-20, so that transfer cannot
        // be converted and USD must show up among the missing rates.
        t.rate("USD", "2024-03-01", "90");
    }
};

TEST(Completeness, GroupsByAccountAndSourceLargestTurnoverFirst) {
    Fixture f;
    auto book = testing::load_book(f.t, kRegistry);
    auto got = completeness(f.t.db(), book, day("2024-03-31"), false);
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(got->start, "2024-02-20");
    // Seven of the eight operations count: the untracked one is left out, the USD one is kept
    // although it has no rate. Incoming is 100 + 10 = 110, outgoing is 50 + 200 + 1 + 2 = 253; the
    // 3 USD add nothing.
    EXPECT_EQ(got->count, 7u);
    EXPECT_EQ(got->in_rub, "110.00");
    EXPECT_EQ(got->out_rub, "253.00");
    EXPECT_EQ(got->missing_rates, std::vector<std::string>{"USD"});
    std::vector<std::string> groups;
    for (const UnmatchedGroup& g : got->groups)
        groups.push_back(fmt::format("{}|{}|{}|{}|{}|{}|{}..{}", g.account, g.source, g.bank, g.bank_id.value_or("-"),
                                     g.count, g.in_rub, g.first, g.last));
    // Turnover adds both directions: 200 for ВТБ, then 100 + 50 = 150 for Т-Банк, then 10, 2, 1,
    // and 0 for the unconverted USD group. Where no bank is recognised, the text itself serves as
    // the source.
    EXPECT_EQ(groups, (std::vector<std::string>{
                          "a|ВТБ|true|-|1|0.00|2024-03-03..2024-03-03",
                          "a|Т-Банк|true|t-bank|2|100.00|2024-03-02..2024-03-03",
                          "b|Т-Банк|true|t-bank|1|10.00|2024-03-04..2024-03-04",
                          "a|Пополнение счёта|false|-|1|0.00|2024-03-06..2024-03-06",
                          "a|Перевод себе на карту|false|-|1|0.00|2024-03-05..2024-03-05",
                          "u|ВТБ|true|-|1|0.00|2024-02-20..2024-02-20",
                      }));
    EXPECT_EQ(got->groups[1].ops[0].id, 2);  // newest first
    EXPECT_EQ(got->groups[1].ops[1].amount, "100.00");
    EXPECT_EQ(got->untracked.count, 1u);
    ASSERT_EQ(got->gaps.size(), 1u);
    EXPECT_EQ(Json(got->gaps[0]).dump(), R"({"account":"a","name":"Карта","from":"2024-02-01","to":"2024-02-29"})");
}

TEST(Completeness, TheFlagPicksTheListedTextsOnly) {
    Fixture f;
    auto book = testing::load_book(f.t, kRegistry);
    auto plain = completeness(f.t.db(), book, day("2024-03-31"), false);
    auto anonymised = completeness(f.t.db(), book, day("2024-03-31"), true);
    ASSERT_TRUE(plain && anonymised);
    const ledger::book::Op& first = book.ops[1];  // id 1, booked after the USD transfer
    ASSERT_EQ(first.id, 1);
    // The two descriptions must differ here, otherwise the comparisons below would pass whichever
    // text the flag selected.
    ASSERT_NE(first.description(), first.stored_description());
    const UnmatchedOp& shown_plain = plain->groups[1].ops[1];
    const UnmatchedOp& shown_anon = anonymised->groups[1].ops[1];
    EXPECT_EQ(shown_plain.text, title::title(first.stored_description(), first.kind()));
    EXPECT_EQ(shown_anon.text, title::title(first.description(), first.kind()));
    // The flag changes the listed text only; grouping has to give the same source either way.
    EXPECT_EQ(plain->groups[1].source, anonymised->groups[1].source);
}

// The count agrees with the full view on the same fixture, and the start is the USD transfer's
// day, the earliest in the data.
TEST(UnmatchedTotal, CountsAllTimeFromTheEarliestOperation) {
    Fixture f;
    auto got = unmatched_total(f.t.db(), testing::load_book(f.t, kRegistry), day("2024-03-31"));
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(got->count, 7u);
    EXPECT_EQ(got->since, day("2024-02-20"));
}

}  // namespace
}  // namespace vornelok::view::completeness
