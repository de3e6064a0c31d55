/*
 * Checks reading from a file and from memory by comparing the text, page index, top and left edge
 * of the lines that come back. The file tests write into a directory of their own; the memory
 * tests assemble PDF objects by hand, which lets them set the depth of the page tree and damage a
 * stream.
 */
#include "core/pdf/native/read_band.hpp"

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include <gtest/gtest.h>

#include "tools/pdf_fixture/fixture.hpp"
#include "tools/pdf_fixture/handmade.hpp"

namespace vornelok::pdf::native {
namespace {

namespace fs = std::filesystem;

class ReadBand : public ::testing::Test {
protected:
    fs::path render(std::string_view json, std::string_view name = "fixture.pdf") {
        auto file = dir_ / name;
        auto written = pdf_fixture::render_file(json, file);
        EXPECT_TRUE(written) << written.error();
        return file;
    }
    void SetUp() override {
        // The process id and the test name keep tests running at the same time out of each other's
        // directory, which TearDown deletes whole.
        dir_ = fs::temp_directory_path() / fmt::format("vornelok-read-band-{}-{}", ::getpid(),
                                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

TEST_F(ReadBand, FixtureRunsComeBackWhereTheyWereWritten) {
    auto file = render(R"({"pages":[
      {"runs":[{"x":40,"baseline":800,"size":10,"text":"Выписка по счёту № 40817810"},
               {"x":300.3,"baseline":700,"size":9,"text":"1 234,56","bold":true},
               {"x":40.7,"baseline":700,"size":9,"text":"Остаток на 01.02.2024","font":"serif"},
               {"x":52,"baseline":650,"size":8,"text":"Perekrestok €5","font":"mono"}]},
      {"runs":[]},
      {"runs":[{"x":10,"baseline":100,"size":12,"text":"Итого"}]}]})");
    auto lines = read_band(file, std::nullopt);
    ASSERT_TRUE(lines) << lines.error();
    using pdf_fixture::kMonoAscent, pdf_fixture::kSansAscent, pdf_fixture::kSerifAscent;
    // The blank second page adds no line but keeps its index, so the last line is on page 2,
    // counted from 0. On baseline 700 the run at 300.3 was written first, yet the one at 40.7 must
    // come back first.
    std::vector<Line> want = {
        {"Выписка по счёту № 40817810", 0, round1(800 + kSansAscent * 10 / 1000), 40},
        {"Остаток на 01.02.2024", 0, round1(700 + kSerifAscent * 9 / 1000), 40.7},
        {"1 234,56", 0, round1(700 + kSansAscent * 9 / 1000), 300.3},
        {"Perekrestok €5", 0, round1(650 + kMonoAscent * 8 / 1000), 52},
        {"Итого", 2, round1(100 + kSansAscent * 12 / 1000), 10},
    };
    EXPECT_EQ(*lines, want);
}

TEST_F(ReadBand, BandKeepsOnlyGlyphsCentredInside) {
    auto file = render(R"({"pages":[{"runs":[
      {"x":40,"baseline":700,"size":10,"text":"Дата"},
      {"x":305,"baseline":700,"size":10,"text":"100,00"},
      {"x":385,"baseline":700,"size":10,"text":"RUB"}]}]})");
    // The runs begin at 40, 305 and 385, so only the middle one has its glyph centres between 300
    // and 335.
    auto lines = read_band(file, assemble::Band{300, 335});
    ASSERT_TRUE(lines) << lines.error();
    ASSERT_EQ(lines->size(), 1u);
    EXPECT_EQ((*lines)[0].text, "100,00");
}

TEST_F(ReadBand, UnreadableFilesNameThePath) {
    auto garbage = dir_ / "garbage.pdf";
    std::ofstream(garbage) << "это не PDF";
    // An absent file, a file of other content and a directory must fail with the same prefix; the
    // reason after it is left open.
    for (const auto& file : {dir_ / "missing.pdf", garbage, dir_}) {
        SCOPED_TRACE(file.string());
        auto lines = read_band(file, std::nullopt);
        ASSERT_FALSE(lines);
        EXPECT_TRUE(lines.error().starts_with(fmt::format("PDF не открывается: {}: ", file.string())))
            << lines.error();
    }
}

