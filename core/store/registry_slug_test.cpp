#include "core/store/registry.hpp"

#include <initializer_list>

#include <gtest/gtest.h>

namespace vornelok::store::registry {
namespace {

TEST(RegistrySlug, TransliteratesAndCollapses) {
    struct Case { std::string_view name, want; };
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

}  // namespace
}  // namespace vornelok::store::registry
