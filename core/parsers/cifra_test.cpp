/*
 * Checks the parser on hand-placed lines instead of a real PDF. The helpers build a heading and
 * table rows at the x positions the parser looks for, and the tests pass the lists to parse,
 * detect and row_text. Operations are mostly compared as formatted strings, so one expectation
 * covers date, sign, description, document number and kind. Many coordinates sit exactly on a
 * limit of the parser or just beside it, so changing a constant there is meant to break a case
 * here.
 */
#include "core/parsers/cifra.hpp"

#include <gtest/gtest.h>

#include "core/date.hpp"

namespace vornelok::parsers::cifra {
namespace {

// Takes x before y, as the tables below are written, while pdf::Line is filled in the order text,
// page, y, x.
pdf::Line at(std::string text, double x, double y, std::size_t page = 0) { return {std::move(text), page, y, x}; }

// Tests edit this list by index: 0 to 3 are the heading lines, 4 to 7 the cells of the opening
// balance, 8 to 11 those of the closing balance and 12 to 15 the column titles. Cutting it to four
// lines leaves a heading with no balances.
std::vector<pdf::Line> header() {
    return {
        at("АО «Цифра банк»", 19.6, 800),
        at("Выписка по лицевому счёту", 19.6, 790),
        at("за период с 01.02.2024 по 29.02.2024", 19.6, 780),
        at("Лицевой счёт № 40817810000000000004", 19.6, 770),
        at("Входящий остаток", 19.6, 740), at("1,000.00", 270, 740), at("RUR", 340, 740), at("Кт", 360, 740),
        at("Исходящий остаток", 19.6, 730), at("1,450.00", 270, 730), at("RUR", 340, 730), at("Кт", 360, 730),
        at("Дата", 19.6, 720), at("Дебет", 260, 720), at("Кредит", 340, 720), at("Назначение платежа", 398.4, 720),
    };
}

// The order of the parts matters: blocks are formed in list order, and the formation date is
// searched from the end, where the tail stands.
std::vector<pdf::Line> statement_with(std::vector<pdf::Line> table, std::vector<pdf::Line> tail = {}) {
    auto lines = header();
    lines.insert(lines.end(), table.begin(), table.end());
    lines.insert(lines.end(), tail.begin(), tail.end());
    return lines;
}

std::vector<pdf::Line> two_blocks() {
    return statement_with(
        {
            at("01.02.2024", 19.6, 700), at("123", 64.6, 700), at("456", 100, 700),
            at("044525000 30233810000000000001", 150, 700), at("500.00", 340, 700),
            at("Перевод СБП от", 398.4, 700), at("Иванов И.", 398.4, 690),
            at("9876", 64.6, 678),
            at("05.02.2024", 19.6, 670), at("54321", 64.6, 670), at("1", 100, 670), at("044525000", 150, 670),
            at("70601810000000000001", 200, 670), at("50.00", 260, 670), at("Комиссия", 398.4, 670),
        },
        {
            at("ИТОГО", 19.6, 600), at("50.00", 260, 600), at("500.00", 340, 600),
            at("01.03.2024", 420, 100),
        });
}

// An absent document number or kind is shown as "-". The booking date is not part of the string
// and needs its own check.
std::string show(const statement::Operation& op) {
    return fmt::format("{} {} [{}] doc={} kind={}", date::ymd(op.date), op.amount, op.description,
                       op.doc_id.value_or("-"), op.kind.value_or("-"));
}

std::vector<std::string> shown(const statement::Statement& s) {
    std::vector<std::string> out;
    for (const auto& op : s.operations) out.push_back(show(op));
    return out;
}

// One block: date, requisite cells, an amount cell at `amount_x`, payment text.
std::vector<pdf::Line> block(std::string date, double y, std::string account, std::string amount, double amount_x,
                             std::string text, std::size_t page = 0) {
    // The document number is fixed, which is why expectations built on this helper read doc=11.
    return {at(std::move(date), 19.6, y, page), at("11", 64.6, y, page), at("22", 100, y, page),
            at("044525000", 150, y, page), at(std::move(account), 200, y, page), at(std::move(amount), amount_x, y, page),
            at(std::move(text), 398.4, y, page)};
}

// The figures agree, so reconcile reports nothing: 1000.00 + 500.00 - 50.00 = 1450.00. The second
// document number is joined from 9876 and 54321.
TEST(Cifra, ReadsHeaderBalancesAndBlocks) {
    auto s = parse(two_blocks());
    ASSERT_TRUE(s) << s.error();
    EXPECT_EQ(s->bank, "cifra");
    EXPECT_EQ(s->currency, "RUB");
    EXPECT_EQ(s->contract, "40817810000000000004");
    EXPECT_EQ(date::ymd(s->period_from), "2024-02-01");
    EXPECT_EQ(date::ymd(s->period_to), "2024-02-29");
    EXPECT_EQ(date::ymd(s->created.value()), "2024-03-01");
    EXPECT_EQ(s->opening->to_string(), "1000.00");
    EXPECT_EQ(s->closing->to_string(), "1450.00");
    EXPECT_EQ(s->debit->to_string(), "50.00");
    EXPECT_EQ(s->credit->to_string(), "500.00");
    EXPECT_FALSE(s->count);
    EXPECT_FALSE(s->bank_id);
    EXPECT_EQ(shown(*s), (std::vector<std::string>{
                             "2024-02-01 500.00 [Перевод СБП от Иванов И.] doc=123 kind=sbp_in",
                             "2024-02-05 -50.00 [Комиссия] doc=987654321 kind=fee",
                         }));
    EXPECT_EQ(s->operations[1].book_date, s->operations[1].date);
    EXPECT_TRUE(s->reconcile().empty());
}

// The name is found inside a longer third line; one more line in front moves it to fourth place,
// outside the window.
TEST(Cifra, DetectsTheBankInTheFirstThreeLines) {
    std::vector<pdf::Line> lines(3, at("строка", 19.6, 800));
    EXPECT_FALSE(detect({}));
    EXPECT_FALSE(detect(lines));
    lines[2].text = "Банк: АО «Цифра банк»";
    EXPECT_TRUE(detect(lines));
    lines.insert(lines.begin(), at("шапка", 19.6, 810));
    EXPECT_FALSE(detect(lines));
}

TEST(Cifra, ReadsBalanceAndTotalRows) {
    struct Case {
        std::string mark, want;
    };
    for (const auto& c : std::vector<Case>{{"Кт", "1234.56"}, {"Дт", "-1234.56"}}) {
        auto lines = header();
        // Indexes 5 and 7 are the amount and the mark of the opening balance. The column titles
        // still form a block, but with no date it yields no operation.
        lines[5].text = "1,234.56";
        lines[7].text = c.mark;
        auto s = parse(lines);
        ASSERT_TRUE(s) << s.error();
        EXPECT_EQ(s->opening->to_string(), c.want);
        EXPECT_TRUE(s->operations.empty());
    }

    // A heading alone is a valid statement: each optional figure stays empty and reconcile says
    // there is nothing to check against.
    auto bare = header();
    bare.resize(4);
    auto s = parse(bare);
    ASSERT_TRUE(s) << s.error();
    EXPECT_FALSE(s->opening || s->closing || s->debit || s->credit || s->created);
    EXPECT_EQ(s->reconcile(), std::vector<std::string>{"в выписке нет итогов для сверки"});
}

// The closing row lies 8 below the operation, within the block gap, and both rows have a cell near
// the text column. If they were not excluded, the description would read "Зачисление RUR 5.00".
// The mark at y 692.5 still belongs to the row at 692.
TEST(Cifra, KeepsBalanceRowsOutOfTheTable) {
    auto lines = header();
    lines.resize(4);
    for (auto& l : block("01.02.2024", 700, "40817810000000000009", "5.00", 340, "Зачисление")) lines.push_back(l);
    for (auto l : {at("Исходящий остаток", 19.6, 692), at("1,005.00", 270, 692), at("RUR", 398.4, 692), at("Кт", 420, 692.5),
                   at("ИТОГО", 19.6, 685), at("0.00", 260, 685), at("5.00", 398, 685)})
        lines.push_back(l);
    auto s = parse(lines);
    ASSERT_TRUE(s) << s.error();
    EXPECT_EQ(shown(*s), std::vector<std::string>{"2024-02-01 5.00 [Зачисление] doc=11 kind=other"});
    EXPECT_EQ(s->closing->to_string(), "1005.00");
    EXPECT_EQ(s->credit->to_string(), "5.00");
}

// Each case spoils one thing in an otherwise readable statement. The last one, 31.02.2024, has the
// form of a date and so gets into the table, and is refused only when it is converted to a day.
TEST(Cifra, ReportsWhatIsMissing) {
    struct Case {
        std::string name;
        std::vector<pdf::Line> lines;
        std::string want;
    };
    auto no_account = header();
    no_account[3].text = "Лицевой счёт 40817810000000000004";
    auto no_period = header();
    no_period[2].text = "за период 01.02.2024";
    // Date and text come first and the tested cells after them; within one row the parser goes by
    // position, not list order.
    auto block_of = [](std::vector<pdf::Line> cells) {
        std::vector<pdf::Line> table{at("01.02.2024", 19.6, 700), at("Оплата", 398.4, 700)};
        table.insert(table.end(), cells.begin(), cells.end());
        return statement_with(table);
    };
    for (const auto& c : std::vector<Case>{
             {"no account", no_account, "в выписке нет: лицевой счёт"},
             {"no period", no_period, "нет периода в \"АО «Цифра банк» Выписка"},
             {"five words",
              block_of({at("1", 64.6, 700), at("2 3", 100, 700), at("044525000", 150, 700),
                        at("30233810000000000001", 200, 700), at("1.00", 340, 700)}),
              "реквизиты документа 01.02.2024: 5 слов"},
             {"three words", block_of({at("1", 64.6, 700), at("044525000 30233810000000000001", 150, 700), at("1.00", 340, 700)}),
              "реквизиты документа 01.02.2024: 3 слов"},
             {"short bank code",
              block_of({at("1", 64.6, 700), at("2", 100, 700), at("04452500", 150, 700),
                        at("30233810000000000001", 200, 700), at("1.00", 340, 700)}),
              "реквизиты документа 01.02.2024: БИК или корр. счёт не той длины"},
             {"long account",
              block_of({at("1", 64.6, 700), at("2", 100, 700), at("044525000", 150, 700),
                        at("302338100000000000012", 200, 700), at("1.00", 340, 700)}),
              "реквизиты документа 01.02.2024: БИК или корр. счёт не той длины"},
             {"no amount",
              block_of({at("1", 64.6, 700), at("2", 100, 700), at("044525000 30233810000000000001", 150, 700)}),
              "нет суммы 01.02.2024"},
             {"bad date", statement_with(block("31.02.2024", 700, "40817810000000000009", "5.00", 340, "Оплата")),
              "не дата \"31.02.2024\": "},
         }) {
        SCOPED_TRACE(c.name);
        auto s = parse(c.lines);
        ASSERT_FALSE(s);
        // Only the start of the message is compared, because the missing-period error goes on to
        // quote more of the heading.
        EXPECT_TRUE(s.error().starts_with(c.want)) << s.error();
    }
}

// The amounts stand at the column limits: 330 is already credit and 329.9 still debit, 394.9 is
// the far end of credit and 250 the first debit position.
TEST(Cifra, TakesTheSideFromTheAmountColumn) {
    struct Case {
        std::string name;
        std::vector<pdf::Line> amounts;
        std::string want;
    };
    for (const auto& c : std::vector<Case>{
             {"credit column", {at("7.00", 330, 700)}, "7.00"},
             {"debit column", {at("7.00", 329.9, 700)}, "-7.00"},
             {"credit wins over debit", {at("8.00", 260, 700), at("7.00", 394.9, 700)}, "7.00"},
             {"empty credit falls back", {at("", 340, 700), at("8.00", 250, 700)}, "-8.00"},
         }) {
        SCOPED_TRACE(c.name);
        std::vector<pdf::Line> table{at("01.02.2024", 19.6, 700), at("1 2", 64.6, 700),
                                     at("044525000 40817810000000000009", 150, 700), at("Оплата", 398.4, 700)};
        table.insert(table.end(), c.amounts.begin(), c.amounts.end());
        auto s = parse(statement_with(table));
        ASSERT_TRUE(s) << s.error();
        EXPECT_EQ(s->operations.at(0).amount.to_string(), c.want);
    }
}

// The text before the first record is dropped. The line at 588.5 is exactly 11.5 below 600 and
// stays in the block; the one at 570 opens an undated block that is added to the record, as does
// the text on the next page. The cell at x 300 is kept as a debit cell but adds no text, and the
// repeated column title is skipped.
TEST(Cifra, ContinuesRecordsAcrossGapsAndPages) {
    auto lines = statement_with({at("до первой записи", 398.4, 710)});
    for (auto& l : block("01.02.2024", 600, "30232810000000000001", "1.00", 260, "Перевод")) lines.push_back(l);
    for (auto l : {at("в пределах", 398.4, 588.5), at("после разрыва", 398.4, 570), at("не текст", 300, 569),
                   at("Назначение платежа", 398.4, 800, 1), at("со страницы 2", 398.4, 790, 1)})
        lines.push_back(l);
    for (auto& l : block("02.02.2024", 770, "40817810000000000009", "2.00", 340, "Зачисление", 1)) lines.push_back(l);
    auto s = parse(lines);
    ASSERT_TRUE(s) << s.error();
    EXPECT_EQ(shown(*s), (std::vector<std::string>{
                             "2024-02-01 -1.00 [Перевод в пределах после разрыва со страницы 2] doc=11 kind=transfer_out",
                             "2024-02-02 2.00 [Зачисление] doc=11 kind=other",
                         }));
}

// The last account shares four digits with the fee prefix, so the fifth must count as well. Each
// amount is a credit, which shows that the kind does not depend on the side.
TEST(Cifra, TellsKindsByCorrespondentAccount) {
    for (auto [account, want] : std::initializer_list<std::pair<std::string_view, std::string_view>>{
             {"70601810000000000001", "fee"},
             {"30233810000000000001", "sbp_in"},
             {"30232810000000000001", "transfer_out"},
             {"40817810000000000001", "other"},
             {"70602810000000000001", "other"}}) {
        auto s = parse(statement_with(block("01.02.2024", 700, std::string(account), "1.00", 340, "Текст")));
        ASSERT_TRUE(s) << s.error();
        EXPECT_EQ(s->operations.at(0).kind, want) << account;
    }
}

// In the first case the signature line makes page 1 the last page, so the date on page 0 is
// ignored. In the second, 03.03.2024 is higher on the page but later in the list, and the list
// decides. The limit of 400 itself is excluded.
TEST(Cifra, TakesTheFormationDateFromTheLastPage) {
    auto with_tail = [](std::vector<pdf::Line> tail) {
        return statement_with(block("01.02.2024", 700, "40817810000000000009", "1.00", 340, "Текст"), tail);
    };
    struct Case {
        std::string name;
        std::vector<pdf::Line> tail;
        std::string want;
    };
    for (const auto& c : std::vector<Case>{
             {"earlier page only", {at("01.03.2024", 420, 100), at("подпись", 19.6, 500, 1)}, "-"},
             {"last in list order wins", {at("02.03.2024", 420, 100, 1), at("03.03.2024", 450, 200, 1)}, "2024-03-03"},
             {"left of 400 is not", {at("04.03.2024", 400, 100, 1)}, "-"},
         }) {
        SCOPED_TRACE(c.name);
        auto s = parse(with_tail(c.tail));
        ASSERT_TRUE(s) << s.error();
        EXPECT_EQ(s->created ? date::ymd(*s->created) : "-", c.want);
    }
}

// The row is taken around y 100: 101 and 102.9 are within the tolerance, 97 is exactly 3 away and
// left out, and the line on page 1 is left out despite its equal y.
TEST(Cifra, JoinsARowLeftToRight) {
    std::vector<pdf::Line> lines{at("c", 300, 100), at("a", 10, 101), at("x", 10, 97, 0), at("b", 100, 102.9),
                                 at("y", 50, 100, 1)};
    EXPECT_EQ(row_text(lines, lines[0]), "a b c");
}

}  // namespace
}  // namespace vornelok::parsers::cifra
