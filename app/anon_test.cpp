/*
 * Checks the anonymised display from its switch and digit mask up to the rewrite of each view
 * record. The records are built by hand, and where processed texts matter a small test database is
 * loaded as a book, so that a row can be compared with the book's own text. Beside what must be
 * hidden, the tests pin what must stay: counts, ids, absent values and texts of other kinds.
 */
#include "app/anon.hpp"

#include <cstdlib>

#include <gtest/gtest.h>

#include "core/testing/book.hpp"
#include "core/title.hpp"

namespace vornelok::anon {
namespace {

TEST(MaskDigits, OnlyAsciiDigitsBecomeBullets) {
    struct Case {
        std::string_view text, want;
    };
    // The third row shows that digits of a regular expression's quantifier are masked like the
    // rest. The fourth mixes Arabic-Indic and fullwidth digits, which take several bytes in UTF-8
    // and stay, with ASCII ones.
    for (auto [text, want] : std::initializer_list<Case>{
             {"", ""},
             {"Счёт 40817 в банке", "Счёт ••••• в банке"},
             {R"(re:ИНН\D{0,3}7707083893)", R"(re:ИНН\D{•,•}••••••••••)"},
             {"٣٤ ３４ 12", "٣٤ ３４ ••"},
             {"Иван …1234", "Иван …••••"},
         }) {
        EXPECT_EQ(mask_digits(text), want) << text;
    }
}

TEST(AnonEnabled, OnlyExactlyOne) {
    struct Case {
        const char* value;
        bool on;
    };
    // Each value overwrites the one before. "1 " with its trailing blank is off because the
    // comparison is exact, and the unset variable checked last takes the null branch.
    for (auto [value, on] : std::initializer_list<Case>{{"1", true}, {"1 ", false}, {"true", false}, {"0", false}, {"", false}}) {
        ::setenv("VORNELOK_ANON", value, 1);
        EXPECT_EQ(enabled(), on) << '"' << value << '"';
    }
    ::unsetenv("VORNELOK_ANON");
    EXPECT_FALSE(enabled());
}

TEST(AnonOperations, ProcessedTextsMaskedCardsAndKeptConversionTitles) {
    testing::TestDb t;
    t.account("a", "Карта");
    std::int64_t id = t.op({.folder = "a", .date = "2024-04-02", .amount = "-10.00",
                            .description = "Перевод на счёт 40817810000000001234"});
    auto book = testing::load_book(t);
    // Guards the test itself: were the two texts equal, the description check below would pass
    // even if the rewrite left the row alone.
    ASSERT_NE(book.ops[0].description(), book.ops[0].stored_description());

    view::operations::OpsPage page;
    // Differs from the three rows of the page, so a total counted again from the rows would show.
    page.total = 7;
    page.items.push_back({.id = id, .description = std::string(book.ops[0].stored_description()), .card = "Иван …1234"});
    // The book holds no operation 999 or 998, so both rows end with an empty description. This one
    // still gets its conversion title, which names the account; the next is titled from its kind
    // alone.
    page.items.push_back({.id = 999, .account_name = "Доллары", .amount = "-5.00", .description = "x", .group = "конвертация",
                          .kind = "conversion"});
    page.items.push_back({.id = 998, .description = "y", .kind = "interest"});
    auto got = operations(page, book);
    EXPECT_EQ(got.total, 7u);
    EXPECT_EQ(got.items[0].description, book.ops[0].description());
    EXPECT_EQ(got.items[0].title, title::title(book.ops[0].description(), ""));
    EXPECT_EQ(got.items[0].card, "Иван …••••");
    EXPECT_EQ(got.items[1].description, "");
    EXPECT_EQ(got.items[1].title, "Конвертация из Доллары");
    EXPECT_EQ(got.items[2].title, title::title("", "interest"));
    EXPECT_EQ(page.items[0].card, "Иван …1234");  // the view's page is a copy
}

TEST(AnonOverview, StatementFileNamesLoseTheirDigits) {
    view::overview::Overview answer;
    answer.accounts.push_back({.id = "sber/card"});
    // The path keeps its folders, dashes and extension, and the absent name must stay absent
    // instead of turning into an empty text.
    answer.accounts[0].statements.push_back(
        {.from = "2024-01-01", .file = "statement/sber/card/2024-01-01_2024-01-31.pdf", .name = std::nullopt});
    auto got = overview(answer);
    EXPECT_EQ(got.accounts[0].statements[0].file, "statement/sber/card/••••-••-••_••••-••-••.pdf");
    EXPECT_EQ(got.accounts[0].statements[0].name, std::nullopt);
    EXPECT_EQ(got.accounts[0].id, "sber/card");
}

TEST(AnonOverview, SetAsidePatternsAreNotShown) {
    view::overview::Overview answer;
    // The pattern has no digit, so masking digits alone would leave it readable. The second
    // warning is of another kind and keeps its text, the date included.
    answer.warnings.push_back(view::overview::set_aside_warning("re:(x+x+)+y"));
    answer.warnings.push_back(view::overview::Warning::of("stale", "Карта: выписки по 01.04.2024", "a"));
    auto got = overview(answer);
    EXPECT_EQ(got.warnings[0].text, "шаблон «•••» слишком сложный и не применяется");
    EXPECT_EQ(got.warnings[0].kind, "pattern");
    EXPECT_EQ(got.warnings[1].text, "Карта: выписки по 01.04.2024");
}

TEST(AnonMarkPreview, SamplesAreTitledFromProcessedTexts) {
    testing::TestDb t;
    t.account("a", "Карта");
    std::int64_t id = t.op({.folder = "a", .date = "2024-04-02", .amount = "-10.00",
                            .description = "Перевод на счёт 40817810000000001234"});
    auto book = testing::load_book(t);
    // The counts and the `taken` list belong to the preview as a whole and must come through
    // unchanged.
    view::mark::MarkPreview preview{.gain = 2, .already = 1, .taken = {{"Ромашка", 3}}, .samples = {}};
    preview.samples.push_back({.id = id, .date = "2024-04-02", .title = "x", .kind = "", .amount = "-10.00", .currency = "RUB"});
    // An id the book lacks: the title "y" must not survive, and the new one comes from the empty
    // text and the kind.
    preview.samples.push_back({.id = 999, .date = "2024-04-01", .title = "y", .kind = "interest", .amount = "1.00", .currency = "RUB"});
    auto got = mark_preview(preview, book);
    EXPECT_EQ(got.samples[0].title, title::title(book.ops[0].description(), ""));
    EXPECT_EQ(got.samples[1].title, title::title("", "interest"));
    EXPECT_EQ(view::Json(got.taken).dump(), R"([{"label":"Ромашка","count":3}])");
    EXPECT_EQ(got.gain, 2u);
    EXPECT_EQ(suggestions({{R"(re:ИНН\D{0,3}7707083893)", "ИНН"}}).at(0).pattern, R"(re:ИНН\D{•,•}••••••••••)");
}

TEST(AnonDirectory, NumbersMaskedAndEveryPatternHidden) {
    view::directory::Directory answer;
    // The account's name holds a digit and keeps it, while the contract's twenty digits become
    // twenty bullets. The alias loses its whole pattern, words included.
    answer.accounts.push_back({.folder = "sber/x", .bank = "sber", .bank_name = "", .name = "Счёт 1", .archived = false,
                               .contracts = {{.number = "40817810000000001234", .kind = "счёт", .operations = 2,
                                              .last_day = "2024-01-02", .aliases = {{5, "re:Зарплата 1234"}}}}});
    answer.parties.push_back({.id = 2, .label = "Мама", .aliases = {{6, "phone:+79161234567"}}});
    answer.cards.push_back({"1234", "Жена"});
    answer.categories.push_back({.id = 36, .name = "Книги", .kind = "spending", .code = {}, .rules = {{7, "mcc:5942"}}});
    answer.proposals.push_back({.id = 1, .pattern = "re:ИНН 7701234567"});
    // A proposal without a pattern stays null in the reply; the mark would claim that there is one
    // to hide.
    answer.proposals.push_back({.id = 2, .pattern = std::nullopt});
    // As JSON, whole lists can be compared by their dump, so a lost id or a changed neighbouring
    // field fails the test too.
    view::Json got = directory(answer);
    EXPECT_EQ(got["accounts"][0]["name"], "Счёт 1");
    EXPECT_EQ(got["accounts"][0]["contracts"][0]["number"], "••••••••••••••••••••");
    EXPECT_EQ(got["accounts"][0]["contracts"][0]["aliases"].dump(), R"([{"id":5,"pattern":"•••"}])");
    EXPECT_EQ(got["parties"][0]["aliases"].dump(), R"([{"id":6,"pattern":"•••"}])");
    EXPECT_EQ(got["cards"].dump(), R"([{"tail":"1234","holder":"Жена"}])");
    EXPECT_EQ(got["categories"][0]["rules"].dump(), R"([{"id":7,"pattern":"•••"}])");
    EXPECT_EQ(got["proposals"][0]["pattern"], "•••");
    EXPECT_EQ(got["proposals"][1]["pattern"], nullptr);
}

}  // namespace
}  // namespace vornelok::anon
