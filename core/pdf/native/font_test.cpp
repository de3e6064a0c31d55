/*
 * Checks font loading and decoding against a small PDF built in memory, plus width assignment,
 * glyph names and number conversion on their own. The fixture parses the document anew for each
 * test and loads fonts by object number. Decoded items are flattened into one string, so a single
 * comparison covers text, byte count, width and code together.
 */
#include "core/pdf/native/font.hpp"

#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "tools/pdf_fixture/handmade.hpp"

namespace vornelok::pdf::native {
namespace {

using pdf_fixture::handmade;
using pdf_fixture::stream;

// Object k + 1 of this document is fonts()[k]; the font objects are named in the tests.
std::vector<std::string> fonts() {
    // Position sets the object number, and the references inside the strings and the numbers in
    // the tests rely on it. New objects therefore go at the end; one inserted earlier would shift
    // all those after it.
    return {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [] /Count 0 >>",
        /* 3 */ "<< /Type /Font /Subtype /TrueType >>",
        /* 4 */ "<< /Type /Font /Subtype /Type0 /DescendantFonts [5 0 R] >>",
        /* 5 */ "<< /Subtype /CIDFontType2 /W [1 [500 600] 10 12 700 20 /x 30] >>",
        /* 6 */ "<< /Subtype /Type1 /Encoding << /Differences [65 /a /uni0411 /afii10065 /minus 70 /g123 /u1F600 "
                "/uniD800 /quotedblleft /afii61352 /afii99999] >> /ToUnicode 7 0 R >>",
        /* 7 */ stream("", "beginbfchar <42> <0058> endbfchar"),
        /* 8 */ "<< /Subtype /TrueType /ToUnicode 9 0 R >>",
        /* 9 */ stream("", "begincodespacerange <0000> <FFFF> endcodespacerange beginbfchar <0041> <0416> endbfchar"),
        /* 10 */ "<< /Subtype /Type0 /DescendantFonts [] /ToUnicode 11 0 R >>",
        /* 11 */ stream("", "begincodespacerange <00> <FF> endcodespacerange beginbfchar <41> <0061> endbfchar"),
        /* 12 */ "<< /Subtype /TrueType /ToUnicode 13 0 R >>",
        /* 13 */ stream("", "begincodespacerange <00> <80> <8140> <FEFE> endcodespacerange "
                            "beginbfchar <8141> <4E00> endbfchar"),
        /* 14 */ "<< /Subtype /Type0 /DescendantFonts [<< /Subtype /CIDFontType2 /DW 0 /FontDescriptor "
                 "<< /MissingWidth 250 /Ascent 0 /Descent 5 >> >>] /FontDescriptor << /Ascent 700 >> >>",
        /* 15 */ "<< /Subtype /TrueType /FirstChar 65 /Widths [100 200.5 /x] /Encoding /WinAnsiEncoding "
                 "/FontDescriptor 16 0 R >>",
        /* 16 */ "<< /Ascent 905 /Descent -211 /MissingWidth 333 >>",
        /* 17 */ "<< /Subtype /Type0 /DescendantFonts [<< /DW 400 /W [5 7] >>] >>",
        /* 18 */ "<< /Subtype /Type0 /DescendantFonts [<< /W [0 4294967295 300 7 [100] 9 9 50] >>] >>",
        /* 19 */ "<< /Subtype /TrueType /ToUnicode 20 0 R >>",
        /* 20 */ stream("/Filter /FlateDecode", "beginbfchar <41> <0042> endbfchar"),
    };
}

// Holds the parsed document for the tests that need real font objects.
class Fonts : public ::testing::Test {
protected:
    void SetUp() override {
        auto loaded = Doc::from_bytes(handmade(fonts()));
        // A fatal assertion, because the next line dereferences the result.
        ASSERT_TRUE(loaded) << loaded.error();
        doc_.emplace(std::move(*loaded));
    }
    // The reference is resolved first because `Font::load` reads entries straight from the
    // dictionary it is given. The objects are looked up under generation 0.
    Font load(std::uint32_t num) {
        Object ref;
        ref.kind = Object::Kind::ref;
        ref.ref = Ref{num, 0};
        return Font::load(*doc_, doc_->deref(ref));
    }
    // Optional because `Doc` has no default constructor and can only be filled once parsing has
    // succeeded.
    std::optional<Doc> doc_;
};

// Writes each item as text, bytes taken, width and hex code: `A:1:200.5:42` is "A" from one byte,
// 200.5 wide, code 0x42. The `g` format drops trailing zeros, so 500 appears without decimals.
std::string describe(const std::vector<Font::Item>& items) {
    std::vector<std::string> parts;
    for (const auto& i : items) parts.push_back(fmt::format("{}:{}:{:g}:{:x}", i.text, i.bytes, i.width, i.code));
    return fmt::format("{}", fmt::join(parts, " "));
}

// Font 6 shows the precedence of texts: code 0x42 is Б by its Differences, but ToUnicode makes it
// X. Names without a mapping, such as `g123` at 0x46, leave the byte's own character, F. In font
// 18 the later entries for codes 7 and 9 override a range that covers every code.
TEST_F(Fonts, Decoding) {
    struct Case {
        std::uint32_t font;
        std::string_view bytes, want;
    };
    // Bytes containing zeros are given with an explicit length, since a literal converted to a
    // `string_view` ends at its first zero. The second case has no length, so its final zero is
    // not part of the input and five items are expected. The expected text for font 8 holds a zero
    // byte itself, hence its length of 17.
    for (auto [font, bytes, want] : std::initializer_list<Case>{
             {3, "\x80\x41\x9D\xE9", "€:1:0:80 A:1:0:41 \u009D:1:0:9d é:1:0:e9"},
             {3, "\x81\x8D\x8F\x90\xA0\x00", "\u0081:1:0:81 \u008D:1:0:8d \u008F:1:0:8f \u0090:1:0:90 \u00A0:1:0:a0"},
             {4, std::string_view("\x00\x01\x00\x02\x00\x0B\x41", 7), "\uFFFD:2:500:1 \uFFFD:2:600:2 \uFFFD:2:700:b A:1:1000:41"},
             {4, std::string_view("\x00\x14\x00\x1E", 4), "\uFFFD:2:30:14 \uFFFD:2:1000:1e"},
             {6, "ABCDEFGHIJKL", "a:1:0:41 X:1:0:42 а:1:0:43 -:1:0:44 E:1:0:45 F:1:0:46 ὠ:1:0:47 H:1:0:48 "
                                 "“:1:0:49 №:1:0:4a K:1:0:4b L:1:0:4c"},
             {8, std::string_view("\x00\x41\x00", 3), std::string_view("Ж:2:0:41 \x00:1:0:0", 17)},
             {10, std::string_view("\x00\x41", 2), "a:2:1000:41"},
             {10, "\x41", "a:1:1000:41"},
             {12, "\x81\x41\x81\x42", "一:2:0:8141 \u0081:1:0:81 B:1:0:42"},
             {15, "ABCD", "A:1:100:41 B:1:200.5:42 C:1:0:43 D:1:333:44"},
             {17, std::string_view("\x00\x05\x00\x07\x00\x08", 6), "\uFFFD:2:400:5 \uFFFD:2:400:7 \uFFFD:2:400:8"},
             {18, std::string_view("\x00\x07\x00\x08\x00\x09\xFF\xFF", 8),
              "\uFFFD:2:100:7 \uFFFD:2:300:8 \uFFFD:2:50:9 \uFFFD:2:300:ffff"},
             {19, "A", "B:1:0:41"},
             {3, "", ""},
         }) {
        SCOPED_TRACE(fmt::format("font {} bytes {}", font, bytes));
        EXPECT_EQ(describe(load(font).decode(bytes)), want);
    }
}

// Fonts 8 and 10 both have a ToUnicode map whose code length differs from their default: the
// simple font 8 takes over length 2, the Type0 font 10 stays at 2 despite a one-byte map. Font 14
// has a DW of 0, so MissingWidth supplies 250; its ascent of 0 and descent of 5 are refused, and
// the outer descriptor's 700 is not consulted.
TEST_F(Fonts, CodeLengthsAndMetrics) {
    struct Case {
        std::uint32_t font;
        std::vector<std::size_t> lengths;
        double default_width, ascent, descent;
    };
    for (const auto& c : std::initializer_list<Case>{
             {3, {1}, 0, 800, -200},
             {4, {2}, 1000, 800, -200},
             {8, {2}, 0, 800, -200},
             {10, {2}, 1000, 800, -200},
             {12, {1, 2}, 0, 800, -200},
             {14, {2}, 250, 800, -200},
             {15, {1}, 333, 905, -211},
         }) {
        SCOPED_TRACE(c.font);
        auto f = load(c.font);
        EXPECT_EQ(f.code_lengths, c.lengths);
        // Exact comparison of doubles is fine here, as the expected values are whole numbers.
        EXPECT_EQ(f.default_width, c.default_width);
        EXPECT_EQ(f.ascent, c.ascent);
        EXPECT_EQ(f.descent, c.descent);
    }
}

// Mixes single codes and ranges so that each kind overrides the other. The full range removes code
// 5's width of 1, and the range 6 to 9 removes code 7's width of 3. Code 8 is set last and keeps
// 5, code 9 gets 4 from the newer range, and code 10 falls through to the older one with 2.
TEST(FontWidths, LaterAssignmentsWin) {
    Widths w;
    w.set(5, 1);
    w.set_range(0, UINT32_MAX, 2);
    w.set(7, 3);
    w.set_range(6, 9, 4);
    w.set(8, 5);
    struct Case {
        std::uint32_t code;
        std::optional<double> want;
    };
    for (auto [code, want] : std::initializer_list<Case>{{5, 2}, {7, 4}, {8, 5}, {9, 4}, {10, 2}, {UINT32_MAX, 2}}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(w.find(code), want);
    }
    // No assignment gives none rather than 0, which lets `decode` tell an unset code from one with
    // zero width.
    EXPECT_EQ(Widths{}.find(0), std::nullopt);
}

// Covers the order of the rules and the edges of each. The `afii` names sit at both ends of every
// run and on the separate Ё between them. `uni041` is too short and `uni041G` is not hex, so both
// go on to the name table and fail there, while `uniD800` is a surrogate and is refused outright.
TEST(GlyphNames, Rules) {
    struct Case {
        std::string_view name;
        std::optional<std::string> want;
    };
    for (const auto& [name, want] : std::initializer_list<Case>{
             {"a", "a"}, {"Б", "Б"}, {"uni0411", "Б"}, {"uni04110412", "Б"}, {"u0411", "Б"}, {"u1F600", "ὠ"},
             {"uniD800", std::nullopt}, {"uni041", std::nullopt}, {"uni041G", std::nullopt}, {"g123", std::nullopt},
             {"afii10017", "А"}, {"afii10022", "Е"}, {"afii10023", "Ё"}, {"afii10024", "Ж"}, {"afii10049", "Я"},
             {"afii10065", "а"}, {"afii10070", "е"}, {"afii10071", "ё"}, {"afii10072", "ж"}, {"afii10097", "я"},
             {"afii+10017", "А"}, {"afii61352", "№"}, {"afii10050", std::nullopt}, {"afii", std::nullopt},
             {"minus", "-"}, {"hyphen", "-"}, {"endash", "–"}, {"emdash", "—"}, {"space", " "}, {"at", "@"},
             {"quotesingle", "'"}, {"quotedbl", "\""}, {"guillemotleft", "«"}, {"guillemotright", "»"},
             {"zero", "0"}, {"nine", "9"}, {"Minus", std::nullopt}, {"", std::nullopt}, {"\xFF", "\uFFFD"}}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(font::glyph_text(name), want);
    }
}

// A real is stored as a 32-bit float, so the expected value is 2.15f widened, which differs from
// the double 2.15. A name made of digits is not a number, and neither is null.
TEST(FontLookups, Numbers) {
    Object real;
    real.kind = Object::Kind::real;
    real.real = 2.15f;
    EXPECT_EQ(font::num(Object::number(7)), 7.0);
    EXPECT_EQ(font::num(real), static_cast<double>(2.15f));
    EXPECT_EQ(font::num(Object::name("7")), std::nullopt);
    EXPECT_EQ(font::num(Object{}), std::nullopt);
}

}  // namespace
}  // namespace vornelok::pdf::native
