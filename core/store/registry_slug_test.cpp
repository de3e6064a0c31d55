/*
 * Checks how an account name in any script becomes a folder name of lowercase Latin letters,
 * digits and single hyphens, with a fixed fallback and a length limit.
 */
#include "core/store/registry.hpp"

#include <initializer_list>

#include <gtest/gtest.h>

namespace vornelok::store::registry {
namespace {

TEST(RegistrySlug, TransliteratesAndCollapses) {
    struct Case { std::string_view name, want; };
    // Characters without a spelling act as separators: "Straße" gives "stra-e", and "Café" loses
    // its end. The hard and soft signs vanish without a hyphen. The Kelvin sign lowercases to a
    // plain k, and a stray byte that is not UTF-8 also separates. If nothing is left, the answer
    // is "account".
    for (auto [name, want] : std::initializer_list<Case>{
             {"Объём", "obem"},
             {"Ёлка 2", "elka-2"},
             {"  --Счёт №1--  ", "schet-1"},
             {"Зарплатная карта", "zarplatnaya-karta"},
             {"Вклад - Сбер", "vklad-sber"},
             {"Щука Цапля Жук", "schuka-tsaplya-zhuk"},
             {"Подъезд Мышь Юла Яхта Эхо", "podezd-mysh-yula-yahta-eho"},
             {"ЙОГУРТ Хлеб Фея Чай Шар", "yogurt-hleb-feya-chay-shar"},
             {"Card USD 2024", "card-usd-2024"},
             {"Café", "caf"},
             {"Straße", "stra-e"},
             {"\xE2\x84\xAA" "elvin", "kelvin"},
             {"!!! ...", "account"},
             {"東京", "account"},
             {"", "account"},
             {"a\xFF" "b", "a-b"},
         }) {
        SCOPED_TRACE(name);
        EXPECT_EQ(slug(name), want);
    }
}

// A long name makes a folder name every file system takes: at most 100 bytes, cut between two
// letters' spellings (never inside the "sch" of щ) and never at a separator.
TEST(RegistrySlug, LongNamesAreCutBetweenLetters) {
    std::string saving;
    for (int i = 0; i < 10; ++i) saving += "Накопительный счёт Щедрый ";
    std::string a99(99, 'a');
    struct Case { std::string name, want; };
    // The first result is exactly 100 bytes: three rounds of 28, then 16. After 99 letters, "sch"
    // would reach 102, so it is dropped whole, and a hyphen in place 100 is dropped as well.
    for (const auto& [name, want] : std::initializer_list<Case>{
             {saving, "nakopitelnyy-schet-schedryy-nakopitelnyy-schet-schedryy-nakopitelnyy-schet-schedryy-"
                      "nakopitelnyy-sch"},
             {a99 + "bc", a99 + "b"},
             {a99 + "щ", a99},
             {a99 + " b", a99},
         }) {
        SCOPED_TRACE(name);
        EXPECT_EQ(slug(name), want);
    }
}

}  // namespace
}  // namespace vornelok::store::registry
