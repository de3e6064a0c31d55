/*
 * Pins down the shared parser routines through their return values and Russian error messages.
 * Cases that differ only in input sit in local tables, and SCOPED_TRACE names the failing one.
 * Where a call must fail, ASSERT_FALSE comes before error() is read, so a surprising success ends
 * the test there.
 */
#include "core/parsers/common.hpp"

#include <gtest/gtest.h>

#include <initializer_list>

namespace vornelok::parsers::common {
namespace {

using std::chrono::year_month_day;

// Builds the date without checking that the day exists; the caller must pass a real one.
year_month_day ymd(int y, unsigned m, unsigned d) {
    return year_month_day(std::chrono::year(y), std::chrono::month(m), std::chrono::day(d));
}

TEST(Common, NeedNamesWhatIsMissing) {
    EXPECT_EQ(need(std::optional<std::string>("x"), "номер").value(), "x");
    auto missing = need(std::optional<std::string>(), "номер договора");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "в выписке нет: номер договора");
}

// Cyrillic letters take two bytes in UTF-8, so counting bytes would give "ты" instead of "арты"
// for n = 4.
TEST(Common, TailCountsCharacters) {
    struct Case { std::string_view text; std::size_t n; std::string_view want; };
    for (auto [text, n, want] : std::initializer_list<Case>{
             {"40817810500000001234", 4, "1234"},
             {"123", 4, "123"},
             {"", 4, ""},
             {"Счёт карты", 4, "арты"},
             {"ёЁжЖ", 3, "ЁжЖ"},
             {"abc", 0, ""},
         }) {
        SCOPED_TRACE(text);
        EXPECT_EQ(tail(text, n), want);
    }
}

TEST(Common, FirstTakesGroupOfFirstMatchingText) {
    static const auto pattern = Regex::constant(R"(Договор №\s*(\d+))");
    // Two texts match, and 77 rather than 88 shows that the search stops at the first.
    EXPECT_EQ(first(pattern, {"нет", "Договор № 77", "Договор № 88"}), "77");
    EXPECT_EQ(first(pattern, {"нет", "ничего"}), std::nullopt);
    EXPECT_EQ(first(pattern, {}), std::nullopt);
}

TEST(Common, PeriodReadsTwoDates) {
    // The second group runs to the end of the text and picks up spaces around the date, which
    // period() has to trim.
    static const auto pattern = Regex::constant(R"(с (.+?) по (.+)$)");
    auto ok = period(pattern, "Период: с 01.02.2024 по  29.02.2024 ");
    ASSERT_TRUE(ok) << ok.error();
    EXPECT_EQ(ok->first, ymd(2024, 2, 1));
    EXPECT_EQ(ok->second, ymd(2024, 2, 29));

    auto none = period(pattern, "Период \"весь\"");
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error(), R"(нет периода в "Период \"весь\"")");

    // February 2024 has 29 days, so the first date fails. Only the start of the message is
    // compared, since the rest comes from the date parser.
    auto bad = period(pattern, "с 30.02.2024 по 01.03.2024");
    ASSERT_FALSE(bad);
    EXPECT_TRUE(bad.error().starts_with(R"(не дата "30.02.2024": )")) << bad.error();

    // Trimming applies to the parsed value alone: the message quotes the group with its trailing
    // space.
    auto untrimmed = period(pattern, "с 01.02.2024 по 1.3.2024 ");
    ASSERT_FALSE(untrimmed);
    EXPECT_TRUE(untrimmed.error().starts_with(R"(не дата "1.3.2024 ": )")) << untrimmed.error();
}

TEST(Common, IsDateChecksShapeOnly) {
    struct Case { std::string_view text; bool want; };
    for (auto [text, want] : std::initializer_list<Case>{
             {"01.02.2024", true},
             {"31.02.2024", true},
             {"1.02.2024", false},
             {"01.02.24", false},
             {" 01.02.2024", false},
             {"01.02.2024 ", false},
             {"01-02-2024", false},
             {"", false},
         }) {
        SCOPED_TRACE(text);
        EXPECT_EQ(is_date(text), want);
    }
}

TEST(Common, RightOfFindsTheNearestCellOrTheRestOfTheLine) {
    using pdf::Line;
    struct Case { std::string_view name; std::vector<Line> lines; std::optional<std::string> want; };
    // Line fields are text, page, y and x. With the label at y 100, a cell at 103.9 is on its row
    // and one at 96, exactly 4 away, is not.
    std::vector<Case> cases{
        {"rest of line", {{"Номер договора 123", 0, 100, 10}}, "123"},
        {"rest trimmed", {{"Номер договора   123 ", 0, 100, 10}}, "123"},
        {"colon is not a space", {{"Номер договора: 123", 0, 100, 10}}, std::nullopt},
        {"nearest cell to the right",
         {{"Номер договора", 0, 100, 10}, {"далеко", 0, 100, 300}, {"близко", 0, 103.9, 120}, {"слева", 0, 100, 5}}, "близко"},
        {"equal x: earlier wins", {{"Номер договора", 0, 100, 10}, {"первый", 0, 101, 120}, {"второй", 0, 99, 120}}, "первый"},
        {"cell found before the label", {{"раньше", 0, 100, 120}, {"Номер договора", 0, 100, 10}}, "раньше"},
        {"4 points apart is another row", {{"Номер договора", 0, 100, 10}, {"ниже", 0, 96, 120}}, std::nullopt},
        {"another page", {{"Номер договора", 0, 100, 10}, {"там", 1, 100, 120}}, std::nullopt},
        {"label without cell goes on",
         {{"Номер договора", 0, 100, 10}, {"Номер договора", 1, 50, 10}, {"второй", 1, 50, 200}}, "второй"},
        {"label alone", {{"Номер договора", 0, 100, 10}}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(right_of(c.lines, "Номер договора"), c.want);
    }
}

}  // namespace
}  // namespace vornelok::parsers::common
