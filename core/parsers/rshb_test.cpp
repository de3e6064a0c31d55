/*
 * Checks the parser on hand-built lines instead of real documents. header gives the fixed top of a
 * page, row lays out one table row, and statement_with joins them in the order the parser reads;
 * two_rows is a complete sample, which the missing-value test spoils in one place at a time.
 * Operations are compared as the strings made by show, so one expected line covers dates, amount,
 * description, card, foreign amount and kind. The edge cases place lines exactly on a limit and
 * just inside it, so a changed tolerance shows up.
 */
#include "core/parsers/rshb.hpp"

#include <gtest/gtest.h>

#include "core/date.hpp"

namespace vornelok::parsers::rshb {
namespace {

// Takes x before y, while the braces fill the line in the order text, page, y, x.
pdf::Line at(std::string text, double x, double y, std::size_t page = 0) { return {std::move(text), page, y, x}; }

// Each header value stands 14 points under its label at the same x, inside the 8 to 20 that below
// accepts. ReportsWhatIsMissing changes entries 5, 8 and 10 of this list by index, counting from
// 0, so adding or moving lines here means updating those numbers.
std::vector<pdf::Line> header() {
    return {
        at("Российский Сельскохозяйственный банк", 27, 820),
        at("Выписка по карточному счёту", 27, 800),
        at("Выписка по счёту:", 27, 780), at("Дата выписки:", 200, 780),
        at("40817810000000000003", 27, 766), at("01.03.2024", 200, 766),
        at("Сумма входящего остатка:", 27, 740), at("Сумма исходящего остатка:", 200, 740),
        at("10,000.00", 27, 726), at("5,775.00", 200, 726),
        at("Операции за период с 01.02.2024 по 29.02.2024", 27, 700),
        at("Дата и время", 27, 680), at("Дата", 100, 680), at("Сумма в валюте", 150, 680), at("Сумма в рублях", 250, 680),
        at("операции", 27, 670), at("обработки", 100, 670),
    };
}

// One table row: operation date, then the cells right of 95 points.
std::vector<pdf::Line> row(std::string date, double y, std::vector<std::string> cells, std::size_t page = 0) {
    std::vector<pdf::Line> lines{at(std::move(date), 27, y, page)};
    double x = 100;
    for (auto& cell : cells) {
        lines.push_back(at(std::move(cell), x, y, page));
        // Cells stand at 100, 150, 200, 250 and 300; with six or more, the sixth jumps to 362, the
        // column where the parser looks for wrapped operation text. The steps are whole numbers,
        // so comparing x with 300 is exact.
        x = cells.size() > 5 && x == 300 ? 362 : x + 50;
    }
    return lines;
}

std::vector<pdf::Line> statement_with(std::vector<std::vector<pdf::Line>> rows) {
    auto lines = header();
    for (auto& r : rows) lines.insert(lines.end(), r.begin(), r.end());
    return lines;
}

std::vector<pdf::Line> two_rows() {
    auto lines = statement_with({
        row("02.02.2024", 650, {"01.02.2024", "-1,500.00", "₽", "-1,500.00 ₽", "0.00 ₽", "Оплата товаров MAGNIT **4321"}),
        row("05.02.2024", 620, {"04.02.2024", "-30.00", "USD", "-2,700.00 ₽", "25.00 ₽", "TUR, ANTALYA,  SHOP"}),
    });
    // Ten points under the second row, so outside its band, but in the text column: it continues
    // that row's description.
    lines.push_back(at("MIGROS", 362, 610));
    return lines;
}

// An unset optional prints as "-"; the booking date has no such fallback, and value() throws if it
// is missing.
std::string show(const statement::Operation& op) {
    return fmt::format("{}/{} {} [{}] card={} op={} {} kind={}", date::ymd(op.date), date::ymd(op.book_date.value()),
                       op.amount, op.description, op.card.value_or("-"),
                       op.op_amount ? op.op_amount->to_string() : "-", op.op_currency.value_or("-"),
                       op.kind.value_or("-"));
}

std::vector<std::string> shown(const statement::Statement& s) {
    std::vector<std::string> out;
    for (const auto& op : s.operations) out.push_back(show(op));
    return out;
}

TEST(Rshb, ReadsHeaderRowsAndFees) {
    auto s = parse(two_rows());
    ASSERT_TRUE(s) << s.error();
    EXPECT_EQ(s->bank, "rshb");
    EXPECT_EQ(s->currency, "RUB");
    EXPECT_EQ(s->contract, "40817810000000000003");
    EXPECT_EQ(date::ymd(s->period_from), "2024-02-01");
    EXPECT_EQ(date::ymd(s->period_to), "2024-02-29");
    EXPECT_EQ(date::ymd(s->created.value()), "2024-03-01");
    EXPECT_EQ(s->opening->to_string(), "10000.00");
    EXPECT_EQ(s->closing->to_string(), "5775.00");
    EXPECT_FALSE(s->debit);
    EXPECT_FALSE(s->credit);
    EXPECT_FALSE(s->count);
    EXPECT_FALSE(s->bank_id);
    EXPECT_EQ(shown(*s), (std::vector<std::string>{
                             "2024-02-02/2024-02-01 -1500.00 [Оплата товаров MAGNIT] card=4321 op=- - kind=-",
                             "2024-02-05/2024-02-04 -2700.00 [TUR, ANTALYA, SHOP MIGROS] card=- op=30.00 TRY kind=card_purchase",
                             "2024-02-05/2024-02-04 -25.00 [Комиссия: TUR, ANTALYA, SHOP MIGROS] card=- op=- - kind=fee",
                         }));
    EXPECT_TRUE(s->reconcile().empty());
}

TEST(Rshb, DetectsItsExactTitle) {
    struct Case {
        std::string name;
        std::vector<pdf::Line> lines;
        bool want;
    };
    std::vector<pdf::Line> five(5, at("строка", 27, 800));
    // Inserts before the given zero-based position, so 4 makes the title the fifth line, the last
    // one detect looks at, and 5 makes it the sixth.
    auto put = [&](std::size_t pos, std::string text) {
        auto lines = five;
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(pos), at(std::move(text), 27, 700));
        return lines;
    };
    for (const auto& c : std::vector<Case>{
             {"empty", {}, false},
             {"line 5", put(4, "Выписка по карточному счёту"), true},
             {"line 6", put(5, "Выписка по карточному счёту"), false},
             {"trailing space", put(0, "Выписка по карточному счёту "), false},
             {"spelled with е", put(0, "Выписка по карточному счету"), false},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(detect(c.lines), c.want);
    }
}

TEST(Rshb, FindsValuesUnderTheirLabels) {
    struct Case {
        std::string name;
        pdf::Line value;
        bool found;
    };
    for (const auto& c : std::vector<Case>{
             {"8.0 under", at("v", 27, 692), false},
             {"8.1 under", at("v", 27, 691.9), true},
             {"19.9 under", at("v", 27, 680.1), true},
             {"20.0 under", at("v", 27, 680), false},
             {"2.9 aside", at("v", 29.9, 690), true},
             {"3.0 aside", at("v", 30, 690), false},
             {"other page", at("v", 27, 690, 1), false},
             {"above", at("v", 27, 710), false},
         }) {
        SCOPED_TRACE(c.name);
        // The second label has a value 10 points under it, which would be found if the search went
        // on; the rejected cases thus also show that only the first matching label counts.
        std::vector<pdf::Line> lines{at("Метка:", 27, 700), c.value, at("Метка:", 27, 600), at("поздняя", 27, 590)};
        auto got = below(lines, "Метка:");
        EXPECT_EQ(got ? *got : got.error(), c.found ? "v" : "в выписке нет: Метка:");
    }
}

TEST(Rshb, ReportsWhatIsMissing) {
    auto without = [](std::string_view prefix) {
        auto lines = two_rows();
        std::erase_if(lines, [&](const pdf::Line& l) { return l.text.starts_with(prefix); });
        return lines;
    };
    struct Case {
        std::vector<pdf::Line> lines;
        std::string want;
    };
    // Still starts with the words that mark the period line, so the line is found and the failure
    // comes from the missing "с … по …".
    auto bad_period = two_rows();
    bad_period[10].text = "Операции за период 01.02.2024 - 29.02.2024";
    auto bad_created = two_rows();
    bad_created[5].text = "30.02.2024";
    auto bad_opening = two_rows();
    bad_opening[8].text = "—";
    for (const auto& c : std::vector<Case>{
             {without("Операции за период"), "в выписке нет: период"},
             {bad_period, "нет периода в \"Операции за период 01.02.2024 - 29.02.2024\""},
             {without("Выписка по счёту:"), "в выписке нет: Выписка по счёту:"},
             {without("Дата выписки:"), "в выписке нет: Дата выписки:"},
             {bad_created, "не дата \"30.02.2024\": "},
             {without("Сумма входящего остатка:"), "в выписке нет: Сумма входящего остатка:"},
             {bad_opening, "не сумма \"—\": "},
             {without("Сумма исходящего остатка:"), "в выписке нет: Сумма исходящего остатка:"},
         }) {
        SCOPED_TRACE(c.want);
        auto s = parse(c.lines);
        ASSERT_FALSE(s);
        // Only the start is compared, so whatever follows the colon in date and amount errors is
        // left open.
        EXPECT_TRUE(s.error().starts_with(c.want)) << s.error();
    }
}

TEST(Rshb, RefusesARowThatDoesNotRead) {
    // The rouble amount lacks its ₽, which the pattern requires; the whole parse fails instead of
    // skipping the row.
    auto s = parse(statement_with({row("02.02.2024", 650, {"01.02.2024", "-1,500.00", "₽", "-1,500.00", "0.00 ₽", "Оплата"})}));
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error(), "не разобрана строка 02.02.2024: \"01.02.2024 -1,500.00 ₽ -1,500.00 0.00 ₽ Оплата\"");
}

TEST(Rshb, SortsRowCellsByPosition) {
    auto lines = header();
    // The date stays first because a cell seen before it would have no row to join; the other
    // cells are out of order in x.
    for (auto line : {at("02.02.2024", 27, 650), at("Оплата", 362, 650), at("-5.00 ₽", 250, 650), at("0.00 ₽", 300, 650),
                      at("01.02.2024", 100, 650), at("-5.00", 150, 650), at("₽", 200, 650)})
        lines.push_back(line);
    auto s = parse(lines);
    ASSERT_TRUE(s) << s.error();
    EXPECT_EQ(show(s->operations.at(0)), "2024-02-02/2024-02-01 -5.00 [Оплата] card=- op=- - kind=-");
}

TEST(Rshb, ReadsForeignCurrencyRows) {
    struct Case {
        std::string amount, rub, text, want;
    };
    // Every row is marked EUR, yet no case expects EUR, since the currency follows the country
    // code. A zero amount counts as a refund because only negative ones are purchases, and the
    // spaces in " KAZ " are trimmed before the lookup.
    for (const auto& c : std::vector<Case>{
             {"-30.00", "-2,700.00 ₽", "TUR, ANTALYA, MIGROS", "-2700.00 [TUR, ANTALYA, MIGROS] card=- op=30.00 TRY kind=card_purchase"},
             {"30.00", "2,700.00 ₽", "TUR, ANTALYA, MIGROS", "2700.00 [TUR, ANTALYA, MIGROS] card=- op=30.00 TRY kind=refund"},
             {"0.00", "0.00 ₽", "VNM", "0.00 [VNM] card=- op=0.00 VND kind=refund"},
             {"-30.00", "-2,700.00 ₽", "USA, NEW YORK, SHOP **1111", "-2700.00 [USA, NEW YORK, SHOP] card=1111 op=30.00 - kind=card_purchase"},
             {"-30.00", "-2,700.00 ₽", " KAZ , ALMATY", "-2700.00 [KAZ , ALMATY] card=- op=30.00 KZT kind=card_purchase"},
         }) {
        SCOPED_TRACE(c.text);
        auto s = parse(statement_with({row("02.02.2024", 650, {"01.02.2024", c.amount, "EUR", c.rub, "0.00 ₽", c.text})}));
        ASSERT_TRUE(s) << s.error();
        ASSERT_EQ(s->operations.size(), 1u);
        EXPECT_EQ(show(s->operations[0]), "2024-02-02/2024-02-01 " + c.want);
    }
}

TEST(Rshb, MapsCountriesToCurrencies) {
    for (auto [country, currency] : std::initializer_list<std::pair<std::string_view, std::string_view>>{
             {"VNM", "VND"}, {"THA", "THB"}, {"CHN", "CNY"}, {"KAZ", "KZT"}, {"TUR", "TRY"}, {"ARE", "AED"},
             {"USA", "-"}, {"tur", "-"}, {"", "-"}}) {
        EXPECT_EQ(country_currency(country).value_or("-"), currency) << country;
    }
}

TEST(Rshb, PutsFeesAfterAllMainOperations) {
    // One fee is printed as 10.00 and one as -20.00; both come out negative, and both follow the
    // third row's operation although they belong to earlier rows.
    auto s = parse(statement_with({
        row("02.02.2024", 650, {"02.02.2024", "-100.00", "₽", "-100.00 ₽", "10.00 ₽", "Перевод"}),
        row("03.02.2024", 630, {"03.02.2024", "-200.00", "₽", "-200.00 ₽", "-20.00 ₽", "Снятие наличных"}),
        row("04.02.2024", 610, {"04.02.2024", "50.00", "₽", "50.00 ₽", "0.00 ₽", "Зачисление"}),
    }));
    ASSERT_TRUE(s) << s.error();
    EXPECT_EQ(shown(*s), (std::vector<std::string>{
                             "2024-02-02/2024-02-02 -100.00 [Перевод] card=- op=- - kind=-",
                             "2024-02-03/2024-02-03 -200.00 [Снятие наличных] card=- op=- - kind=-",
                             "2024-02-04/2024-02-04 50.00 [Зачисление] card=- op=- - kind=-",
                             "2024-02-02/2024-02-02 -10.00 [Комиссия: Перевод] card=- op=- - kind=fee",
                             "2024-02-03/2024-02-03 -20.00 [Комиссия: Снятие наличных] card=- op=- - kind=fee",
                         }));
}

TEST(Rshb, JoinsWrappedTextAcrossPagesButNotHeaders) {
    auto lines = statement_with({row("02.02.2024", 80, {"02.02.2024", "-100.00", "₽", "-100.00 ₽", "0.00 ₽", "Оплата в"})});
    // The lines on page 1 test what may join the row: headings level with "Дата и время" are
    // dropped, even "Описание" in the text column; "магазине" is joined; "сноска" at x 300 is
    // outside that column; and the repeated table title is skipped by its first words wherever it
    // stands.
    for (auto line : {at("Дата и время", 27, 800, 1), at("Дата", 100, 800, 1), at("Описание", 362, 800, 1),
                      at("операции", 27, 790, 1), at("магазине", 362, 770, 1), at("сноска", 300, 760, 1),
                      at("Операции за период с 01.02.2024 по 29.02.2024", 362, 750, 1)})
        lines.push_back(line);
    auto s = parse(lines);
    ASSERT_TRUE(s) << s.error();
    ASSERT_EQ(s->operations.size(), 1u);
    EXPECT_EQ(s->operations[0].description, "Оплата в магазине");
}

}  // namespace
}  // namespace vornelok::parsers::rshb
