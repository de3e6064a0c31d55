/*
 * Checks the title chain and the merchant cleaner with tables of input and expected text. Most
 * tests take one stage of the chain: kind codes, description forms, keywords, document prefixes,
 * then the first phrase; others check the order of forms, white space and the length limit. They
 * go through one helper that calls the public function, so a row also proves that no earlier stage
 * claimed its text. The merchant cleaner has a table of its own.
 */
#include "core/title.hpp"

#include <initializer_list>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace vornelok::title {
namespace {

// Holds views only, so the texts must outlive the check.
struct Case {
    std::string_view description;
    std::string_view kind;
    std::string_view want;
};

// Pass the rows directly in the call: some expected texts are temporary strings, which live until
// the call's full expression ends. A list stored in a variable first would leave their views
// dangling.
void expect_titles(std::initializer_list<Case> cases) {
    for (const auto& c : cases) {
        // Names the description in a failure message; EXPECT_EQ lets the remaining rows run.
        SCOPED_TRACE(c.description);
        EXPECT_EQ(title(c.description, c.kind), c.want);
    }
}

// The last row has a kind code without a fixed title, so the same description is read by its form
// instead.
TEST(Title, KindCodesWinOverAnyDescription) {
    expect_titles({
        {"Оплата товаров и услуг SHOP", "interest", "Проценты"},
        {"Перевод на вклад", "sweep_to_deposit", "Пополнение вклада"},
        {"Перевод со вклада", "sweep_from_deposit", "Выплата из вклада"},
        {"Оплата товаров и услуг SHOP", "card_purchase", "SHOP"},
    });
}

// The numbers in the row comments are the places of the forms in the `kForms` table, counted from
// 1; moving a form there makes them stale. Most rows also run the cleaning steps: "Kafe*123*Moscow
// 500,00 RUB" loses its amount, then the starred number, and becomes "Kafe Moscow".
TEST(Title, DescriptionForms) {
    expect_titles({
        // 1: card terminal descriptor; MCC code and number stripped
        {R"(Операция по карте 1234 \RUS\MOSCOW\SHOP 12 MCC5411)", "", "SHOP"},
        {R"(Покупка \RUS\Moscow\Alipay*Store Name)", "", "Store Name"},
        // 2, 3, 12: currency purchases and sales, both spellings of "проданной"
        {"Зачисление купленной валюты USD по курсу 90,00", "", "Покупка USD"},
        {"Зачисление проданой валюты EUR", "", "Продажа EUR"},
        {"Зачисление проданной валюты EUR", "", "Продажа EUR"},
        {"Списание проданной валюты CNY со счёта", "", "Продажа CNY"},
        // 4: faster payments with a Latin C before the digits
        {"Перевод C123456 через Систему быстрых платежей от Иван Иванович И. Без НДС", "", "Перевод СБП от Иван Иванович И"},
        {"Перевод C123456 через Систему быстрых платежей на Пётр П.", "", "Перевод СБП на Пётр П"},
        // 5
        {"Перевод через СБП от Анна А. (+7 900 000-00-00)", "", "Перевод СБП от Анна А."},
        // 6, 11: amount and currency after the merchant stripped
        {"Возврат средств по операции оплаты SHOP 12,00 RUB", "", "Возврат: SHOP"},
        {"Отмена операции оплаты Kafe*123*Moscow 500,00 RUB", "", "Отмена: Kafe Moscow"},
        // 7: the Latin "g." city tail dropped
        {"Возврат средств по оплате Market 77 g. Moscow", "", "Возврат: Market"},
        // 8, 13: QR payments keep the name as it is
        {"Возврат средств СБП QR (Кофейня 1)", "", "Возврат: Кофейня 1"},
        {"Оплата СБП QR (Кофейня 1)", "", "Кофейня 1"},
        // 9
        {"Возврат покупки через СБП. Магазин.", "", "Возврат: Магазин"},
        {"Возврат покупки через СБП. Возврат по заказу 5", "", "Возврат покупки"},
        // 10
        {"Отмена оплаты услуг WECHAT*Shop 99", "", "Отмена: Shop"},
        // 14, 15
        {"Оплата товаров и услуг 12pay*Taxi Service 4455", "", "Taxi Service"},
        {"Оплата в YANDEX.EDA 450,00 RUR", "", "YANDEX.EDA"},
        // 16: only for texts that begin with "Платеж"
        {"Платеж. Получатель ООО Ромашка 123", "", "ООО Ромашка"},
        // 17
        {"RUB, Магазин у дома 77", "", "Магазин у дома"},
        // 18
        {"Перевод по QR. Наименование ТСП получателя: Булочная Идентификатор 5", "", "Булочная"},
    });
}

// If the goods form came first, the title would be the whole "\RU\SPB\SHOP".
TEST(Title, FormsAreTriedInOrder) {
    // Form 14 would read this text too, but the descriptor form comes first.
    expect_titles({{R"(Оплата товаров и услуг \RU\SPB\SHOP)", "", "SHOP"}});
}

// The second row holds two keys and fixes which one wins. The last has its keyword away from the
// start, so it is no match and comes back whole as the first phrase.
TEST(Title, Keywords) {
    expect_titles({
        {"Списание в счёт погашения ссудной задолженности по договору", "", "Погашение основного долга"},
        {"Уплата процентов и погашения процентов", "", "Погашение процентов по кредиту"},
        {"Списание: УПЛАТА ПРОЦЕНТОВ по договору", "", "Проценты"},
        {"Выплата процентов за март", "", "Проценты"},
        {"Проценты на остаток", "", "Проценты"},
        {"Начислены проценты", "", "Начислены проценты"},
    });
}

// The second row lacks "СБП", so it falls through to the first phrase, which ends at the full
// stop.
TEST(Title, TransferDocuments) {
    expect_titles({
        {"Банковский ордер. Перевод СБП от клиента", "", "Перевод СБП"},
        {"Банковский ордер. Перевод клиенту", "", "Банковский ордер"},
        {"Платежное поручение. Назначение платежа: Осуществление операции перевода средств", "", "Перевод"},
    });
}

// Covers each way a phrase ends, and the tax remark, which is cut only when written with a capital
// "Без". A blank description matches no stage and gives an empty title.
TEST(Title, FirstPhrase) {
    expect_titles({
        {"Комиссия за обслуживание, счёт 1", "", "Комиссия за обслуживание"},
        {"Комиссия. Подробности", "", "Комиссия"},
        {"Комиссия.", "", "Комиссия"},
        {"Абонентская плата за период 01.01-31.01", "", "Абонентская плата"},
        {"Взнос Без НДС", "", "Взнос"},
        {"Взнос Без налога (НДС)", "", "Взнос"},
        {"Взнос без ндс", "", "Взнос без ндс"},
        {"Перевод 1.5 тыс", "", "Перевод 1.5 тыс"},
        {"", "", ""},
        {" \t\n ", "", ""},
    });
}

// The tab, line break and no-break spaces must become single spaces before any form is tried. The
// last row shows that a recipient without "Платеж" in front is left alone, number included.
TEST(Title, WhiteSpaceIsCollapsed) {
    expect_titles({
        {"  Оплата\tтоваров  и\nуслуг   SHOP  ", "", "SHOP"},
        {"Взнос\u00a0\u00a0членский", "", "Взнос членский"},
        {"Получатель ООО Ромашка 123", "", "Получатель ООО Ромашка 123"},
    });
}

// Tests both sides of the limit: 90 characters stay, 91 are cut to 89 and an ellipsis. The
// Cyrillic text has 95 letters in 190 bytes, so a cut that counted bytes would fail here. The
// spaced text has 93 characters; its 89th is the blank, which leaves 88 letters before the
// ellipsis.
TEST(Title, LongTitlesAreCut) {
    std::string ninety(90, 'a');
    std::string ninety_one(91, 'b');
    std::string cyrillic;
    for (int i = 0; i < 95; ++i) cyrillic += "ж";
    std::string spaced = std::string(88, 'c') + " dddd";
    std::string cut_cyrillic;
    for (int i = 0; i < 89; ++i) cut_cyrillic += "ж";
    expect_titles({
        {ninety, "", ninety},
        {ninety_one, "", std::string(89, 'b') + "…"},
        {cyrillic, "", cut_cyrillic + "…"},
        // the cut ends in a blank, which is trimmed before the ellipsis
        {spaced, "", std::string(88, 'c') + "…"},
    });
}

// Pairs each rule with a near miss: "Name*42*Place" loses its starred digits but "Name*x42*Place"
// does not, and a number goes only after a blank, and only one of them.
TEST(Merchant, CleansAggregatorPrefixesAndNumbers) {
    struct MerchantCase {
        std::string_view text, want;
    };
    for (auto [text, want] : std::initializer_list<MerchantCase>{
             {"  SHOP 12  ", "SHOP"},
             {"ALIPAY*Store", "Store"},
             {"wechat*Store", "Store"},
             {"PAY*Store", "Store"},
             {"123pay*Store", "Store"},
             {"Name*42*Place", "Name Place"},
             {"Name*x42*Place", "Name*x42*Place"},
             {"Shop 1 2", "Shop 1"},
             {"Shop12", "Shop12"},
             {"", ""},
         }) {
        SCOPED_TRACE(text);
        EXPECT_EQ(merchant(text), want);
    }
}

}  // namespace
}  // namespace vornelok::title
