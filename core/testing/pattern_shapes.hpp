// Test support: the patterns of the judge's tables (core/judge.hpp). Costly shapes, each with a
// statement-like text on which it hits its limit (or none when it costs on every long text
// alike), the ordinary patterns a person writes, and the texts of an ordinary book, long ones
// among them, that none of the shapes needs.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vornelok::testing::shapes {

// The label an alias of the table names its matches by, and a label as long as a name may be.
inline constexpr std::string_view kLabel = "Метка";
inline std::string long_label() {
    std::string out;
    while (out.size() < 500) out += "Д";
    return out.substr(0, 500);
}

struct Shape {
    std::string name;
    std::string pattern;  // as stored
    std::string costly;   // a text it hits its limit on; empty when the book's long texts suffice
    bool rule_refused;    // refused at save as a category rule, on a book holding `costly`
    bool alias_refused;   // refused at save as an alias of `label`
    std::string label = std::string(kLabel);
};

inline std::string words() { return "абвгдеёжзи абвгдеёжзи абвгдеёжзи абвгдеёжзи"; }

inline std::string repeated(std::string_view piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

inline std::string many_alternatives() {
    std::string out = "re:";
    for (int i = 0; i < 64; ++i) out += "ZZMARK" + std::to_string(i) + "|";
    return out + R"(ZZCOSTLY\d (\w+\s?)+!)";
}

// Each costly shape is refused both as a rule and as an alias, but for the one-character alias
// whose long label would make every text hundreds of times longer; the ordinary ones are not.
inline std::vector<Shape> costly() {
    std::string ze = "ЗЗ " + words() + " 17 #!";
    std::string zz = "ZZ7 " + words() + " 17 #!";
    return {
        {"unread_blank", R"(re:ЗЗ\s+(\w+\s?)+!)", ze, true, true},
        {"optional_letter", R"(re:ЗЗ?З (\w+\s?)+!)", ze, true, true},
        {"counted_letter", R"(re:ЗЗ{1,2} (\w+\s?)+!)", ze, true, true},
        {"counted_twice", R"(re:Z{2,2}\d (\w+\s?)+!)", zz, true, true},
        {"hex_codes", R"(re:\x{5A}\x{5A}\d (\w+\s?)+!)", zz, true, true},
        {"named_code", R"(re:ЗЗ\N{U+0020}(\w+\s?)+!)", ze, true, true},
        {"extended", R"(re:(?x) ЗЗ \  (\w+ \s?)+ !)", ze, true, true},
        {"shop_number", R"(re:PYATEROCHKA \d+ (\w+\s?)+$)", "PYATEROCHKA 1944 EKATERINBURG RUS. Операция по карте ****1001",
         true, true},
        {"transfer_number", R"(re:Перевод\s\d+ (\w+\s?)+$)", "Перевод 2024 " + words() + ".", true, true},
        {"optional_number", R"(re:KFC(?: \d+)? (\w+\s?)+$)", "KFC 1957 ROSTOVNADONU KAZAN RUS. Операция по карте ****1001",
         true, true},
        {"optional_prefix", R"(re:(?:ZZ)?COSTLY (\w+\s?)+$)", "COSTLY " + words() + ".", true, true},
        {"optional_group", R"(re:ОПЦ(?: (\w+\s?)+)?#)", "ОПЦ " + words() + " 17 !#", true, true},
        {"back_reference", R"(re:(ББ)\1 (\w+\s?)+!)", "ББББ " + words() + " 17 #!", true, true},
        {"look_behind", R"(re:(?<=ЛБЛБ )(\w+\s?)+#)", "ЛБЛБ " + words() + " 17 !#", true, true},
        {"letter_class", R"(re:ЮЮ\p{Lu}\d (\w+\s?)+!)", "ЮЮЖ7 " + words() + " 17 #!", true, true},
        {"negated_class", R"(re:ЯЯ[^#]\d (\w+\s?)+!)", "ЯЯж7 " + words() + " 17 #!", true, true},
        {"alternation_run", R"(re:ЦЦ(аб|а|б)+$)", "1 ЦЦ" + repeated("аб", 30) + "в", true, true},
        {"after_64_alternatives", many_alternatives(), "ZZCOSTLY7 " + words() + " 17 #!", true, true},
        {"nested_look_aheads", R"(re:(?=.*(?=.*x)))", "", true, true},
        {"look_ahead_per_character", R"(re:(?:.(?!.*XYZ))*(?!))", "", true, true},
        {"look_ahead_reference", R"(re:(?=(.*)(?=.*\1ЪЪ)))", "", true, true},
        {"one_character_long_label", R"(re:[^\n])", "", false, true, long_label()},
    };
}

// Rules a person writes: accepted on the book (and on the generated one), as rules and as aliases.
inline std::vector<Shape> ordinary() {
    return {
        {"digits_rus", R"(re:(?i)\d+\s*\w*\s*RUS)", "", false, false},
        {"word_rus", R"(re:(?i)\b\w+\s?\w*\s?RUS\b)", "", false, false},
        {"words_rus", R"(re:(?:\w+ ?){1,3}RUS)", "", false, false},
        {"blanks_rus", R"(re:(?:.*?\s){3}RUS)", "", false, false},
    };
}

// The texts of an ordinary book, as the generated book writes them; none holds an "x".
inline std::vector<std::string> ordinary_texts() {
    return {
        "PEREKRESTOK 1317 KALUGA RUS. Операция по карте ****1000",
        "MVIDEO 1969 UFA RUS. Операция по карте ****1001",
        "Оплата товаров и услуг. SHOKOLADNITSA 1057 ROSTOV-NA-DON RUS. Операция по карте 220220******1006",
        "Оплата в PYATEROCHKA 770 KRASNODAR RUS",
        "Перевод по СБП. Получатель: Дмитрий Викторовна Д. Телефон +7 949 757-19-08. Идентификатор "
        "B7000028928676003483207384",
        "Перевод с карты на карту. Получатель: Алексей Николаевич Т. Карта получателя *2183",
        "Зарплата за сентябрь 2020. ООО Ромашка 68. Платежное поручение № 36792",
        "Перевод себе",
        "Перевод на вклад",
        "Оплата товаров и услуг. ZOLOTOE YABLOKO 347 ROSTOV-NA-DON RUS. Операция по карте 220220******1006",
        "Перевод по СБП. Получатель: Алексей Алексеевна П. Телефон +7 977 957-29-33. Идентификатор "
        "B7003777370365000405138523",
        "YANDEX*TAXI 1045 PERM RUS. Операция по карте ****1002",
        "Проценты на остаток",
    };
}

}  // namespace vornelok::testing::shapes
