/*
 * Checks the portfolio breakdown against labels, sums and warnings worked out by hand. Two
 * builders turn literals into positions, so a table row shows just the fields its case depends on.
 * The first test feeds positions straight to the three labelling functions; the others pass whole
 * lists to structure() with one fixed date and pick the groups by index, so the order of the
 * groups is pinned too.
 */
#include "core/invest/analytics/structure.hpp"

#include <gtest/gtest.h>

#include <initializer_list>

namespace vornelok::invest::analytics::structure {
namespace {

Date ymd(int y, unsigned m, unsigned d) { return Date{std::chrono::year(y), std::chrono::month(m), std::chrono::day(d)}; }
Decimal dec(std::string_view text) { return *Decimal::parse(text); }

const Date kToday = ymd(2025, 1, 1);

// The default ticker does not mark a government bond; a row that wants one by ticker passes its
// own, as "SU26238" does. The coupon is fixed in each bond built here.
Item bond(std::string name, std::string_view value, std::string rating = "", std::string risk = "",
          std::optional<Date> maturity = std::nullopt, std::string ticker = "RU000") {
    return Item{std::move(name), std::move(ticker), "bond", std::move(rating), std::move(risk), dec(value), maturity, false};
}

Item other(std::string name, std::string kind, std::string_view value) {
    return Item{std::move(name), "T", std::move(kind), "", "", dec(value), std::nullopt, false};
}

TEST(Structure, LabelsOfAPosition) {
    struct Case {
        Item item;
        std::string_view cls, iss, rating;
    };
    // «Восток БО 05» gives «Восток», while «БО-07 Запад», which opens with the series code, keeps
    // its whole name. Government bonds are told by name or by ticker, and this wins over the
    // rating, so "AAA" still gives «Госбумаги»; a fund with «ОФЗ» in its name stays a fund. The
    // kind is matched by case: "Bond" falls to «Прочее».
    for (const auto& k : std::initializer_list<Case>{
             {bond("Север ПАО 001Р-02", "1", "Агентство AA-(RU)"), "Корпоративные облигации", "Север ПАО", "AA"},
             {bond("Восток БО 05", "1", "Агентство ruA+"), "Корпоративные облигации", "Восток", "A"},
             {bond("БО-07 Запад", "1", "BB+"), "Корпоративные облигации", "БО-07 Запад", "Ниже BBB"},
             {bond("Юг  ПБО   1", "1", ""), "Корпоративные облигации", "Юг", "Без рейтинга"},
             {bond("Мир", "1", "АКРА BBB(RU)"), "Корпоративные облигации", "Мир", "BBB"},
             {bond("ОФЗ 26238", "1", "AAA"), "ОФЗ", "Минфин (ОФЗ)", "Госбумаги"},
             {bond("Заём", "1", "BB", "", std::nullopt, "SU26238"), "ОФЗ", "Минфин (ОФЗ)", "Госбумаги"},
             {other("ОФЗ фонд", "etf", "1"), "Фонды", "ОФЗ фонд", "Без рейтинга"},
             {other("Сбер 1", "share", "1"), "Акции", "Сбер 1", "Без рейтинга"},
             {other("Рубль", "currency", "1"), "Деньги", "Рубль", "Без рейтинга"},
             {other("Фьючерс", "futures", "1"), "Прочее", "Фьючерс", "Без рейтинга"},
             {other("Облигация", "Bond", "1"), "Прочее", "Облигация", "Без рейтинга"},
         }) {
        SCOPED_TRACE(k.item.name);
        EXPECT_EQ(class_of(k.item), k.cls);
        EXPECT_EQ(issuer(k.item), k.iss);
        EXPECT_EQ(rating_group(k.item), k.rating);
    }
}

std::vector<std::string> labels(const Group& g) {
    std::vector<std::string> out;
    for (const auto& s : g.shares) out.push_back(s.label + " " + s.value.to_string());
    return out;
}

TEST(Structure, GroupsAndTerms) {
    // The values add up to 1000, so 750 in bonds is 75 %. The passed maturity counts as under a
    // year and joins Альфа: 100 + 100 = 200. That ties with Дельта, 1825 days away, and «3–5 лет»
    // comes before «До года» because a digit's byte is lower than a Cyrillic letter's.
    auto s = structure({bond("Альфа 01", "100", "", "", ymd(2025, 12, 31)),  // 364 days
                        bond("Бета 01", "100", "", "", ymd(2024, 6, 1)),     // passed
                        bond("Гамма 01", "300", "", "", ymd(2027, 1, 1)),
                        bond("Дельта 01", "200", "", "", ymd(2029, 12, 31)),
                        bond("Эпсилон 01", "50"),
                        other("Акция", "share", "250")},
                       kToday);
    ASSERT_TRUE(s) << s.error();
    ASSERT_EQ(s->groups.size(), 5u);
    EXPECT_EQ(s->groups[0].title, "Класс");
    EXPECT_EQ(labels(s->groups[0]), (std::vector<std::string>{"Корпоративные облигации 750", "Акции 250"}));
    EXPECT_DOUBLE_EQ(s->groups[0].shares[0].share, 75.0);
    EXPECT_FALSE(s->groups[0].bonds);
    EXPECT_EQ(s->groups[3].title, "Срок до погашения");
    EXPECT_TRUE(s->groups[3].bonds);
    EXPECT_EQ(labels(s->groups[3]),
              (std::vector<std::string>{"1–3 года 300", "3–5 лет 200", "До года 200", "Без срока 50"}));
    EXPECT_EQ(labels(s->groups[4]), (std::vector<std::string>{"Фиксированный 750"}));
    // Equal values keep ascending byte order of their labels.
    EXPECT_EQ(labels(s->groups[1]), (std::vector<std::string>{"Гамма 300", "Акция 250", "Дельта 200", "Альфа 100",
                                                              "Бета 100", "Эпсилон 50"}));
}

TEST(Structure, NoItemsNoSharesNoWarnings) {
    // The five groups are there even with nothing to put in them.
    auto s = structure({}, kToday);
    ASSERT_TRUE(s);
    ASSERT_EQ(s->groups.size(), 5u);
    for (const auto& g : s->groups) EXPECT_TRUE(g.shares.empty());
    EXPECT_TRUE(s->warnings.empty());
}

TEST(Structure, Warnings) {
    struct Case {
        std::string_view name;
        std::vector<Item> items;
        std::vector<std::string> want;
    };
    // Each list totals 1000, so a tenth of a value is its percent. Both limits are strict: 250 and
    // 200 are exactly 25 % and 20 % and stay silent. In the last row 325 is 32.5 %, printed as 32,
    // and the one bond raises both warnings, the issuer's first.
    for (const auto& k : std::initializer_list<Case>{
             {"a bond issuer at 30 %, government at 60 % never",
              {bond("Север 01", "300"), bond("ОФЗ 1", "600"), other("Фонд", "etf", "100")},
              {"Север: 30 % портфеля у одного эмитента — при дефолте потеря этой доли"}},
             {"exactly 25 % and exactly 20 % high risk: nothing",
              {bond("Север 01", "250"), bond("Юг 01", "200", "", "высокий"), other("Фонд", "etf", "550")},
              {}},
             {"shares alone never; a half goes to even",
              {other("Акция", "share", "675"), bond("Север 01", "325", "", "высокий")},
              {"Север: 32 % портфеля у одного эмитента — при дефолте потеря этой доли",
               "бумаги высокого риска — 32 % портфеля"}},
         }) {
        SCOPED_TRACE(k.name);
        auto s = structure(k.items, kToday);
        ASSERT_TRUE(s) << s.error();
        EXPECT_EQ(s->warnings, k.want);
    }
}

}  // namespace
}  // namespace vornelok::invest::analytics::structure
