#include <gtest/gtest.h>

#include <array>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/category/categories.hpp"
#include "core/category/seeds.hpp"
#include "core/registry.hpp"
#include "core/store/registry_edit.hpp"
#include "core/testing/db.hpp"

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
                                   R"(re:^(\w+ ){2,3}\w+$)", R"(re:(a|b)+c)", R"(re:.*кофе.*)", "mcc:5411",
                                   R"(re:^ООО\s+Ромашка)", R"(re:(?<=Перевод )Иванов)", R"(re:(?<!\d)(?:\d{4}\s?){4})",
                                   R"(re:(?:\d{4}\s?){4})", "phone:8 (916) 123-45-67", "Кофейня [Зерно] {1}",
                                   R"(re:ИНН\D{0,3}7701234567)", R"(re:[^\d\s]+ \d{2}\.\d{2})"}) {
        SCOPED_TRACE(alias);
        auto compiled = rule_regex(alias);
        ASSERT_TRUE(compiled) << compiled.error();
        EXPECT_FALSE(compiled->runs_away());
    }
}

TEST(Runaway, NestedQuantifiersAreCaught) {
    for (std::string_view alias : {R"(re:^(\w+\s?)+\d$)", R"(re:(a|aa)+$)", R"(re:(.*a){20})",
                                   R"(re:(а+)+б)", R"(re:(.*e){20})", R"(re:(.*о){20})", R"(re:(.*\d){12})",
                                   R"(re:(x+x+)+y)", R"(re:([a-z]+)*!)", R"(re:(?:ж|ё+)+\.)", R"(re:(\p{L}+)+\d)"}) {
        SCOPED_TRACE(alias);
        auto compiled = registry::pattern(alias);
        ASSERT_TRUE(compiled) << compiled.error();
        EXPECT_TRUE(compiled->runs_away());
    }
}

// The save checks reach a costly part behind the text its alternative opens with, as a category
// rule and as an alias; the same shapes written honestly, and the generated book's aliases,
// are saved.
TEST(Runaway, CostlyPartBehindAPrefixIsRefusedAtSave) {
    testing::TestDb t;
    t.exec("INSERT INTO party(label) VALUES ('Иван')");
    std::int64_t ivan = t.db().last_insert_rowid();
    struct Case {
        std::string_view pattern;
        bool refused;
    };
    for (const auto& [pattern, refused] : std::initializer_list<Case>{
             {R"(re:ZZMARK|ZZCOSTLY\d (\w+\s?)+!)", true},
             {R"(re:ЯЯМЕТКА\d ([а-яё]+\s?)+!)", true},
             {R"(re:ЗЗКОД (о|оо)+$)", true},
             {R"(re:ЩЩЧЕК (\w|\d)+=)", true},
             {R"(re:ЮЮЮ(а+а+)+б)", true},
             {R"(re:ООО «(\w+\s?)+»)", true},
             {R"(re:ЁЁЁ (\w+)*\d$)", true},
             {R"(re:Оплата в.*.*.*.*RUS\d)", true},
             {R"(re:(?:Оплата|Покупка) \d{4} (\w+\s?)+!)", true},
             {R"(re:ZZMARK|ZZCOSTLY\d \w+!)", false},
             {R"(re:ЯЯМЕТКА\d [а-яё]+(?:\s[а-яё]+)*!)", false},
             {R"(re:ЗЗКОД (?:о|ф)+$)", false},
             {R"(re:ООО «[^»]+»)", false},
             {R"(re:ООО «\w+(?: \w+)*»)", false},
             {R"(re:Оплата в .*RUS\d)", false},
             {R"(re:^Перевод СБП \d+ .*Иванов)", false},
             {R"(re:(?:Оплата|Покупка) \d{4} \w+ \w+)", false},
             {R"(re:SBOL перевод \d{4}\*{4}\d{4} .*)", false},
             {R"(re:ИП [А-ЯЁ]+ [А-ЯЁ]\.[А-ЯЁ]\.)", false},
             {R"(re:Иванов И\b)", false},
             {"ромашка 7", false},
         }) {
        SCOPED_TRACE(pattern);
        std::string want = refused ? fmt::format("шаблон слишком сложный: {}", pattern) : "";
        for (const store::registry::Edit& edit : std::vector<store::registry::Edit>{
                 store::registry::AddCategoryRule{1, std::string(pattern)},
                 store::registry::AddAlias{ivan, std::nullopt, std::string(pattern)}}) {
            SCOPED_TRACE(store::registry::write_edit(edit));
            auto saved = store::registry::apply(t.db(), edit);
            EXPECT_EQ(saved ? "" : saved.error(), want);
        }
    }
}

