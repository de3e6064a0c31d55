/*
 * Checks the preview against small books built in a test database: what it counts and lists, which
 * error wins when several apply, which description is shown, and that a runaway pattern ends in an
 * error. The `Books` fixture supplies purchases with an older rule and one hand choice. Each test
 * fills its database first and loads the book afterwards, since the preview reads the loaded book.
 */
#include "core/view/category_effect.hpp"

#include <gtest/gtest.h>

#include "core/testing/book.hpp"

namespace vornelok::view::category_effect {
namespace {

using testing::TestDb;

// Returns the id of the new row, read straight after the insert so that no other insert comes
// between.
std::int64_t add_category(TestDb& t, const std::string& name, const std::string& kind = "spending") {
    t.exec("INSERT INTO category (name, kind, position) VALUES ('" + name + "', '" + kind + "', 100)");
    return t.db().last_insert_rowid();
}

// Twelve book purchases, three of them already in "Книги" by an older rule, and one whose
// category the user chose by hand.
struct Books {
    TestDb t;
    std::int64_t books = 0;
    Books() {
        t.account("a", "Карта");
        books = add_category(t, "Книги");
        t.exec("INSERT INTO category_rule (category, pattern) VALUES (" + std::to_string(books) + ", 're:BOOKSTORE')");
        // Days, amounts and texts all follow `i`: the fourth is dated 2024-03-04, costs -104.00
        // and reads BOOK CLUB 4. The amounts differ, so none of them can be taken for another's
        // other leg.
        for (int i = 1; i <= 12; ++i) {
            std::string day = fmt::format("2024-03-{:02}", i);
            std::string text = i <= 3 ? fmt::format("BOOKSTORE {}", i) : fmt::format("BOOK CLUB {}", i);
            t.op({.folder = "a", .date = day, .amount = fmt::format("-{}.00", 100 + i), .description = text});
        }
        // This has to be the thirteenth operation added, because the hand choice below refers to
        // it as fp13.
        t.op({.folder = "a", .date = "2024-03-13", .amount = "-500.00", .description = "BOOK CAFE"});
        t.exec("INSERT INTO op_category (account, fp, category) SELECT 'a', 'fp13', id FROM category "
               "WHERE name = 'Кафе и рестораны'");
    }
};

TEST(CategoryEffect, CountsChangesNewestFirstAndKeepsHandChoices) {
    Books f;
    auto book = testing::load_book(f.t);
    auto got = rule_preview(book, "  re:BOOK  ", f.books, true);
    ASSERT_TRUE(got) << got.error();
    // All 13 texts match. Three are already in the category and one is held by hand, which leaves
    // 13 - 3 - 1 = 9.
    EXPECT_EQ(got->affected, 9u);
    EXPECT_EQ(got->manual, 1u);
    EXPECT_EQ(Json(got->changes[0]).dump(),
              R"({"date":"2024-03-12","account_name":"Карта","amount":"-112.00","currency":"RUB",)"
              R"("description":"BOOK CLUB 12","from":"Прочее"})");
    std::vector<std::string> dates;
    for (const auto& c : got->changes) dates.push_back(c.date);
    // The nine changes fall on days 4 to 12, and the list keeps the last five of them.
    EXPECT_EQ(dates, (std::vector<std::string>{"2024-03-12", "2024-03-11", "2024-03-10", "2024-03-09", "2024-03-08"}));

    // A valid rule that matches nothing is a success with zeros, not an error.
    auto none = rule_preview(book, "re:НИЧЕГО", f.books, true);
    ASSERT_TRUE(none) << none.error();
    EXPECT_EQ(Json(*none).dump(), R"({"affected":0,"changes":[],"manual":0})");
}

TEST(CategoryEffect, OperationTargetReachesOneOperationAndItsOtherLeg) {
    Books f;
    auto book = testing::load_book(f.t);
    auto got = category_effect(book, f.books, store::proposal::Operation{"a", "fp4"}, true);
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(got->affected, 1u);
    EXPECT_EQ(got->changes.at(0).description, "BOOK CLUB 4");
    auto pairs = effect(book, f.books, store::proposal::Operation{"a", "fp4"});
    ASSERT_TRUE(pairs) << pairs.error();
    // The answer holds the chosen operation alone, although its rule-mates share the category.
    ASSERT_EQ(pairs->size(), 1u);
    EXPECT_EQ(pairs->at(0).second.category, "Книги");
    EXPECT_TRUE(pairs->at(0).second.manual);
}

TEST(CategoryEffect, RefusesInOrder) {
    Books f;
    auto book = testing::load_book(f.t);
    struct Case {
        std::string_view pattern;
        std::int64_t category;
        std::string_view want;
    };
    // The first two cases carry two faults each, so they fix the order: blank pattern, then
    // unknown category, then a pattern that does not parse. The last two use a real category to
    // get as far as the parser. Only the start of the message is compared, since the regex error
    // goes on with details.
    for (auto [pattern, category, want] : std::initializer_list<Case>{
             {" \t ", 999999, "пустое правило"},
             {"re:(", 999999, "категории нет в справочнике"},
             {"mcc:", f.books, "mcc: — четыре цифры, например mcc:5411"},
             {"re:(", f.books, "правило категории не разобран: "},
         }) {
        SCOPED_TRACE(pattern);
        auto got = rule_preview(book, pattern, category, true);
        ASSERT_FALSE(got);
        EXPECT_TRUE(got.error().starts_with(want)) << got.error();
    }
}

TEST(CategoryEffect, HiddenTextsShowTheProcessedDescription) {
    TestDb t;
    t.account("a", "Карта");
    std::int64_t books = add_category(t, "Книги");
    t.op({.folder = "a", .date = "2024-03-01", .amount = "-10.00", .description = "BOOK тел. +7 900 123-45-67"});
    auto book = testing::load_book(t);
    auto shown = rule_preview(book, "BOOK", books, true);
    auto hidden = rule_preview(book, "BOOK", books, false);
    ASSERT_TRUE(shown && hidden);
    EXPECT_EQ(shown->changes.at(0).description, "BOOK тел. +7 900 123-45-67");
    // Compared with the loaded book's own processed text, so the test does not depend on its exact
    // wording. The search for 123 below then checks that the phone digits are gone.
    EXPECT_EQ(hidden->changes.at(0).description, book.ops[0].description());
    EXPECT_EQ(hidden->changes.at(0).description.find("123"), std::string::npos) << hidden->changes.at(0).description;
}

TEST(CategoryEffect, RunawayPatternEndsThePreview) {
    TestDb t;
    t.account("a", "Карта");
    std::int64_t books = add_category(t, "Книги");
    // Forty letters followed by a mark that the pattern cannot accept. The nested repeats can
    // split the letters in a huge number of ways, and a backtracking matcher would try them before
    // giving up.
    t.op({.folder = "a", .date = "2024-03-01", .amount = "-10.00", .description = std::string(40, 'a') + "!"});
    auto book = testing::load_book(t);
    auto got = rule_preview(book, "re:^(a+)+$", books, true);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), "шаблон слишком сложный: re:^(a+)+$");
}

}  // namespace
}  // namespace vornelok::view::category_effect
