/*
 * Runs short content streams against one handmade document and compares the glyphs and breaks they
 * leave. The fixture loads the document and resolves its object 5 as the resources; run then gives
 * the content a fresh Page, so cached fonts, parsed forms and budgets do not carry over from row
 * to row. describe turns the result into text such as "A 0..5 -2..8; |": the glyph's text, its x
 * range and its y range, with a bar for a break. The matrix test needs no document.
 */
#include "core/pdf/native/content.hpp"

#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "tools/pdf_fixture/handmade.hpp"

namespace vornelok::pdf::native::content {
namespace {

using pdf_fixture::handmade;
using pdf_fixture::stream;

// Every code 32..160 is 500 thousandths wide; no descriptor, so ascent 800 and descent -200:
// at size 10 a glyph is 5 wide, from 2 below to 8 above its baseline.
std::string simple_font(int width) {
    std::string widths;
    // Reaching code 160 gives the no-break space, written \240 in one row, a width of 500 too, so
    // the B after it starts at 10.
    for (int code = 32; code <= 160; ++code) widths += fmt::format("{} ", width);
    return fmt::format("<< /Type /Font /Subtype /TrueType /FirstChar 32 /Widths [{}] >>", widths);
}

std::string ten_times_self() {
    std::string content = "BT /F1 1 Tf (t) Tj ET\n";
    // Ten calls at each of the depths 0 to 7 would ask for 11111111 runs if the depth limit alone
    // applied, so the limit on form runs has to stop it.
    for (int i = 0; i < 10; ++i) content += "/Ten Do\n";
    return content;
}

// A document whose object 5 is the resources every case runs with.
std::string resources_document() {
    // The position in the list is the object number, counted from 1: the resources are fifth and
    // refer to the others by number. Inserting or moving an entry breaks those references, so new
    // objects go at the end.
    return handmade({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources 5 0 R >>",
        simple_font(500),
        "<< /Font << /F1 4 0 R /D " + simple_font(500) + " /W2 11 0 R >>"
        " /XObject << /X 6 0 R /Img 7 0 R /Self 8 0 R /Ten 9 0 R /M 10 0 R /N 12 0 R >> >>",
        stream("/Type /XObject /Subtype /Form /Matrix [1 0 0 1 100 0]", "BT /F1 10 Tf (f) Tj ET"),
        stream("/Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray", "x"),
        stream("/Type /XObject /Subtype /Form", "BT /F1 10 Tf (s) Tj ET /Self Do"),
        stream("/Type /XObject /Subtype /Form", ten_times_self()),
        stream("/Type /XObject /Subtype /Form /Matrix /Identity /Resources << /Font << /F1 13 0 R >> >>",
               "BT /F1 10 Tf (m) Tj ET"),
        "<< /Type /Font /Subtype /Type0 /BaseFont /Two /Encoding /Identity-H /DescendantFonts [14 0 R] >>",
        stream("/Type /XObject /Subtype /Form", "BT (n) Tj ET"),
        simple_font(1000),
        "<< /Type /Font /Subtype /CIDFontType2 /DW 1000 /W [32 [250]] >>",
    });
}

std::string describe(const assemble::Glyphs& glyphs) {
    std::vector<std::string> parts;
    for (const auto& g : glyphs)
        parts.push_back(g ? fmt::format("{} {:g}..{:g} {:g}..{:g}", g->text, g->x0, g->x1, g->y0, g->y1) : "|");
    return fmt::format("{}", fmt::join(parts, "; "));
}

class Interpreter : public ::testing::Test {
protected:
    void SetUp() override {
        auto loaded = Doc::from_bytes(resources_document());
        ASSERT_TRUE(loaded) << loaded.error();
        doc_.emplace(std::move(*loaded));
        Object ref;
        ref.kind = Object::Kind::ref;
        ref.ref = Ref{5, 0};
        resources_ = doc_->deref(ref);
        // Without this check, rows that expect no output would pass even if the resources had not
        // resolved.
        ASSERT_TRUE(resources_->as_dict());
    }

    assemble::Glyphs run(std::string_view content) {
        Page page(*doc_);
        // The identity matrix at the start makes the expected numbers those of the stream itself.
        page.run(content, resources_, M{}, 0);
        return std::move(page.glyphs);
    }

    struct Case {
        std::string_view content;
        std::string_view want;
    };
    void check(std::initializer_list<Case> cases) {
        for (auto [content, want] : cases) {
            SCOPED_TRACE(content);
            EXPECT_EQ(describe(run(content)), want);
        }
    }

