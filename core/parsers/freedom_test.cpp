/*
 * Feeds hand-placed text lines to the Freedom reader and checks what it makes of them. Shared
 * header lines are joined with a table and a footer into a whole statement, which a test parses as
 * it stands or changes in one spot first. Operations are compared as one formatted string, so a
 * mismatch shows the whole row. Several tests edit lines by index, so the order and number of the
 * shared lines must not change without them.
 */
#include "core/parsers/freedom.hpp"

#include <gtest/gtest.h>

#include "core/date.hpp"

namespace vornelok::parsers::freedom {
namespace {

// Takes x before y, while pdf::Line is filled as text, page, y, x. Both are doubles, so arguments
// in the wrong order would still compile.
pdf::Line at(std::string text, double x, double y, std::size_t page = 0) { return {std::move(text), page, y, x}; }

std::vector<pdf::Line> header() {
    return {
        at("АО «Фридом Банк Казахстан»", 40, 800),
        at("Выписка по текущему счету", 40, 780),
        at("за период с 01.02.2024 по 29.02.2024", 40, 760),
        at("Создано в", 40, 740), at("2024-03-01 12:00:00", 200, 740),
        at("Счет", 40, 720), at("KZ12345678901234567", 200, 720),
        at("Валюта", 40, 700), at("KZT", 200, 700),
        at("ДАТА", 40, 680), at("НОМЕР", 120, 680), at("СУММА", 220, 680), at("НАЗНАЧЕНИЕ ПЛАТЕЖА", 300, 680),
        at("ДОКУМЕНТА", 120, 670), at("ОПЕРАЦИИ", 220, 670),
    };
}

std::vector<pdf::Line> statement_with(std::vector<pdf::Line> table) {
    auto lines = header();
    lines.insert(lines.end(), table.begin(), table.end());
    return lines;
}

// The first row is a card payment with wrapped text, the second a plain transfer, and the footer
// agrees with both: 2 operations, 1500.00 out, 100000.00 in. Counting the 15 header lines, index
// 22 is the second amount and index 24 the operation count; ReportsWhatIsMissing relies on that.
// The last two lines must not disturb the totals.
std::vector<pdf::Line> two_rows() {
    return statement_with({
        at("01.02.2024", 40, 650), at("A-1", 120, 650), at("-1 500.00", 220, 650),
        at("Покупка. Дата транзакции: 31.01.2024", 300, 650),
        at("Номер карты: 4400****1234 Сумма транзакции: 10.00 USD", 300, 640),
        at("05.02.2024", 40, 620), at("A-2", 120, 620), at("100 000.00", 220, 620),
        at("Перевод собственных средств", 300, 620),
        at("Операции: 2", 40, 500), at("Дебет: 1 500.00", 40, 490), at("Кредит: 100 000.00", 40, 480),
        at("Управляющий директор", 40, 470), at("Итоги без двоеточия", 300, 460),
    });
}

std::string show(const statement::Operation& op) {
    return fmt::format("{}/{} {} [{}] doc={} card={} op={} {} kind={}", date::ymd(op.date),
                       date::ymd(op.book_date.value()), op.amount, op.description, op.doc_id.value_or("-"),
                       op.card.value_or("-"), op.op_amount ? op.op_amount->to_string() : "-",
                       op.op_currency.value_or("-"), op.kind.value_or("-"));
}

TEST(Freedom, ReadsHeaderRowsAndFooter) {
    auto s = parse(two_rows());
    ASSERT_TRUE(s) << s.error();
    EXPECT_EQ(s->bank, "freedom");
    EXPECT_EQ(s->currency, "KZT");
    EXPECT_EQ(s->contract, "KZ12345678901234567");
    EXPECT_EQ(date::ymd(s->period_from), "2024-02-01");
    EXPECT_EQ(date::ymd(s->period_to), "2024-02-29");
    EXPECT_EQ(date::ymd(s->created.value()), "2024-03-01");
    EXPECT_EQ(s->count, 2u);
    EXPECT_EQ(s->debit->to_string(), "1500.00");
    EXPECT_EQ(s->credit->to_string(), "100000.00");
    EXPECT_FALSE(s->opening);
    EXPECT_FALSE(s->closing);
    EXPECT_FALSE(s->bank_id);
    ASSERT_EQ(s->operations.size(), 2u);
    // The date inside the payment text, 31.01.2024, becomes the operation date, and the date
    // printed in the row, 01.02.2024, the booking date. Of "4400****1234" the last four digits are
    // kept.
    EXPECT_EQ(show(s->operations[0]),
              "2024-01-31/2024-02-01 -1500.00 [Покупка. Дата транзакции: 31.01.2024 Номер карты: 4400****1234 "
              "Сумма транзакции: 10.00 USD] doc=A-1 card=1234 op=10.00 USD kind=card_purchase");
    EXPECT_EQ(show(s->operations[1]),
              "2024-02-05/2024-02-05 100000.00 [Перевод собственных средств] doc=A-2 card=- op=- - "
              "kind=transfer_from_other_bank");
    EXPECT_TRUE(s->reconcile().empty());
}

TEST(Freedom, DetectsBankAndTitleNearTheTop) {
    auto filler = [](int n) { return std::vector<pdf::Line>(static_cast<std::size_t>(n), at("строка", 40, 800)); };
    auto put = [](std::vector<pdf::Line> lines, std::size_t pos, std::string text) {
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(pos), at(std::move(text), 40, 0));
        return lines;
    };
    const std::string bank = "АО «Фридом Банк Казахстан»";
    const std::string title = "Выписка по текущему счету KZ12";
    struct Case {
        std::string name;
        std::vector<pdf::Line> lines;
        bool want;
    };
    for (const auto& c : std::vector<Case>{
             {"empty", {}, false},
             {"bank on line 5, title on line 10", put(put(filler(8), 4, bank), 9, title), true},
             {"bank on line 6", put(put(filler(8), 5, bank), 1, title), false},
             {"title on line 11", put(put(filler(10), 0, bank), 10, title), false},
             {"title spelled with ё", put(put(filler(3), 0, bank), 1, "Выписка по текущему счёту"), false},
             {"no title", put(filler(3), 0, bank), false},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(detect(c.lines), c.want);
    }
}

TEST(Freedom, FindsLabelValuesByTheLaterLabel) {
    auto lines = two_rows();
    // Index 7 follows the first account value, so the text now holds two "Счет" labels. "пусто"
    // comes first but lies 5 below the new label and is passed over; "KZ99" lies 1 below and is
    // taken.
    lines.insert(lines.begin() + 7, {at("Счет", 40, 710), at("пусто", 200, 705), at("KZ99", 200, 709)});
    auto s = parse(lines);
    ASSERT_TRUE(s) << s.error();
    EXPECT_EQ(s->contract, "KZ99");

    auto far = two_rows();
    // The two extra lines make the account number the third line after its label, which is out of
    // the lookup's reach even though it is level with the label.
    far.insert(far.begin() + 6, {at("другое", 40, 690), at("ещё", 40, 680)});
    EXPECT_EQ(parse(far).error(), "в выписке нет: Счет");
}

TEST(Freedom, ReportsWhatIsMissing) {
    auto without = [](std::string_view prefix) {
        auto lines = two_rows();
        std::erase_if(lines, [&](const pdf::Line& l) { return l.text.starts_with(prefix); });
        return lines;
    };
    struct Case {
        std::vector<pdf::Line> lines;
        std::string want;
    };
    auto bad_period = two_rows();
    bad_period[2].text = "за период с 01.02.2024 - 29.02.2024";
    auto bad_created = two_rows();
    bad_created[4].text = "01.03.2024 12:00";
    auto bad_count = two_rows();
    // The count must be a plain integer: the blank that amounts may have between digit groups is
    // refused here.
    bad_count[24].text = "Операции: 1 234";
    auto no_amount = two_rows();
    // At x 100 the text is in no column that is read, so the second row ends without an amount.
    no_amount[22].x = 100;
    for (const auto& c : std::vector<Case>{
             {bad_period, "нет периода в \"АО «Фридом Банк Казахстан» Выписка по текущему счету"},
             {without("Создано в"), "в выписке нет: Создано в"},
             {bad_created, "не дата \"01.03.2024 12:00\": "},
             {without("Счет"), "в выписке нет: Счет"},
             {without("Валюта"), "в выписке нет: Валюта"},
             {bad_count, "\"Операции: 1 234\": "},
             {no_amount, "в выписке нет: сумма операции 05.02.2024"},
         }) {
        SCOPED_TRACE(c.want);
        auto s = parse(c.lines);
        ASSERT_FALSE(s);
        // The start alone is compared, because some messages go on with the reader's own
        // explanation.
        EXPECT_TRUE(s.error().starts_with(c.want)) << s.error();
    }
}

TEST(Freedom, ReadsFooterLines) {
    struct Case {
        std::string line;
        std::string want;
    };
    // Each statement has one footer line and no operations, which parse accepts. "Кредит: 5" comes
    // out with two decimals.
    for (const auto& c : std::vector<Case>{
             {"Операции: 12", "count=12"},
             {"Дебет: 1 234 567.89", "debit=1234567.89"},
             {"Кредит: 5", "credit=5.00"},
         }) {
        SCOPED_TRACE(c.line);
        auto s = parse(statement_with({at(c.line, 40, 500)}));
        ASSERT_TRUE(s) << s.error();
        auto got = s->count ? fmt::format("count={}", *s->count)
                 : s->debit ? "debit=" + s->debit->to_string()
                            : "credit=" + s->credit.value().to_string();
        EXPECT_EQ(got, c.want);
    }
    // When a footer label is repeated, the last line wins.
    auto later = parse(statement_with({at("Дебет: 1.00", 40, 500), at("Дебет: 2.00", 40, 490)}));
    ASSERT_TRUE(later) << later.error();
    EXPECT_EQ(later->debit->to_string(), "2.00");

    // A date and an amount are enough for a row. Missing totals do not fail parse; reconcile
    // reports them.
    auto no_totals = parse(statement_with({at("01.02.2024", 40, 650), at("5.00", 220, 650)}));
    ASSERT_TRUE(no_totals) << no_totals.error();
    EXPECT_FALSE(no_totals->debit);
    EXPECT_FALSE(no_totals->credit);
    EXPECT_EQ(no_totals->reconcile(), std::vector<std::string>{"в выписке нет итогов для сверки"});
}

TEST(Freedom, EndsTheTableAtTheFirstFooterLine) {
    // The second dated row is complete, so it would become an operation if reading went on past
    // the footer line.
    auto s = parse(statement_with({
        at("01.02.2024", 40, 650), at("5.00", 220, 650),
        at("Операции: 1", 40, 600),
        at("02.02.2024", 40, 550), at("6.00", 220, 550),
    }));
    ASSERT_TRUE(s) << s.error();
    EXPECT_EQ(s->operations.size(), 1u);
}

TEST(Freedom, PlacesCellsByColumnAndWrapsPaymentText) {
    // The document column takes x 150 and 199 but neither 100 nor 200, and the later "2" replaces
    // "1". Text at 250 is the amount, at 290 already payment text. "отброшено" stands in the
    // amount column 10 below the row and is dropped, while payment text on the next page still
    // continues the row, past the repeated captions. Blanks within the pieces are kept.
    auto s = parse(statement_with({
        at("01.02.2024", 40, 650), at("  Оплата", 300, 650), at("1", 150, 650), at("2", 199, 651), at("-5.00", 250, 650),
        at("100", 100, 650), at("200", 200, 650), at("290", 290, 652),
        at("отброшено", 250, 640),
        at("ДАТА", 40, 780, 1), at("НАЗНАЧЕНИЕ ПЛАТЕЖА", 300, 780, 1),
        at("с новой страницы ", 290, 760, 1),
    }));
    ASSERT_TRUE(s) << s.error();
    ASSERT_EQ(s->operations.size(), 1u);
    EXPECT_EQ(show(s->operations[0]), "2024-02-01/2024-02-01 -5.00 [  Оплата 290 с новой страницы ] doc=2 card=- op=- - kind=other");
}

TEST(Freedom, TellsKindsByText) {
    struct Case {
        std::string text, want;
    };
    // More words may follow a phrase, but the phrase must be complete: "Прием вклада" is known,
    // "Прием вкл" gives "other", as does empty text.
    for (const auto& c : std::vector<Case>{
             {"Конвертация", "conversion"},
             {"Конвертация USD/KZT по курсу 470", "conversion"},
             {"Прием вклада", "sweep_to_deposit"},
             {"Прием вкл", "other"},
             {"Выплата вклада по договору", "sweep_from_deposit"},
             {"Зачисление проданой валюты", "conversion"},
             {"Зачисление купленной валюты", "conversion"},
             {"Transfer of own funds", "own_transfer"},
             {"Transfer of own funds.", "own_transfer"},
             {"Transfer of own fund", "other"},
             {"Перевод собственных средств", "transfer_from_other_bank"},
             {"Возврат покупки", "refund"},
             {"Покупка валюты", "card_purchase"},
             {"Оплата услуг", "other"},
             {"", "other"},
         }) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(kind(c.text), c.want);
    }
}

TEST(Freedom, ReadsCardPaymentDetails) {
    struct Case {
        std::string text, want;
    };
    // The details are lifted together or not at all. The last case has no card number, so its date
    // stays the row's 01.02.2024 and the amount and currency stay empty.
    for (const auto& c : std::vector<Case>{
             {"Покупка Дата транзакции: 30.01.2024 Номер карты: 5555 Сумма транзакции: 2.50 EUR",
              "2024-01-30 card=5555 2.50 EUR"},
             {"Дата транзакции:30.01.2024 …Номер карты:  ****9876, Сумма транзакции: 1000 KZT", "2024-01-30 card=876, 1000.00 KZT"},
             {"Дата транзакции: 30.01.2024 Сумма транзакции: 2.50 EUR", "2024-02-01 card=- - -"},
         }) {
        SCOPED_TRACE(c.text);
        auto s = parse(statement_with({at("01.02.2024", 40, 650), at("-5.00", 220, 650), at(c.text, 300, 650)}));
        ASSERT_TRUE(s) << s.error();
        const auto& op = s->operations.at(0);
        EXPECT_EQ(fmt::format("{} card={} {} {}", date::ymd(op.date), op.card.value_or("-"),
                              op.op_amount ? op.op_amount->to_string() : "-", op.op_currency.value_or("-")),
                  c.want);
        EXPECT_EQ(date::ymd(op.book_date.value()), "2024-02-01");
    }
    // A transaction date that is not in the calendar fails the whole statement; the row's own date
    // does not stand in for it.
    auto bad = parse(statement_with({at("01.02.2024", 40, 650), at("-5.00", 220, 650),
                                     at("Дата транзакции: 31.02.2024 Номер карты: 1 Сумма транзакции: 1 USD", 300, 650)}));
    ASSERT_FALSE(bad);
    EXPECT_TRUE(bad.error().starts_with("не дата \"31.02.2024\": ")) << bad.error();
}

}  // namespace
}  // namespace vornelok::parsers::freedom
