/*
 * Pins down the numeric limits by which glyphs are joined into cells, cells are put into reading
 * order and coordinates are rounded. The cases sit just inside, on or just outside a limit, so
 * changing a constant or turning a strict comparison into an inclusive one should fail a named
 * case. Cell tests compare the finished texts, where a space shows that a gap or a break marker
 * was seen.
 */
#include "core/pdf/assemble.hpp"

#include <gtest/gtest.h>

namespace vornelok::pdf::assemble {
namespace {

// A glyph of height 10 on baseline 0 (bottom 0, top 10), from x0 to x1.
std::optional<Glyph> g(std::string text, double x0, double x1, double y0 = 0, double y1 = 10) {
    return Glyph{std::move(text), x0, x1, y0, y1};
}

// Stands for the absent entry that marks the end of a word: it asks for a space but does not by
// itself start a new cell.
const std::optional<Glyph> brk = std::nullopt;

std::vector<std::string> texts(const std::vector<Cell>& cells) {
    std::vector<std::string> out;
    for (const auto& c : cells) out.push_back(c.text);
    return out;
}

// With glyphs 10 high, a gap above 1.5 adds a space, a gap above 10 starts a cell, and a glyph may
// begin at most 5 left of its predecessor. A ends at 106, so B at 107.4 leaves 1.4 and gives "AB",
// at 107.6 it gives "A B", at 116 it still joins, and at 117 it does not.
TEST(Cells, JoinRule) {
    struct Case {
        std::string_view name;
        Glyphs glyphs;
        std::vector<std::string> want;
    };
    // Overlap must exceed half the smaller height: a glyph 4 lower shares 6 of 10 and joins, one 5
    // lower shares exactly 5 and does not. The wide W counts as 12 wide, so it ends at 112 and B
    // at 113 is only 1 away. In the last case the gap from b to C is 14, more than C's own height
    // of 10, and joins only because the cell remembers the 20 of A.
    std::vector<Case> cases = {
        {"gap 1.4 joins without a space", {g("A", 100, 106), g("B", 107.4, 113)}, {"AB"}},
        {"gap 1.6 joins with a space", {g("A", 100, 106), g("B", 107.6, 113)}, {"A B"}},
        {"gap 11 starts a cell", {g("A", 100, 106), g("B", 117, 123)}, {"A", "B"}},
        {"gap exactly the height joins", {g("A", 100, 106), g("B", 116, 122)}, {"A B"}},
        {"more than half a height back starts a cell", {g("A", 100, 106), g("B", 94, 100)}, {"A", "B"}},
        {"a little back joins", {g("A", 100, 106), g("B", 96, 102)}, {"AB"}},
        {"4 lower overlaps 6 and joins", {g("A", 100, 106), g("B", 106, 112, -4, 6)}, {"AB"}},
        {"6 lower overlaps 4 and starts a cell", {g("A", 100, 106), g("B", 106, 112, -6, 4)}, {"A", "B"}},
        {"5 lower overlaps exactly half and starts a cell", {g("A", 100, 106), g("B", 106, 112, -5, 5)}, {"A", "B"}},
        {"a wide glyph ends 1.2 heights after its left edge", {g("W", 100, 130), g("B", 113, 119)}, {"WB"}},
        {"one break marker gives one space", {g("A", 100, 106), brk, g("B", 106, 112)}, {"A B"}},
        {"several markers still one space", {g("A", 100, 106), brk, brk, brk, g("B", 106, 112)}, {"A B"}},
        {"a marker before a gap space still one space", {g("A", 100, 106), brk, g("B", 108, 114)}, {"A B"}},
        {"a marker does not join what is far", {g("A", 100, 106), brk, g("B", 200, 206)}, {"A", "B"}},
        {"zero height is dropped, marker kept", {g("A", 100, 106), brk, g("X", 106, 112, 5, 5), g("B", 106, 112)}, {"A B"}},
        {"negative width is dropped", {g("A", 100, 106), g("X", 106, 105), g("B", 106, 112)}, {"AB"}},
        {"zero width is kept", {g("A", 100, 106), g("'", 106, 106), g("B", 106, 112)}, {"A'B"}},
        {"earlier cells are never reopened", {g("A", 100, 106), g("C", 300, 306), g("B", 106, 112)}, {"A", "C", "B"}},
        {"glyph texts with their own spaces", {g("A ", 100, 106), g(" B", 106, 112)}, {"A B"}},
        {"the cell height is the largest so far", {g("A", 100, 120, 0, 20), g("b", 124, 126, 0, 2), g("C", 140, 150)}, {"A b C"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(texts(cells(c.glyphs, std::nullopt)), c.want);
    }
}

// B starts 3 left of A, within the 5 allowed, and reaches 1 higher, so the cell's position takes
// its x and its top from B and not from the glyph that opened it.
TEST(Cells, FinishedCellTakesLeftmostEdgeAndHighestTop) {
    auto out = cells({g("A", 100, 106, 0, 10), g("B", 97, 103, 1, 11)}, std::nullopt);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].text, "AB");
    EXPECT_EQ(out[0].x, 97);
    EXPECT_EQ(out[0].y, 11);
}

// The centre decides, not the edges: 330 to 340 has its centre at 335, on the limit, and stays,
// while 330.1 to 340 has 335.05 and goes. In the last check A and B are 1 apart, too close for a
// gap space, so the space comes from the dropped X.
TEST(Cells, BandKeepsCentresInsideInclusive) {
    Band band{300, 335};
    EXPECT_EQ(texts(cells({g("A", 330, 340)}, band)), std::vector<std::string>{"A"});
    EXPECT_EQ(texts(cells({g("A", 330.1, 340)}, band)), std::vector<std::string>{});
    EXPECT_EQ(texts(cells({g("A", 290, 310)}, band)), std::vector<std::string>{"A"});
    // A dropped glyph between two that still join splits their words.
    EXPECT_EQ(texts(cells({g("A", 320, 326), g("X", 330.1, 340), g("B", 327, 333)}, band)),
              std::vector<std::string>{"A B"});
}

// Cells up to 3.0 apart in y count as one row and go by x; beyond that the higher one comes first.
// For P, Q and R, Q moves ahead of P (2.5 apart, smaller x); R is then compared with P, 5 above
// it, and stays last.
TEST(Lines, ReadingOrder) {
    struct Case {
        std::string_view name;
        std::vector<Cell> cells;
        std::vector<std::string> want;
    };
    std::vector<Case> cases = {
        {"2.9 apart: by x", {{50, 700.0, "b"}, {10, 702.9, "a"}}, {"a", "b"}},
        {"exactly 3.0 apart: by x", {{50, 700.0, "b"}, {10, 703.0, "a"}}, {"a", "b"}},
        {"3.1 apart: higher first", {{10, 700.0, "low"}, {50, 703.1, "high"}}, {"high", "low"}},
        {"non-transitive: insertion order decides", {{10, 100, "P"}, {0, 97.5, "Q"}, {5, 95, "R"}}, {"Q", "P", "R"}},
        {"top to bottom", {{0, 100, "c"}, {0, 300, "a"}, {0, 200, "b"}}, {"a", "b", "c"}},
        {"equal cells keep their order", {{0, 100, "1"}, {0, 100, "2"}}, {"1", "2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> got;
        for (const auto& line : lines(c.cells, 0)) got.push_back(line.text);
        EXPECT_EQ(got, c.want);
    }
}

TEST(Lines, CoordinatesAreRoundedAndPageKept) {
    auto out = lines({{12.34, 700.06, "a"}}, 3);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], (Line{"a", 3, 700.1, 12.3}));
}

// Exact ties go to the even digit, so 0.25 gives 0.2 and 0.75 gives 0.8. Other values follow what
// is really stored: 0.35 lies just below its decimal and falls to 0.3, while the float 2.15 lies
// just above and rises to 2.2.
TEST(Round1, NearestOneDecimalOfTheExactValue) {
    struct Case {
        double value, want;
    };
    for (auto [value, want] : std::initializer_list<Case>{
             {0.25, 0.2}, {0.75, 0.8}, {0.35, 0.3}, {99.96, 100.0}, {-0.25, -0.2}, {2.15f, 2.2}, {0, 0},
             {709.05, 709.0}, {1e300, 1e300}}) {
        SCOPED_TRACE(value);
        EXPECT_EQ(round1(value), want);
    }
}

}  // namespace
}  // namespace vornelok::pdf::assemble