    std::optional<Doc> doc_;
    std::optional<Object> resources_;
};


TEST_F(Interpreter, TextPositioningOperators) {
    // In the row with TD and T* the baseline falls to -30, 15 from TD and 15 from the leading it
    // sets, so the box runs from -32 to -22. Tj looks at its last operand alone: (A) (B) shows B,
    // and (A) 5 shows nothing. The row with the twenty-digit integer expects nothing at all,
    // because the overflow fails the whole parse, including the A before it. In the inline image
    // row, (B) Tj is image data.
    check({
        {"BT /F1 10 Tf 10 20 Td (AB) Tj ET", "A 10..15 18..28; B 15..20 18..28"},
        {"BT /F1 10 Tf 1 0 0 1 50 60 Tm (A) Tj ET", "A 50..55 58..68"},
        {"BT /F1 10 Tf 0 -15 TD T* (A) Tj ET", "A 0..5 -32..-22"},
        {"BT /F1 10 Tf 12 TL (A) ' ET", "A 0..5 -14..-4"},
        {"BT /F1 10 Tf 10 0 Td 5 5 Td (A) Tj BT (B) Tj ET", "A 15..20 3..13; B 0..5 -2..8"},
        {"BT /F1 10 Tf 5 Ts (A) Tj ET", "A 0..5 3..13"},
        {"BT /F1 10 Tf 2 Tc (AB) Tj ET", "A 0..5 -2..8; B 7..12 -2..8"},
        {"BT /F1 10 Tf 50 Tz (AB) Tj ET", "A 0..2.5 -2..8; B 2.5..5 -2..8"},
        {"BT /F1 10 Tf Tz (AB) Tj ET", "A 0..0 -2..8; B 0..0 -2..8"},
        {"BT /F1 Tf (A) Tj ET", "A 0..0 0..0"},
        {"BT /F1 10 Tf ET BT (A) Tj ET", "A 0..5 -2..8"},
        {"BT /F1 10 Tf 1 0 0 RG 0 0 m 10 10 l S (A) Tj ET", "A 0..5 -2..8"},
        {"BT /F1 10 Tf 10 Td (A) Tj ET", "A 10..15 -2..8"},
        {"BT /F1 10 Tf (A) (B) Tj ET", "B 0..5 -2..8"},
        {"BT /F1 10 Tf (A) 5 Tj ET", ""},
        {"BT /F1 10 Tf (A) Tj 99999999999999999999 0 Td (B) Tj ET", ""},
        {"BI /W 1 /H 1 /BPC 8 /CS /G ID \x01(B) Tj\n EI BT /F1 10 Tf (A) Tj ET", "A 0..5 -2..8"},
        {"BT /F1 10 Tf [(A) Tj (B)] TJ ET", "A 0..5 -2..8; B 5..10 -2..8"},
        {"BT /F#31 10 Tf <41 42> Tj ET", "A 0..5 -2..8; B 5..10 -2..8"},
    });
}

TEST_F(Interpreter, SpacingAndBreakMarkers) {
    // A break needs a number below -250, so -250 itself leaves none. With 7 Tw the blank advances
    // 5 + 7 and B starts at 17. The double quote takes word spacing first and character spacing
    // second: 7 1 puts B at 5 + 1 + 5 + 7 + 1 = 19. Given the string alone, it sets both spacings
    // to 0, whatever Tw and Tc said before.
    check({
        {"BT /F1 10 Tf [(A) -250 (B)] TJ ET", "A 0..5 -2..8; B 7.5..12.5 -2..8"},
        {"BT /F1 10 Tf [(A) -251 (B)] TJ ET", "A 0..5 -2..8; |; B 7.51..12.51 -2..8"},
        {"BT /F1 10 Tf [(A) 500 (B)] TJ ET", "A 0..5 -2..8; B 0..5 -2..8"},
        {"BT /F1 10 Tf [(A) /x (B)] TJ ET", "A 0..5 -2..8; B 5..10 -2..8"},
        {"BT /F1 10 Tf (A) TJ ET", ""},
        {"BT /F1 10 Tf 7 Tw (A B) Tj ET", "A 0..5 -2..8; |; B 17..22 -2..8"},
        {"BT /W2 10 Tf 7 Tw <00200041> Tj ET", "\uFFFD 0..2.5 -2..8; \uFFFD 2.5..12.5 -2..8"},
        {"BT /F1 10 Tf (A\\240B) Tj ET", "A 0..5 -2..8; |; B 10..15 -2..8"},
        {"BT /F1 10 Tf 5 Tw 3 Tc 12 TL 0 50 Td (A B) \" ET", "A 0..5 36..46; |; B 10..15 36..46"},
        {"BT /F1 10 Tf 12 TL 0 50 Td 7 1 (A B) \" ET", "A 0..5 36..46; |; B 19..24 36..46"},
    });
}

TEST_F(Interpreter, FontSelection) {
    // In the first row 0 12 Tf finds no font but still sets size 12, so -1000 moves by 12 and
    // leaves a break before B.
    check({
        {"BT (A) Tj 0 12 Tf [-1000] TJ /F1 10 Tf (B) Tj ET", "|; B 12..17 -2..8"},
        {"BT /Nope 10 Tf (A) Tj /F1 10 Tf (B) Tj ET", "B 0..5 -2..8"},
        {"BT /F1 10 Tf /Nope 10 Tf (A) Tj ET", ""},
        {"BT /D 10 Tf (A) Tj /D 10 Tf (B) Tj ET", "A 0..5 -2..8; B 5..10 -2..8"},
    });
}

TEST_F(Interpreter, SavedStateAndTransformation) {
    // The first row changes spacing, scale, rise, leading, font size and ctm between q and Q. All
    // must be undone, so T* moves by a leading of 0 and C lands on A. The cm rows with five and
    // with seven numbers fall back to the identity.
    check({
        {"BT /F1 10 Tf q 2 Tc 50 Tz 3 Ts 4 TL 9 Tw /F1 20 Tf 2 0 0 2 0 0 cm Q (A B) Tj T* (C) Tj ET",
         "A 0..5 -2..8; |; B 10..15 -2..8; C 0..5 -2..8"},
        {"BT /F1 10 Tf q 10 0 Td Q (A) Tj ET", "A 10..15 -2..8"},
        {"BT /F1 10 Tf Q Q (A) Tj ET", "A 0..5 -2..8"},
        {"q /F1 10 Tf Q BT (A) Tj ET", ""},
        {"1 0 0 1 100 cm BT /F1 10 Tf (A) Tj ET", "A 0..5 -2..8"},
        {"1 0 0 1 100 0 0 cm BT /F1 10 Tf (A) Tj ET", "A 0..5 -2..8"},
        {"1 0 /x 0 1 100 0 cm BT /F1 10 Tf (A) Tj ET", "A 100..105 -2..8"},
        {"2 0 0 2 0 0 cm 1 0 0 1 10 0 cm BT /F1 10 Tf (A) Tj ET", "A 20..30 -4..16"},
        {"0 1 -1 0 100 100 cm BT /F1 10 Tf (A) Tj ET", "A 100..105 98..108"},
    });
}

TEST_F(Interpreter, Forms) {
    // /M has a name for its Matrix, which counts as the identity, and its own F1 is 1000 wide, so
    // m spans 10. /N sets no font and must not inherit the page's. /Self appears eight times, for
    // depths 0 to 7.
    check({
        {"/X Do", "f 100..105 -2..8"},
        {"1 0 0 1 0 50 cm /X Do", "f 100..105 48..58"},
        {"q 1 0 0 1 0 50 cm Q /X Do", "f 100..105 -2..8"},
        {"/Img Do", ""},
        {"/Nope Do", ""},
        {"(X) Do", ""},
        {"/M Do", "m 0..10 -2..8"},
        {"BT /F1 10 Tf ET /N Do", ""},
        {"/Self Do", "s 0..5 -2..8; s 0..5 -2..8; s 0..5 -2..8; s 0..5 -2..8; s 0..5 -2..8; "
                     "s 0..5 -2..8; s 0..5 -2..8; s 0..5 -2..8"},
    });
}

TEST_F(Interpreter, NoResourcesShowNothingButStillMove) {
    Page page(*doc_);
    // The size is set although no font is found, and a break needs no font, so -300 still leaves
    // its mark.
    page.run("BT /F1 10 Tf (A) Tj [-300] TJ /X Do ET", std::nullopt, M{}, 0);
    EXPECT_EQ(describe(page.glyphs), "|");
}

TEST_F(Interpreter, SelfMultiplyingFormStopsAtThePageBudget) {
    auto glyphs = run("/Ten Do");
    ASSERT_FALSE(glyphs.empty());
    // A run shows one t before it calls any further form, so the glyph count equals the number of
    // runs allowed.
    EXPECT_EQ(glyphs.size(), kMaxPageForms);
    EXPECT_EQ(describe({glyphs.front()}), "t 0..0.5 -0.2..0.8");
}

TEST(Matrix, OfKeepsExactlySixNumbers) {
    auto num = [](std::int64_t v) { return Object::number(v); };
    EXPECT_EQ(M::of({num(1), num(2), num(3), num(4), num(5), num(6)}), (M{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(M::of({num(1), Object::name("x"), num(2), num(3), num(4), num(5), num(6)}), (M{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(M::of({num(1), num(2), num(3), num(4), num(5)}), M{});
    EXPECT_EQ(M::of({num(1), num(2), num(3), num(4), num(5), num(6), num(7)}), M{});
    // The same two matrices in both orders: scaling first leaves offsets of 1 + 10 and 1 + 20,
    // moving first has them scaled, 10 * 2 + 1 = 21 and 20 * 3 + 1 = 61.
    EXPECT_EQ(M::mul(M{2, 0, 0, 3, 1, 1}, M{1, 0, 0, 1, 10, 20}), (M{2, 0, 0, 3, 11, 21}));
    EXPECT_EQ(M::mul(M{1, 0, 0, 1, 10, 20}, M{2, 0, 0, 3, 1, 1}), (M{2, 0, 0, 3, 21, 61}));
}

}  // namespace
}  // namespace vornelok::pdf::native::content
