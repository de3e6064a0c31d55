/*
 * Checks the parser of the older ledger printout against hand-built lists of positioned text
 * lines. printout wraps a table in a complete header and turnover line; tests then hand the result
 * to parse, often after removing or overwriting one line to provoke one error. parse takes the
 * page lines plus two more lists, the debit and the credit band, and these decide the sign of an
 * amount. The smaller functions behind it, such as balance, kind and rows_of, are also called
 * directly. Errors are compared as text, so rewording a message breaks tests here.
 */
#include "core/parsers/domrf_archive.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/date.hpp"

namespace vornelok::parsers::domrf_archive {
namespace {

// Takes x before y, while the braces fill pdf::Line in the order text, page, y, x. Pages count
// from 0.
pdf::Line at(std::string text, double x, double y, std::size_t page = 0) { return {std::move(text), page, y, x}; }

// A ledger printout: header, column header, the given table groups, turnovers.
std::vector<pdf::Line> printout(std::vector<pdf::Line> table, std::string totals = "Итого по оборотам: 50.00 100.00") {
    // Tests overwrite header lines by index: 1 is the account, 3 the period, 4 the currency, 5 the
    // opening balance. A line inserted ahead of these shifts the indices and makes those tests
    // edit the wrong line.
    std::vector<pdf::Line> lines{
        at("АО \"Банк ДОМ.РФ\"", 20, 800),
        at("Лицевой счёт 40817810000000000002", 20, 780), at("Иванов Иван Иванович", 200, 780),
        at("Период с 01/01/2020 по 31/01/2020", 20, 760),
        at("Валюта : RUR", 20, 740),
        at("Входящий остаток на 01/01/2020: 1,234.56 П", 20, 720),
        at("Исходящий остаток на 31/01/2020: 1,284.56 П", 20, 700),
        at("Документ", 10, 680), at("Код", 60, 680), at("Дебет", 310, 680), at("Кредит", 385, 680),
        at("Назначение платежа", 400, 680),
    };
    lines.insert(lines.end(), table.begin(), table.end());
    // The turnover line lies on page 1, so a table on page 0 stays open across the page end until
    // this line closes it.
    lines.push_back(at(std::move(totals), 20, 100, 1));
    return lines;
}

// The figures agree with the header: 1,234.56 + 100.00 - 50.00 = 1,284.56. A row opens with one
// long run at x 10, its amount is a separate run at the same y, and the run at y 650 continues the
// first description.
std::vector<pdf::Line> two_rows() {
    return printout({
        at("101 01 15/01/2020 044525000 30101810000000000001", 10, 660), at("100.00", 385, 660),
        at("Уплата процентов по вкладу", 400, 660),
        at("за январь", 400, 650),
        at("102 09 20/01/2020 044525000 30101810000000000001", 10, 620), at("50.00", 310, 620),
        at("Перевод собственных средств", 400, 620),
    });
}

// A band holds the column title and the amounts of one side. The amounts repeat the heights of
// their rows in two_rows, 620 for the debit and 660 for the credit, because the side is matched by
// page and y.
const std::vector<pdf::Line> kDebit{at("Дебет", 305, 680), at("50.00", 310, 620)};
const std::vector<pdf::Line> kCredit{at("Кредит", 381, 680), at("100.00", 385, 660)};

// Empty optionals print as "-", so one string comparison also proves that a field stayed unset.
std::string show(const statement::Operation& op) {
    return fmt::format("{} {} [{}] doc={} kind={}", date::ymd(op.date), op.amount, op.description,
                       op.doc_id.value_or("-"), op.kind.value_or("-"));
}

TEST(DomRfArchive, DetectsTheSignatureInTheFirstTwelveLines) {
    auto filler = [](int n) {
        std::vector<pdf::Line> lines;
        for (int i = 0; i < n; ++i) lines.push_back(at("строка", 20, 800 - i * 10));
        return lines;
    };
    // pos is a zero-based index and must not exceed the size, or the iterator leaves the vector.
    // Index 11 is line twelve: ten fillers plus the account line at the front give eleven lines,
    // so the bank header goes in at the very end.
    auto put = [](std::vector<pdf::Line> lines, std::size_t pos, std::string text) {
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(pos), at(std::move(text), 20, 0));
        return lines;
    };
    const std::string bank = "АО \"Банк ДОМ.РФ\"";
    const std::string account = "Лицевой счёт 40817810000000000002";
    struct Case {
        std::string name;
        std::vector<pdf::Line> lines;
        bool want;
    };
    // The bank header counts at index 11 and no longer at index 12, which pins the limit of twelve
    // lines from both sides. The account mark must also open its line: with other text before it
    // the printout is not detected.
    for (const auto& c : std::vector<Case>{
             {"empty", {}, false},
             {"both near the top", put(put(filler(3), 0, bank), 1, account), true},
             {"both on line twelve and one", put(put(filler(10), 0, account), 11, bank), true},
             {"bank header on line 13", put(put(filler(12), 0, account), 12, bank), false},
             {"account line on line 13", put(put(filler(12), 0, bank), 12, account), false},
             {"account mark inside a line", put(put(filler(3), 0, bank), 1, "Выписка: " + account), false},
             {"no bank header", put(filler(3), 0, account), false},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(detect(c.lines), c.want);
    }
}

TEST(DomRfArchive, ReadsHeaderRowsAndSides) {
    // Row amounts carry no sign in the printout. 50.00 becomes -50.00 because its height matches a
    // line of the debit band, and 100.00 stays positive through the credit band.
    auto s = parse(two_rows(), kDebit, kCredit);
    ASSERT_TRUE(s) << s.error();
    EXPECT_EQ(s->bank, "dom-rf");
    EXPECT_EQ(s->contract, "40817810000000000002");
    EXPECT_EQ(s->currency, "RUB");
    EXPECT_EQ(date::ymd(s->period_from), "2020-01-01");
    EXPECT_EQ(date::ymd(s->period_to), "2020-01-31");
    EXPECT_EQ(s->opening->to_string(), "1234.56");
    EXPECT_EQ(s->closing->to_string(), "1284.56");
    EXPECT_EQ(s->debit->to_string(), "50.00");
    EXPECT_EQ(s->credit->to_string(), "100.00");
    // The printout states none of these three, and they must stay unset rather than take a
    // default.
    EXPECT_FALSE(s->created);
    EXPECT_FALSE(s->count);
    EXPECT_FALSE(s->bank_id);
    ASSERT_EQ(s->operations.size(), 2u);
    EXPECT_EQ(show(s->operations[0]), "2020-01-15 100.00 [Уплата процентов по вкладу за январь] doc=101 kind=interest");
    EXPECT_EQ(show(s->operations[1]), "2020-01-20 -50.00 [Перевод собственных средств] doc=102 kind=transfer_out");
    EXPECT_EQ(s->operations[1].book_date, s->operations[1].date);
}

TEST(DomRfArchive, ReadsBalancesWithTheirMark) {
    struct Case {
        std::string text, want;
    };
    // The letter after the amount gives the sign: А makes the balance negative, П leaves it
    // positive. The last case shows that the date, the space before the letter and a clean line
    // end are all optional, while the commas between thousands are dropped.
    for (const auto& c : std::vector<Case>{
             {"Входящий остаток на 01/01/2020: 1,234.56 А", "-1234.56"},
             {"Входящий остаток на 01/01/2020: 1,234.56 П", "1234.56"},
             {"Входящий остаток на 01/01/2020: 0.00 П", "0.00"},
             {"Исходящий остаток:1,000,000.00А ", "-1000000.00"},
         }) {
        SCOPED_TRACE(c.text);
        auto got = balance(c.text);
        ASSERT_TRUE(got) << got.error();
        EXPECT_EQ(got->to_string(), c.want);
    }
    // The first lacks the letter, the second the colon, and the third has one decimal digit
    // instead of two. All three end in the same message.
    for (auto bad : {"Входящий остаток на 01/01/2020: 1,234.56", "Входящий остаток 1,234.56 П", "Остаток: 12.5 П"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(balance(bad).error(), "остаток без суммы и признака А/П");
    }
}

TEST(DomRfArchive, ReadsSlashDatesAndAmountCells) {
    auto day = date("15/01/2020");
    ASSERT_TRUE(day) << day.error();
    EXPECT_EQ(date::ymd(*day), "2020-01-15");
    // The message quotes the date with dots although the input had slashes, so the separators are
    // replaced before the date is read. Only the start is compared, as the rest is the reason
    // given by the date reader.
    EXPECT_TRUE(date("32/01/2020").error().starts_with("не дата \"32.01.2020\": ")) << date("32/01/2020").error();

    auto both = amount_and_desc("100.00 Перевод по СБП");
    ASSERT_TRUE(both);
    EXPECT_EQ(both->first.to_string(), "100.00");
    EXPECT_EQ(both->second, "Перевод по СБП");
    auto alone = amount_and_desc("7.50");
    ASSERT_TRUE(alone);
    EXPECT_FALSE(alone->second);
    // Balances may group thousands with commas, but an amount cell may not: "1,234.56" gives no
    // result at all.
    EXPECT_FALSE(amount_and_desc("1,234.56"));
    EXPECT_FALSE(amount_and_desc("Перевод"));
}

TEST(DomRfArchive, ReadsCurrencyCodes) {
    for (auto [line, want] : std::initializer_list<std::pair<std::string_view, std::string_view>>{
             {"Валюта : RUR", "RUB"}, {"Валюта : USD", "USD"}, {"Валюта : RUB", "RUB"}}) {
        auto lines = printout({});
        // Index 4 is the currency line of printout. The table is empty, so parse needs no bands
        // and must still succeed without operations.
        lines[4].text = line;
        auto s = parse(lines, {}, {});
        ASSERT_TRUE(s) << s.error();
        EXPECT_EQ(s->currency, want);
    }
}

TEST(DomRfArchive, ReportsMissingHeaderValues) {
    struct Case {
        std::string_view prefix, want;
    };
    // Removing the lines that start with the prefix leaves the rest of the statement readable, so
    // the one missing value is what gets reported.
    for (const auto& c : std::vector<Case>{
             {"Лицевой счёт", "в выписке нет: номер лицевого счёта"},
             {"Период", "в выписке нет: период"},
             {"Валюта", "в выписке нет: валюта"},
             {"Итого", "в выписке нет: итоги по оборотам"},
             {"Входящий", "в выписке нет: Входящий остаток"},
             {"Исходящий", "в выписке нет: Исходящий остаток"},
         }) {
        SCOPED_TRACE(c.want);
        auto lines = two_rows();
        std::erase_if(lines, [&](const pdf::Line& l) { return l.text.starts_with(c.prefix); });
        EXPECT_EQ(parse(lines, kDebit, kCredit).error(), c.want);
    }
    auto short_account = two_rows();
    // One digit short of the account in printout. Such a number is reported as missing, not as
    // malformed.
    short_account[1].text = "Лицевой счёт 4081781000000000000";
    EXPECT_EQ(parse(short_account, kDebit, kCredit).error(), "в выписке нет: номер лицевого счёта");
    auto bad_period = two_rows();
    // Month 13 has the right shape for the period pattern and fails later, when the date itself is
    // read.
    bad_period[3].text = "Период с 01/13/2020 по 31/01/2020";
    EXPECT_TRUE(parse(bad_period, kDebit, kCredit).error().starts_with("не дата \"01.13.2020\": "));
    auto unmarked = two_rows();
    unmarked[5].text = "Входящий остаток на 01/01/2020: 1,234.56";
    EXPECT_EQ(parse(unmarked, kDebit, kCredit).error(), "остаток без суммы и признака А/П");
}

TEST(DomRfArchive, RefusesUnreadableTables) {
    struct Case {
        std::string name;
        std::vector<pdf::Line> table;
        std::string want;
    };
    const std::string row = "101 01 15/01/2020 044525000 30101810000000000001";
    // Pages are zero-based in pdf::Line but count from 1 in messages, so page 1 prints as "стр.
    // 2"; a whole y prints without decimals. Both bands are empty throughout, yet the rows without
    // a readable amount report the amount: that check has to come before the search for the side.
    // The first case fails because its bank code has eight digits instead of nine.
    for (const auto& c : std::vector<Case>{
             {"row without bank code", {at("101 01 15/01/2020 04452500 30101810000000000001 1.00", 10, 512.3)},
              "строка таблицы не разобрана (стр. 1, y 512.3)"},
             {"row on a whole y", {at("Итого за день", 10, 512, 1)}, "строка таблицы не разобрана (стр. 2, y 512)"},
             {"amount that does not read", {at(row + " 1.0 Перевод", 10, 600)}, "нет суммы в строке от 2020-01-15"},
             {"row without amount", {at(row, 10, 600), at("Перевод", 400, 600)},
              "в выписке нет: сумма операции от 2020-01-15"},
             {"left text in a continuation", {at(row + " 1.00", 10, 600), at("лишнее", 100, 590.5)},
              "лишний текст в таблице (стр. 1, y 590.5)"},
             {"continuation before the first row", {at("Перевод", 400, 600)}, "текст до первой строки таблицы (стр. 1)"},
             {"no side", {at(row + " 1.00", 10, 600)}, "не видно колонки суммы операции от 2020-01-15 (стр. 1)"},
         }) {
        SCOPED_TRACE(c.name);
        auto s = parse(printout(c.table), {}, {});
        ASSERT_FALSE(s);
        EXPECT_EQ(s.error(), c.want);
    }
}

TEST(DomRfArchive, TellsTheSideFromTheBands) {
    auto lines = printout({at("101 01 15/01/2020 044525000 30101810000000000001 5.00", 10, 600)});
    struct Case {
        std::string name;
        std::vector<pdf::Line> debit, credit;
        std::string want;
    };
    // A band line counts if it is on the row's page, less than 3 points away in y and contains a
    // digit. At 602.9 the distance from 600 is 2.9 and the debit matches; at 603 it is 3.0 and the
    // credit line decides. A match in both bands is as undecidable as a match in none and gives
    // the same error.
    for (const auto& c : std::vector<Case>{
             {"credit only", {}, {at("5.00", 385, 600)}, "5.00"},
             {"debit only", {at("5.00", 310, 600)}, {}, "-5.00"},
             {"2.9 points above counts", {at("5.00", 310, 602.9)}, {}, "-5.00"},
             {"3.0 points away does not", {at("5.00", 310, 603)}, {at("5.00", 385, 600)}, "5.00"},
             {"another page does not", {at("5.00", 310, 600, 1)}, {at("5.00", 385, 600)}, "5.00"},
             {"a band line without digits does not", {at("Дебет", 310, 600)}, {at("5", 385, 600)}, "5.00"},
             {"both", {at("5.00", 310, 600)}, {at("5.00", 385, 600)}, "не видно колонки суммы операции от 2020-01-15 (стр. 1)"},
         }) {
        SCOPED_TRACE(c.name);
        auto s = parse(lines, c.debit, c.credit);
        // Amount and error share one column of the case table, so a case expecting an amount shows
        // the parser's message when it fails.
        EXPECT_EQ(s ? s->operations.at(0).amount.to_string() : s.error(), c.want);
    }
}

TEST(DomRfArchive, JoinsWrappedTextAcrossPageHeaders) {
    auto lines = printout({
                       at("101 01 15/01/2020 044525000 30101810000000000001 5.00 Перевод по СБП", 10, 600),
                       at("от Петров П.", 400, 590),
                       at("Документ", 10, 780, 1), at("Назначение платежа", 400, 780, 1),
                       at("через страницу ", 400, 760, 1),
                   });
    // The search returns the first match, the column header on page 0, not the repeated one on
    // page 1. Text put before it must be ignored, because the table begins only at that header.
    auto header = std::ranges::find(lines, "Документ", &pdf::Line::text);
    lines.insert(header, at("Текст до шапки не мешает", 10, 690));
    // The row's text crosses a page whose header is printed again. Those header cells must be
    // skipped: "Документ" at x 10 would otherwise count as stray text inside a description. The
    // trailing space of the last run must not survive either.
    auto s = parse(lines, {}, {at("5.00", 385, 600)});
    ASSERT_TRUE(s) << s.error();
    ASSERT_EQ(s->operations.size(), 1u);
    EXPECT_EQ(show(s->operations[0]), "2020-01-15 5.00 [Перевод по СБП от Петров П. через страницу] doc=101 kind=sbp_in");
}

TEST(DomRfArchive, StopsAtTheTurnoverLine) {
    auto lines = printout({at("101 01 15/01/2020 044525000 30101810000000000001 5.00", 10, 600)});
    // Both insertions go before the final turnover line of printout, so the order becomes row,
    // first turnovers, stray text, second turnovers. A credit of 5.00 instead of 100.00 proves
    // that the first turnover line is the one used, and the stray text would be refused if the
    // table were still open.
    lines.insert(lines.end() - 1, at("Итого по оборотам: 0.00 5.00", 20, 500));
    lines.insert(lines.end() - 1, at("мусор после итогов", 10, 400));
    auto s = parse(lines, {}, {at("5.00", 385, 600)});
    ASSERT_TRUE(s) << s.error();
    EXPECT_EQ(s->operations.size(), 1u);
    EXPECT_EQ(s->credit->to_string(), "5.00");
}

TEST(DomRfArchive, TellsKindsByTextAndSide) {
    struct Case {
        std::string text;
        bool credit;
        std::string want;
    };
    // The side is part of the rule: interest needs a credit, and a transfer is in or out by its
    // side. A loan payment is the exception and is told by text alone, but needs the whole phrase,
    // since "Погашения по КД" without its beginning has no kind. The mention of СБП wins over the
    // general incoming transfer.
    for (const auto& c : std::vector<Case>{
             {"Уплата процентов по вкладу", true, "interest"},
             {"Уплата процентов по вкладу", false, "-"},
             {"Перевод по СБП от Иванов", true, "sbp_in"},
             {"Перевод с карты", true, "transfer_in"},
             {"Перевод собственных средств", false, "transfer_out"},
             {"Осуществление операции перевода", true, "transfer_in"},
             {"Перечисление при закрытии вклада", false, "transfer_out"},
             {"Списание в счёт погашения по КД 15/2019", true, "loan_payment"},
             {"Списание в счёт погашения по КД 15/2019", false, "loan_payment"},
             {"Погашения по КД 15/2019", false, "-"},
             {"Комиссия", false, "-"},
         }) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(kind(c.text, c.credit).value_or("-"), c.want);
    }
}

TEST(DomRfArchive, GroupsConsecutiveLinesOfOneRow) {
    // Heights are compared with the first line of the group, not with the previous one. Line c at
    // 597.1 is 2.9 from a and joins, although it is 5.8 from b; d at 597 is 3.0 from a and starts
    // a new group, although it is 0.1 from c. A new page also starts a group, even at the same y.
    auto groups = rows_of({at("a", 10, 600), at("b", 50, 602.9), at("c", 90, 597.1), at("d", 10, 597), at("e", 10, 597, 1)});
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(join(groups[0].lines), "a b c");
    EXPECT_EQ(join(groups[1].lines), "d");
    EXPECT_EQ(groups[2].page, 1u);
    EXPECT_EQ(groups[0].y, 600);
}

}  // namespace
}  // namespace vornelok::parsers::domrf_archive
