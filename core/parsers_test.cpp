#include "core/parsers.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>

#include "tools/pdf_fixture/fixture.hpp"

namespace vornelok::parsers {
namespace {

namespace fs = std::filesystem;

TEST(BankName, KnownCodesAndAnythingElse) {
    struct Case { std::string_view code; std::string_view want; };
    for (auto [code, want] : std::initializer_list<Case>{
             {"freedom", "Freedom"}, {"t-bank", "Т-Банк"}, {"cifra", "Цифра банк"}, {"alfa", "Альфа-Банк"},
             {"dom-rf", "ДОМ.РФ"}, {"yandex", "Яндекс Банк"}, {"rshb", "РСХБ"}, {"ozon", "Озон Банк"},
             {"sber", "Сбербанк"}, {"t-invest", "Т-Инвестиции"}, {"Sber", "Sber"}, {"tinkoff", "tinkoff"}, {"", ""},
         }) {
        SCOPED_TRACE(code);
        EXPECT_EQ(bank_name(code), want);
    }
}

TEST(ParseLines, NothingDetectedIsAbsent) {
    EXPECT_FALSE(parse_lines({}));
    EXPECT_FALSE(parse_lines({{"Выписка по счёту", 0, 800, 40}, {"Банк", 0, 780, 40}}));
}

TEST(ParseLines, DetectedFormatAnswersItsParseResult) {
    auto got = parse_lines({{"СберБанк", 0, 800, 40}, {"Выписка по счёту дебетовой карты", 0, 780, 40}});
    ASSERT_TRUE(got);
    ASSERT_FALSE(*got);
    EXPECT_EQ(got->error(), "в выписке нет: номер счёта");
}

class ParsePdf : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               fmt::format("vornelok-parsers-{}", ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

TEST_F(ParsePdf, UnknownFormatNamesTheFile) {
    auto empty = dir_ / "пустая.pdf";
    ASSERT_TRUE(pdf_fixture::render_file(R"({"pages":[{"runs":[]}]})", empty));
    auto got = parse_pdf(empty);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), "неизвестный формат выписки: пустая.pdf");

    auto text = dir_ / "other.pdf";
    ASSERT_TRUE(pdf_fixture::render_file(
        R"({"pages":[{"runs":[{"x":40,"baseline":800,"size":10,"text":"Выписка по счёту дебетовой карты"}]}]})", text));
    got = parse_pdf(text);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), "неизвестный формат выписки: other.pdf");
}

TEST_F(ParsePdf, UnreadableFilePassesTheTextLayerError) {
    auto got = parse_pdf(dir_ / "missing.pdf");
    ASSERT_FALSE(got);
    EXPECT_TRUE(got.error().starts_with("PDF не открывается: ")) << got.error();
}

}  // namespace
}  // namespace vornelok::parsers
