#include <gtest/gtest.h>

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

}  // namespace
}  // namespace vornelok::category
