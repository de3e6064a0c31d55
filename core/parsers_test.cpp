/*
 * Checks how bank statements are routed to their parsers, first from hand-made text lines, then
 * from PDF files rendered into a temporary folder. `parse_lines` answers on two levels: absent
 * when no format is recognised, otherwise the chosen parser's result, which may itself be an
 * error. `parse_pdf` has one level, so an unrecognised format is an error there. The inputs are
 * little more than headers, so the tests tell which parser ran by the outcome it gives.
 */
#include "core/parsers.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/parsers/alfa.hpp"
#include "core/parsers/cifra.hpp"
#include "core/parsers/domrf.hpp"
#include "core/parsers/domrf_archive.hpp"
#include "core/parsers/freedom.hpp"
#include "core/parsers/ozon.hpp"
#include "core/parsers/rshb.hpp"
#include "core/parsers/sber.hpp"
#include "core/parsers/tbank.hpp"
#include "core/parsers/yandex.hpp"
#include "tools/pdf_fixture/fixture.hpp"

namespace vornelok::parsers {
namespace {

namespace fs = std::filesystem;

// Codes match exactly, case included: `Sber` is not `sber`. A code without a display name, the
// empty one too, comes back unchanged.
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
    // The first check is on the optional, the second on the result inside it: the format was
    // recognised but its parser failed, and that error must not turn into "not detected".
    ASSERT_TRUE(got);
    ASSERT_FALSE(*got);
    EXPECT_EQ(got->error(), "в выписке нет: номер счёта");
}

// Each format's head: its decisive lines first, so that two heads interleaved keep both within
// the few lines their detectors look at.
struct Format {
    std::string_view name;
    bool (*detect)(const std::vector<pdf::Line>&);
    Result<statement::Statement> (*parse)(const std::vector<pdf::Line>&);
    // Needs at least two entries, because the pair test indexes `head[0]` and `head[1]`.
    std::vector<std::string> head;
};

// The formats in detection order.
const std::vector<Format>& formats() {
    // The order is part of the expectation: for i < j the pair test demands that entry i wins, so
    // a new format goes in at its place in the detection order. The archive format is left out
    // because `parse_lines` does not choose it.
    static const std::vector<Format> all{
        {"freedom", freedom::detect, freedom::parse, {"АО «Фридом Банк Казахстан»", "Выписка по текущему счету"}},
        {"t-bank", tbank::detect, tbank::parse, {"АО «ТБАНК»", "Справка о движении средств"}},
        {"cifra", cifra::detect, cifra::parse, {"АО «Цифра банк»", "Выписка по лицевому счёту"}},
        {"alfa", alfa::detect, alfa::parse, {"АО «АЛЬФА-БАНК»", "Выписка по счету"}},
        {"dom-rf", domrf::detect, domrf::parse, {"АО \"Банк ДОМ.РФ\"", "Выписка по счёту"}},
        {"yandex", yandex::detect, yandex::parse, {"Выписка по договору", "АО «Яндекс Банк»"}},
        {"rshb", rshb::detect, rshb::parse, {"АО «Россельхозбанк»", "Выписка по карточному счёту"}},
        {"ozon", ozon::detect, ozon::parse, {"ООО «ОЗОН Банк»", "Справка о движении средств"}},
        {"sber", sber::detect, sber::parse, {"ПАО СберБанк", "Выписка по счёту дебетовой карты"}},
    };
    return all;
}

std::vector<pdf::Line> lines_of(const std::vector<std::string>& texts) {
    std::vector<pdf::Line> lines;
    // The size is read before the push, so the tops run 800, 788, 776 and on down the page.
    for (const auto& text : texts) lines.push_back({text, 0, 800.0 - 12.0 * static_cast<double>(lines.size()), 40});
    return lines;
}

std::string outcome(const Result<statement::Statement>& parsed) {
    // The prefix keeps a parsed statement apart from an error that happens to have the same words.
    return parsed ? "statement " + parsed->bank : "error " + parsed.error();
}

TEST(ParseLines, EachFormatHeadGoesToItsOwnParser) {
    for (const auto& format : formats()) {
        SCOPED_TRACE(format.name);
        auto lines = lines_of(format.head);
        ASSERT_TRUE(format.detect(lines));
        auto got = parse_lines(lines);
        ASSERT_TRUE(got);
        EXPECT_EQ(outcome(*got), outcome(format.parse(lines)));
    }
}

TEST(ParseLines, EarlierFormatWinsWhenTwoDetectorsAccept) {
    const auto& all = formats();
    for (std::size_t i = 0; i < all.size(); ++i) {
        for (std::size_t j = i + 1; j < all.size(); ++j) {
            SCOPED_TRACE(fmt::format("{} before {}", all[i].name, all[j].name));
            // Format i's two lines enclose format j's, so both detectors find their whole head
            // within four lines and only the detection order can decide.
            auto lines = lines_of({all[i].head[0], all[j].head[0], all[j].head[1], all[i].head[1]});
            ASSERT_TRUE(all[i].detect(lines));
            ASSERT_TRUE(all[j].detect(lines));
            auto got = parse_lines(lines);
            ASSERT_TRUE(got);
            auto earlier = outcome(all[i].parse(lines));
            EXPECT_EQ(outcome(*got), earlier);
        }
    }
}

TEST(ParseLines, ArchiveStatementIsNeverReadAsDomRf) {
    auto lines = lines_of({"АО \"Банк ДОМ.РФ\"", "Лицевой счёт 40817810000000000002", "Период с 01/01/2020 по 31/01/2020"});
    EXPECT_TRUE(domrf_archive::detect(lines));
    EXPECT_FALSE(domrf::detect(lines));
    // Absent although the archive detector accepts: choosing the archive parser is left to
    // `parse_pdf`, and the ordinary detector must not claim these lines by the shared bank name.
    EXPECT_FALSE(parse_lines(lines));
}

class ParsePdf : public ::testing::Test {
protected:
    void SetUp() override {
        // The test's name in the path keeps tests run in parallel processes out of each other's
        // folder; the removal below clears what an aborted run left.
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
    // A page without runs opens properly but has no text to detect, so the error is an unknown
    // format and not an unreadable file.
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

// Runs of one page, one line each, from the top.
std::string page_of(const std::vector<std::string>& texts) {
    nlohmann::json runs = nlohmann::json::array();
    double baseline = 800;
    for (const auto& text : texts) {
        runs.push_back({{"x", 20}, {"baseline", baseline}, {"size", 8}, {"text", text}});
        baseline -= 14;
    }
    // The innermost pair becomes the page object, the braces around it the array holding that
    // single page, and the outer ones the document object.
    return nlohmann::json{{"pages", {{{"runs", runs}}}}}.dump();
}

TEST_F(ParsePdf, ArchiveSignatureInTheFirstTwelveLinesGoesToTheArchiveParser) {
    const std::vector<std::string> archive{"АО \"Банк ДОМ.РФ\"", "Лицевой счёт 40817810000000000002",
                                           "Период с 01/01/2020 по 31/01/2020", "Валюта : RUR"};
    const std::vector<std::string> sber{"ПАО СберБанк", "Выписка по счёту дебетовой карты"};
    std::vector<std::string> both = sber;
    both.insert(both.end(), archive.begin(), archive.end());
    std::vector<std::string> late = sber;
    late.resize(12, "строка");
    late.insert(late.end(), archive.begin(), archive.end());
    struct Case {
        std::string name;
        std::vector<std::string> texts;
        std::string want;
    };
    for (const auto& c : std::vector<Case>{
             {"archive before any other detector", both, "в выписке нет: итоги по оборотам"},
             {"bank header on line 13 is no archive", late, "в выписке нет: номер счёта"},
         }) {
        SCOPED_TRACE(c.name);
        auto file = dir_ / "archive.pdf";
        ASSERT_TRUE(pdf_fixture::render_file(page_of(c.texts), file));
        auto got = parse_pdf(file);
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error(), c.want);
    }
}

}  // namespace
}  // namespace vornelok::parsers
