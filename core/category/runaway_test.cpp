#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "core/category/categories.hpp"
#include "core/category/seeds.hpp"
#include "core/registry.hpp"

namespace vornelok::category {
namespace {

TEST(Runaway, SeededRulesAndUsualAliasesPass) {
    for (const seeds::Base& row : seeds::base()) {
        if (!row.rule) continue;
        SCOPED_TRACE(*row.rule);
        auto compiled = rule_regex(*row.rule);
        ASSERT_TRUE(compiled) << compiled.error();
        EXPECT_FALSE(compiled->runs_away());
    }
    for (const seeds::Addition& row : seeds::additions()) {
        SCOPED_TRACE(row.rule);
        auto compiled = rule_regex(row.rule);
        ASSERT_TRUE(compiled) << compiled.error();
        EXPECT_FALSE(compiled->runs_away());
    }
    for (std::string_view alias : {"ZERNO COFFEE", "Иванов Иван", "phone:+7 900 123-45-67", "phone:89001234567",
                                   R"(re:^Перевод .* И\.$)", R"(re:\bIVANOV\b)", R"(re:(?:SBOL|СБОЛ).*\d{4})",
                                   R"(re:^(\w+ ){2,3}\w+$)", R"(re:(a|b)+c)", R"(re:.*кофе.*)", "mcc:5411"}) {
        SCOPED_TRACE(alias);
        auto compiled = rule_regex(alias);
        ASSERT_TRUE(compiled) << compiled.error();
        EXPECT_FALSE(compiled->runs_away());
    }
}

TEST(Runaway, NestedQuantifiersAreCaught) {
    for (std::string_view alias : {R"(re:^(\w+\s?)+\d$)", R"(re:(a|aa)+$)", R"(re:(.*a){20})",
                                   R"(re:(а+)+б)"}) {
        SCOPED_TRACE(alias);
        auto compiled = registry::pattern(alias);
        ASSERT_TRUE(compiled) << compiled.error();
        EXPECT_TRUE(compiled->runs_away());
    }
}

// A runaway alias already stored still loads and still names the texts it matches quickly; it
// runs under a tight match limit, so each hopeless text is cheap. The second alias runs away too,
// and its late match (its first branch fails only after some 2^16 steps) lies beyond that limit,
// though within the engine's own.
TEST(Runaway, StoredRunawayAliasRunsUnderATightLimit) {
    auto r = registry::Registry::from_json(nlohmann::json::parse(R"({"parties": [
        {"label": "Слово и цифра", "aliases": ["re:^(\\w+\\s?)+\\d$"]},
        {"label": "Поздний", "aliases": ["re:^(a+)+c|^a+b$"]}]})"));
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->anonymize("Оплата 5", "").party, "Слово и цифра");
    EXPECT_EQ(r->anonymize(std::string(200, 'z'), "").party, std::nullopt);
    std::string late = std::string(16, 'a') + "b";
    auto full = registry::pattern("re:^(a+)+c|^a+b$");
    ASSERT_TRUE(full) << full.error();
    EXPECT_TRUE(full->matches(late));
    EXPECT_EQ(r->anonymize(late, "").party, std::nullopt);
}

}  // namespace
}  // namespace vornelok::category
