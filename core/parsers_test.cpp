#include "core/parsers.hpp"

#include <gtest/gtest.h>

#include <initializer_list>


namespace vornelok::parsers {
namespace {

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

}  // namespace
}  // namespace vornelok::parsers