// A runaway alias already stored still loads and still names the texts it matches quickly; it
// runs under the tight match limit of every user pattern, so each hopeless text is cheap. The
// second alias runs away too, and its late match (its first branch fails only after some 2^16
// steps) lies beyond that limit, though within the engine's own.
TEST(Runaway, StoredRunawayAliasRunsUnderATightLimit) {
    auto r = registry::Registry::from_json(nlohmann::json::parse(R"({"parties": [
        {"label": "Слово и цифра", "aliases": ["re:^(\\w+\\s?)+\\d$"]},
        {"label": "Поздний", "aliases": ["re:^(a+)+c|^a+b$"]}]})"));
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->anonymize("Оплата 5", "").party, "Слово и цифра");
    EXPECT_EQ(r->anonymize(std::string(200, 'z'), "").party, std::nullopt);
    std::string late = std::string(16, 'a') + "b";
    auto full = Regex::compile("(?i)^(a+)+c|^a+b$");
    ASSERT_TRUE(full) << full.error();
    EXPECT_TRUE(full->matches(late));
    EXPECT_EQ(r->anonymize(late, "").party, std::nullopt);
}

// A rule that hits its limit on more than a handful of distinct texts is set aside by the strikes
// that counted them: from then on it matches nothing, not even a text it would match at once. A
// text met again counts once, and frozen strikes count nothing more.
TEST(Runaway, RuleSetAsideAfterAHandfulOfCostlyTexts) {
    Categories categories = Categories::seeded();
    categories = *categories.with_rule(R"(re:^(\w+\s?)+\d$)", categories.by_code("cash")->id);
    auto ask = [&](const std::string& text, Strikes& strikes) {
        std::array<std::string_view, 1> texts{text};
        return categories.rule(texts, false, &strikes);
    };
    const Category* cash = categories.by_code("cash");
    Strikes strikes(categories.rules.size());
    EXPECT_EQ(ask("Оплата 5", strikes), cash);
    for (int again = 0; again < 3; ++again)
        for (std::size_t k = 0; k < Strikes::kHandful; ++k)
            EXPECT_NE(ask(std::string(40, 'z') + std::to_string(k) + " !", strikes), cash);
    EXPECT_FALSE(strikes.aside(0));
    EXPECT_EQ(ask("Оплата 5", strikes), cash);
    ask(std::string(40, 'z') + "last !", strikes);
    EXPECT_TRUE(strikes.aside(0));
    EXPECT_NE(ask("Оплата 5", strikes), cash);

    Strikes frozen(categories.rules.size());
    frozen.freeze();
    for (std::size_t k = 0; k < 3 * Strikes::kHandful; ++k) ask(std::string(40, 'z') + std::to_string(k) + " !", frozen);
    EXPECT_FALSE(frozen.aside(0));
    EXPECT_EQ(ask("Оплата 5", frozen), cash);
}

// A pattern tells a limit apart from no match; a program pattern only answers no match.
TEST(Runaway, LimitToldApartFromNoMatch) {
    auto rule = rule_regex(R"(re:^(\w+\s?)+\d$)");
    ASSERT_TRUE(rule) << rule.error();
    EXPECT_EQ(rule->test("Оплата 5"), Outcome::yes);
    EXPECT_EQ(rule->test("Оплата"), Outcome::no);
    EXPECT_EQ(rule->test(std::string(40, 'z') + " !"), Outcome::limit);
    Scan scan = rule->scan(std::string(40, 'z') + " !");
    EXPECT_TRUE(scan.limit);
    EXPECT_TRUE(scan.found.empty());
    auto program = Regex::compile(R"(^(\w+\s?)+\d$)");
    ASSERT_TRUE(program) << program.error();
    EXPECT_FALSE(program->matches(std::string(25, 'z') + " !"));
    EXPECT_TRUE(program->matches("Оплата 5"));
}

}  // namespace
}  // namespace vornelok::category
