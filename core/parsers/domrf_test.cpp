/*
 * Checks the parser of the newer account statement, whose cells arrive as separate positioned text
 * lines. header supplies the labels and values, statement_with adds a table and the closing
 * signature line, and parse_table runs the parser on the result. Most tests therefore state just
 * the cells they care about and compare operations as printed strings. The table rules covered are
 * columns by x, rows opened by a date, text carried over pages, and the lines that stop or suspend
 * reading.
 */
#include "core/parsers/domrf.hpp"

#include <gtest/gtest.h>

#include "core/date.hpp"

namespace vornelok::parsers::domrf {
namespace {

// The arguments run x, y, but pdf::Line is filled as text, page, y, x.
pdf::Line at(std::string text, double x, double y, std::size_t page = 0) { return {std::move(text), page, y, x}; }

// A label at x 28 has its value at x 200 on the same y, as a separate line. The totals fit
// together: 1 000,00 + 1 000,00 - 15,00 = 1 985,00. Index 4 is the formation time, which a test
// overwrites by position.
std::vector<pdf::Line> header() {
    return {
        at("АО \"Банк ДОМ.РФ\"", 28, 800),
        at("Выписка по счёту", 28, 780),
        at("за период от 01.02.2024 по 29.02.2024", 28, 760),
        at("Дата и время формирования", 28, 740), at("01.03.2024 10:15", 200, 740),
        at("Номер счёта", 28, 720), at("40817810000000000001", 200, 720),
        at("Тип счёта", 28, 700), at("Накопительный счёт", 200, 700),
        at("Баланс на 01.02.2024", 28, 680), at("1 000,00", 200, 680),
        at("Баланс на 29.02.2024", 28, 660), at("1 985,00", 200, 660),
        at("Поступления", 28, 640), at("1 000,00", 200, 640),
        at("Списания", 28, 620), at("15,00", 200, 620),
        at("Операции по счёту", 28, 600),
        at("Дата и время", 28, 580), at("Номер", 108, 580), at("Об операции", 168, 580), at("Сумма операции", 334, 580),
    };
}

std::vector<pdf::Line> statement_with(std::vector<pdf::Line> table) {
    auto lines = header();
    lines.insert(lines.end(), table.begin(), table.end());
    // Page 5 keeps the signature after any table given here. The parser stops at this line, so
    // cells meant to be read must come before it.
    lines.push_back(at("Полная должность уполномоченного лица", 28, 100, 5));
    return lines;
}

// The two rows show both layouts of a description. In the first its head shares the cell with the
// number, "123456 Перевод по СБП"; in the second the number stands alone and the head is the first
// cell of the text column.
std::vector<pdf::Line> two_rows() {
    return statement_with({
        at("01.02.2024", 28, 560), at("123456 Перевод по СБП", 108, 560), at("+ 1 000,00 RUB", 400, 560),
        at("в 09:41", 28, 550), at("от Иванов И.", 168, 550),
        at("05.02.2024", 28, 530), at("777", 108, 530), at("Комиссия", 168, 530), at("- 15,00 RUB", 400, 530),
        at("за перевод", 168, 520),
    });
}

std::string show(const statement::Operation& op) {
    return fmt::format("{} {} [{}] doc={} time={} kind={}", date::ymd(op.date), op.amount, op.description,
                       op.doc_id.value_or("-"), op.time.value_or("-"), op.kind.value_or("-"));
}

// Comparing the whole list checks the number of operations and their order together with their
// contents.
std::vector<std::string> shown(const statement::Statement& s) {
    std::vector<std::string> out;
    for (const auto& op : s.operations) out.push_back(show(op));
    return out;
}

Result<statement::Statement> parse_table(std::vector<pdf::Line> table) { return parse(statement_with(std::move(table))); }

TEST(DomRf, ReadsHeaderAndRows) {
    auto s = parse(two_rows());
    ASSERT_TRUE(s) << s.error();
    EXPECT_EQ(s->bank, "dom-rf");
    EXPECT_EQ(s->currency, "RUB");
    EXPECT_EQ(s->contract, "40817810000000000001");
    EXPECT_EQ(date::ymd(s->period_from), "2024-02-01");
    EXPECT_EQ(date::ymd(s->period_to), "2024-02-29");
    EXPECT_EQ(date::ymd(s->created.value()), "2024-03-01");
    EXPECT_EQ(s->opening->to_string(), "1000.00");
    EXPECT_EQ(s->closing->to_string(), "1985.00");
    EXPECT_EQ(s->credit->to_string(), "1000.00");
    EXPECT_EQ(s->debit->to_string(), "15.00");
    // The account type from the header is what lands in bank_id.
    EXPECT_EQ(s->bank_id, "Накопительный счёт");
    EXPECT_FALSE(s->count);
    EXPECT_FALSE(s->balance);
    // Head and further lines are joined with ". ", and the dot that ends the first description is
    // dropped. A transfer by СБП gets no kind here, unlike in the archive format.
    EXPECT_EQ(shown(*s), (std::vector<std::string>{
                             "2024-02-01 1000.00 [Перевод по СБП. от Иванов И] doc=123456 time=09:41 kind=-",
                             "2024-02-05 -15.00 [Комиссия. за перевод] doc=777 time=- kind=-",
                         }));
    EXPECT_EQ(s->operations[0].book_date, s->operations[0].date);
}

TEST(DomRf, DetectsItsHeaderButNotTheArchive) {
    auto filler = [](int n) {
        std::vector<pdf::Line> lines;
        for (int i = 0; i < n; ++i) lines.push_back(at("строка", 28, 800 - i * 10));
        return lines;
    };
    auto with = [](std::vector<pdf::Line> lines, std::size_t pos, std::string text) {
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(pos), at(std::move(text), 28, 0));
        return lines;
    };
    const std::string bank = "АО \"Банк ДОМ.РФ\"";
    struct Case {
        std::string name;
        std::vector<pdf::Line> lines;
        bool want;
    };
    // The bank header may stand anywhere inside one of the first three lines. An archive account
    // line within the first twelve rules the format out, because both formats carry the same bank
    // header; at index 11 it still does, at index 12 no longer. It counts only with the space
    // after "Лицевой счёт", that is, when a number can follow.
    for (const auto& c : std::vector<Case>{
             {"empty", {}, false},
             {"header on line 1", with(filler(5), 0, bank), true},
             {"header inside a line 3", with(filler(5), 2, "Выписка " + bank + " по счёту"), true},
             {"header on line 4", with(filler(5), 3, bank), false},
             {"archive account line", with(with(filler(12), 0, bank), 11, "Лицевой счёт 40817810000000000001"), false},
             {"account line past twelve", with(with(filler(12), 0, bank), 12, "Лицевой счёт 40817810000000000001"), true},
             {"account line without space", with(with(filler(5), 0, bank), 3, "Лицевой счёт"), true},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(detect(c.lines), c.want);
    }
}

TEST(DomRf, ReportsWhatIsMissing) {
    auto without = [](std::string_view prefix) {
        auto lines = two_rows();
        std::erase_if(lines, [&](const pdf::Line& l) { return l.text.starts_with(prefix); });
        return lines;
    };
    // Whole texts are compared, so replacing "15,00" changes the header total and leaves the table
    // cell "- 15,00 RUB" alone.
    auto replaced = [](std::string_view old_text, std::string new_text) {
        auto lines = two_rows();
        for (auto& l : lines) {
            if (l.text == old_text) l.text = new_text;
        }
        return lines;
    };
    struct Case {
        std::vector<pdf::Line> lines;
        std::string want;
    };
    // Dropping "Баланс на" removes both balances, and the opening one is reported first. In the
    // last case the amount has lost its sign: it is then no amount cell at all, and the operation
    // is reported as having none.
    for (const auto& c : std::vector<Case>{
             {without("за период"), "в выписке нет: период"},
             {replaced("за период от 01.02.2024 по 29.02.2024", "за период 01.02.2024 - 29.02.2024"),
              "нет периода в \"за период 01.02.2024 - 29.02.2024\""},
             {without("Дата и время формирования"), "в выписке нет: Дата и время формирования"},
             {without("Номер счёта"), "в выписке нет: Номер счёта"},
             {without("Баланс на"), "в выписке нет: входящий баланс"},
             {without("Поступления"), "в выписке нет: Поступления"},
             {without("Списания"), "в выписке нет: Списания"},
             {replaced("15,00", "нет"), "не сумма \"нет\": "},
             {replaced("+ 1 000,00 RUB", "1 000,00 RUB"), "в выписке нет: сумма операции 01.02.2024"},
         }) {
        SCOPED_TRACE(c.want);
        auto s = parse(c.lines);
        ASSERT_FALSE(s);
        // Just the beginning is compared, since an unreadable sum is followed by the reason from
        // the money reader.
        EXPECT_TRUE(s.error().starts_with(c.want)) << s.error();
    }
}

TEST(DomRf, RefusesAnUnreadableFormationDate) {
    auto lines = two_rows();
    // This is the value cell beside "Дата и время формирования". The error quotes the date without
    // the time, so the cell is cut before the date is read.
    lines[4].text = "32.01.2024 10:15";
    auto s = parse(lines);
    ASSERT_FALSE(s);
    EXPECT_TRUE(s.error().starts_with("не дата \"32.01.2024\": ")) << s.error();
}

TEST(DomRf, ReadsSignedAmountCells) {
    struct Case {
        std::string cell;
        std::string want;
    };
    // The sign is required, the space after it is not. Spaces group the thousands and a comma
    // starts the decimals, so "+ 1 234 567,89 RUB" reads as 1234567.89.
    for (const auto& [cell, want] : std::vector<Case>{
             {"+ 1 234,56 RUB", "1234.56"},
             {"- 15,00 RUB", "-15.00"},
             {"-15,00 RUB", "-15.00"},
             {"+ 1 234 567,89 RUB", "1234567.89"},
         }) {
        SCOPED_TRACE(cell);
        auto s = parse_table({at("01.02.2024", 28, 560), at("1", 108, 560), at(cell, 350, 560)});
        ASSERT_TRUE(s) << s.error();
        EXPECT_EQ(s->operations.at(0).amount.to_string(), want);
    }
}

TEST(DomRf, BuildsDescriptionsFromHeadAndLines) {
    struct Case {
        std::string name;
        std::vector<pdf::Line> cells;
        std::string want;
    };
    // Without a head in the number cell, the first text cell takes its place and the others follow
    // after ". ". Text lines among themselves are joined by a space, which lets the loan phrase
    // match although it wraps over two lines. In the last case the second number cell replaces the
    // whole first one: the number becomes 2 and the head "Первый" is lost with it.
    for (const auto& c : std::vector<Case>{
             {"number only: head from the first text cell",
              {at("123456", 108, 560), at("Оплата услуг", 168, 560), at("ЖКХ", 168, 559)},
              "2024-02-01 -5.00 [Оплата услуг. ЖКХ] doc=123456 time=- kind=-"},
             {"loan repayment",
              {at("1 Перевод", 108, 560), at("по договору", 168, 550), at("КД 12/2020 погашения", 168, 540)},
              "2024-02-01 -5.00 [Перевод. по договору КД 12/2020 погашения] doc=1 time=- kind=loan_payment"},
             {"no head, no lines", {}, "2024-02-01 -5.00 [] doc=- time=- kind=-"},
             {"head alone keeps no dots", {at("Оплата.", 168, 560)}, "2024-02-01 -5.00 [Оплата] doc=- time=- kind=-"},
             {"a later number cell overwrites", {at("1 Первый", 108, 560), at("2", 108, 561)},
              "2024-02-01 -5.00 [] doc=2 time=- kind=-"},
         }) {
        SCOPED_TRACE(c.name);
        // The date cell comes first because it opens the row that the following cells are added
        // to.
        std::vector<pdf::Line> table{at("01.02.2024", 28, 560), at("- 5,00 RUB", 400, 560)};
        table.insert(table.end(), c.cells.begin(), c.cells.end());
        auto s = parse_table(table);
        ASSERT_TRUE(s) << s.error();
        EXPECT_EQ(show(s->operations.at(0)), c.want);
    }
}

TEST(DomRf, TellsInterestByItsTextAndAPositiveAmount) {
    struct Case {
        std::string head, line, amount, want;
    };
    // Letter case does not matter, but the amount must be positive. In the third case the words
    // fall on both sides of the ". " between head and line, so the phrase is broken and no kind is
    // given.
    for (const auto& c : std::vector<Case>{
             {"Капитализация", "ПРОЦЕНТОВ по вкладу", "+ 12,34 RUB", "interest"},
             {"Капитализация", "ПРОЦЕНТОВ по вкладу", "- 12,34 RUB", "-"},
             {"Выплата процентов", "по вкладу", "+ 12,34 RUB", "-"},
         }) {
        SCOPED_TRACE(c.head + " " + c.line + " " + c.amount);
        auto s = parse_table({at("29.02.2024", 28, 560), at(c.head, 168, 560), at(c.line, 168, 550), at(c.amount, 400, 560)});
        ASSERT_TRUE(s) << s.error();
        EXPECT_EQ(s->operations.at(0).kind.value_or("-"), c.want);
    }
}

TEST(DomRf, PlacesCellsByColumnsPagesAndMarkers) {
    // The line "Документ получен" suspends reading, so the text after it is dropped until the next
    // date opens a row. On page 1 the repeated column titles are skipped and the text below them
    // still belongs to the row of 02.02.2024. A date at x 22.9 lies left of the date column and
    // opens nothing, while 23.1 does. "в 10:0" is not a time and must not replace the 10:00
    // already read.
    auto s = parse_table({
        at("01.02.2024", 28, 560), at("1 Перевод", 108, 560), at("- 1,00 RUB", 400, 560),
        at("Документ получен через систему", 28, 540), at("после маркера", 168, 530),
        at("02.02.2024", 28, 100), at("2", 108, 100), at("- 2,00 RUB", 400, 100),
        at("Дата и время", 28, 780, 1), at("Об операции", 168, 780, 1),
        at("с прошлой страницы", 168, 760, 1),
        at("03.02.2024", 22.9, 740, 1),
        at("03.02.2024", 23.1, 720, 1), at("- 3,00 RUB", 400, 720, 1),
        at("в 10:00", 30, 710, 1), at("в 10:0", 30, 700, 1),
    });
    ASSERT_TRUE(s) << s.error();
    EXPECT_EQ(shown(*s), (std::vector<std::string>{
                             "2024-02-01 -1.00 [Перевод] doc=1 time=- kind=-",
                             "2024-02-02 -2.00 [с прошлой страницы] doc=2 time=- kind=-",
                             "2024-02-03 -3.00 [] doc=- time=10:00 kind=-",
                         }));
}

TEST(DomRf, StopsAtTheSignatureAndReadsNoRowsWithoutTable) {
    // The row after the signature has no amount and would make parse fail if it were read, so
    // success proves that reading stopped.
    auto s = parse_table({
        at("01.02.2024", 28, 560), at("- 1,00 RUB", 400, 560),
        at("Полная должность", 28, 500),
        at("02.02.2024", 28, 400),
    });
    ASSERT_TRUE(s) << s.error();
    EXPECT_EQ(s->operations.size(), 1u);

    // A statement without operations is valid: the header is still read and the list stays empty.
    auto empty = parse_table({});
    ASSERT_TRUE(empty) << empty.error();
    EXPECT_TRUE(empty->operations.empty());
    EXPECT_EQ(empty->contract, "40817810000000000001");
}

}  // namespace
}  // namespace vornelok::parsers::domrf