// Widths cover only codes 65 to 67 (A, B, C), so the handmade text keeps to those letters.
constexpr auto kFont = "<< /Type /Font /Subtype /TrueType /FirstChar 65 /Widths [500 500 500] >>";

Result<std::vector<Line>> read_memory(const std::string& pdf) {
    auto doc = Doc::from_bytes(pdf);
    if (!doc) return fail("{}", doc.error());
    return read_doc(*doc, std::nullopt);
}

// A page whose resources sit `levels` ancestors above it in the page tree.
std::string inherited_resources(int levels) {
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>"};
    // Objects are numbered from 1 in the order they are pushed, so the tree is built from the root
    // down: the node at level n is object 2 + levels - n. With levels = 2 the root is 2, the inner
    // node 3, the page 4, the font 5 and the content 6.
    int page = 2 + levels, font = 3 + levels, content = 4 + levels;
    for (int level = levels; level >= 1; --level) {
        int child = level == 1 ? page : 2 + levels - (level - 1);
        std::string node = fmt::format("<< /Type /Pages /Kids [{} 0 R] /Count 1", child);
        if (level < levels) node += fmt::format(" /Parent {} 0 R", 2 + levels - (level + 1));
        if (level == levels) node += fmt::format(" /Resources << /Font << /F1 {} 0 R >> >>", font);
        objects.push_back(node + " >>");
    }
    objects.push_back(fmt::format("<< /Type /Page /Parent {} 0 R /MediaBox [0 0 595 842] /Contents {} 0 R >>",
                                  2 + levels - 1, content));
    objects.push_back(kFont);
    objects.push_back(pdf_fixture::stream("", "BT /F1 10 Tf 20 30 Td (ABC) Tj ET"));
    return pdf_fixture::handmade(objects);
}

TEST(ReadDoc, ResourcesAreInheritedThroughThirtyOneParents) {
    struct Case {
        int levels;
        std::size_t lines;
    };
    // 32 puts the resources one parent beyond the limit: the page then gives no lines, though
    // reading still succeeds.
    for (auto [levels, count] : std::initializer_list<Case>{{1, 1}, {2, 1}, {31, 1}, {32, 0}}) {
        SCOPED_TRACE(levels);
        auto lines = read_memory(inherited_resources(levels));
        ASSERT_TRUE(lines) << lines.error();
        EXPECT_EQ(lines->size(), count);
        if (count) {
            // Td puts the left edge at 20 and the baseline at 30; the top of 38 is that baseline
            // plus 0.8 of the 10-point size.
            EXPECT_EQ(lines->front(), (Line{"ABC", 0, 38, 20}));
        }
    }
}

// The first stream claims FlateDecode but holds plain text: it must yield nothing without failing
// the document, and the second page's line keeps index 1.
TEST(ReadDoc, BrokenContentStreamGivesAnEmptyPage) {
    auto pdf = pdf_fixture::handmade({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /Resources << /Font << /F1 5 0 R >> >> >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 6 0 R >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 7 0 R >>",
        kFont,
        pdf_fixture::stream("/Filter /FlateDecode", "BT /F1 10 Tf (AAA) Tj ET not deflated"),
        pdf_fixture::stream("", "BT /F1 10 Tf 20 30 Td (CAB) Tj ET"),
    });
    auto lines = read_memory(pdf);
    ASSERT_TRUE(lines) << lines.error();
    EXPECT_EQ(*lines, (std::vector<Line>{{"CAB", 1, 38, 20}}));
}

TEST(ReadDoc, DocumentWithoutPagesHasNoLines) {
    auto lines = read_memory(pdf_fixture::handmade({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>"}));
    ASSERT_TRUE(lines) << lines.error();
    EXPECT_TRUE(lines->empty());
}

}  // namespace
}  // namespace vornelok::pdf::native
