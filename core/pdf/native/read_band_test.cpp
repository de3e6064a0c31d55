#include "core/pdf/native/read_band.hpp"

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include <gtest/gtest.h>

#include "tools/pdf_fixture/fixture.hpp"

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
    auto lines = read_band(file, assemble::Band{300, 335});
    ASSERT_TRUE(lines) << lines.error();
    ASSERT_EQ(lines->size(), 1u);
    EXPECT_EQ((*lines)[0].text, "100,00");
}

TEST_F(ReadBand, UnreadableFilesNameThePath) {
    auto garbage = dir_ / "garbage.pdf";
    std::ofstream(garbage) << "это не PDF";
    for (const auto& file : {dir_ / "missing.pdf", garbage, dir_}) {
        SCOPED_TRACE(file.string());
        auto lines = read_band(file, std::nullopt);
        ASSERT_FALSE(lines);
        EXPECT_TRUE(lines.error().starts_with(fmt::format("PDF не открывается: {}: ", file.string())))
            << lines.error();
    }
}

}  // namespace
}  // namespace vornelok::pdf::native
