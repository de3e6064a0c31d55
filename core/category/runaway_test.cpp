#include <gtest/gtest.h>

#include <string>
#include <variant>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/category/categories.hpp"
#include "core/category/seeds.hpp"
#include "core/judge.hpp"
#include "core/registry.hpp"
#include "core/store/registry_edit.hpp"
#include "core/store/tame.hpp"
#include "core/testing/db.hpp"
#include "core/testing/pattern_shapes.hpp"

namespace vornelok::category {
namespace {

namespace shapes = testing::shapes;
namespace edits = store::registry;

// A book of the ordinary texts.
class OrdinaryBook {
public:
    OrdinaryBook() {
        t.account("a", "Карта");
        std::int64_t statement = t.statement("a", "a", "2024-01-01", "2024-12-31");
        for (const std::string& text : shapes::ordinary_texts())
            t.op({.folder = "a", .date = "2024-03-01", .amount = "-10.00", .description = text, .statement = statement});
        t.exec(fmt::format("INSERT INTO party (label) VALUES ('{}')", shapes::kLabel));
        party = t.db().last_insert_rowid();
        // A category of no rules, so that every rule is new to it.
        t.exec("INSERT INTO category (name, kind, position) VALUES ('Проверка', 'spending', 999)");
        category = t.db().last_insert_rowid();
    }

    // The save check over the book, of the pattern stored as a rule or as an alias of the table's
    // label, which is then rolled back.
    Status save_check(std::string_view stored, bool alias) {
        auto tx = store::sqlite::Transaction::write(t.db());
        EXPECT_TRUE(tx) << tx.error();
        edits::Edit edit = alias ? edits::Edit(edits::AddAlias{party, std::nullopt, std::string(stored)})
                                 : edits::Edit(edits::AddCategoryRule{category, std::string(stored)});
        auto applied = edits::apply_within(t.db(), edit);
        if (!applied) return fail(applied.error());
        return {};
    }

    testing::TestDb t;
    std::int64_t party = 0;
    std::int64_t category = 0;
};

TEST(Runaway, SeededRulesAndOrdinaryPatternsPassTheSaveCheck) {
    OrdinaryBook book;
    auto save_check = [&](std::string_view stored, bool alias) { return book.save_check(stored, alias); };
    std::vector<std::string> rules;
    for (const seeds::Base& row : seeds::base())
        if (row.rule) rules.emplace_back(*row.rule);
    for (const seeds::Addition& row : seeds::additions()) rules.emplace_back(row.rule);
    for (const std::string& rule : rules) {
        SCOPED_TRACE(rule);
        auto checked = save_check(rule, false);
        EXPECT_TRUE(checked) << checked.error();
    }
    for (std::string_view alias : {"ZERNO COFFEE", "Иванов Иван", "phone:+7 900 123-45-67", "phone:89001234567",
                                   R"(re:^Перевод .* И\.$)", R"(re:\bIVANOV\b)", R"(re:(?:SBOL|СБОЛ).*\d{4})",
                                   R"(re:^(\w+ ){2,3}\w+$)", R"(re:(a|b)+c)", R"(re:.*кофе.*)", "mcc:5411",
                                   R"(re:^ООО\s+Ромашка)", R"(re:(?<=Перевод )Иванов)", R"(re:(?<!\d)(?:\d{4}\s?){4})",
                                   R"(re:(?:\d{4}\s?){4})", "phone:8 (916) 123-45-67", "Кофейня [Зерно] {1}",
                                   R"(re:ИНН\D{0,3}7701234567)", R"(re:[^\d\s]+ \d{2}\.\d{2})",
                                   R"(re:ZZMARK|ZZCOSTLY\d \w+!)", R"(re:ЯЯМЕТКА\d [а-яё]+(?:\s[а-яё]+)*!)",
                                   R"(re:ООО «[^»]+»)", R"(re:ООО «\w+(?: \w+)*»)", R"(re:Оплата в .*RUS\d)",
                                   R"(re:^Перевод СБП \d+ .*Иванов)", R"(re:ИП [А-ЯЁ]+ [А-ЯЁ]\.[А-ЯЁ]\.)"}) {
        SCOPED_TRACE(alias);
        bool mcc = std::string_view(alias).starts_with("mcc:");
        auto checked = save_check(alias, !mcc);
        EXPECT_TRUE(checked) << checked.error();
    }
    for (const shapes::Shape& shape : shapes::ordinary()) {
        SCOPED_TRACE(shape.pattern);
        for (bool alias : {false, true}) {
            auto checked = save_check(shape.pattern, alias);
            EXPECT_TRUE(checked) << checked.error();
        }
    }
}

// A book of ordinary texts and of the costly text of every shape; with the party of the table's
// label and of the long label.
class TableBook {
public:
    TableBook() {
        t.account("a", "Карта");
        std::int64_t statement = t.statement("a", "a", "2024-01-01", "2024-12-31");
        auto add = [&](const std::string& text) {
            t.op({.folder = "a", .date = "2024-03-01", .amount = "-10.00", .description = text, .statement = statement});
        };
        for (const std::string& text : shapes::ordinary_texts()) add(text);
        for (const shapes::Shape& shape : shapes::costly())
            if (!shape.costly.empty()) add(shape.costly);
        for (const std::string& label : {std::string(shapes::kLabel), shapes::long_label()}) {
            t.exec(fmt::format("INSERT INTO party (label) VALUES ('{}')", label));
            parties.push_back(t.db().last_insert_rowid());
        }
        auto category = t.db().prepare("SELECT id FROM category WHERE code = 'cash'");
        EXPECT_TRUE(category && *category->step());
        cash = *category->integer(0);
    }

    std::int64_t party(const shapes::Shape& shape) const { return shape.label == shapes::kLabel ? parties[0] : parties[1]; }

    // Every edit that stores the pattern, each with whether it stores an alias.
    std::vector<std::pair<edits::Edit, bool>> storing(const shapes::Shape& shape) const {
        store::undo::DeletedCategory restored{.id = 9000, .name = "Возвращённая", .kind = "spending", .position = 99,
                                              .rules = {{90002, shape.pattern}}, .ops = {}, .parties = {}, .proposals = {}};
        return {
            {edits::AddCategoryRule{cash, shape.pattern}, false},
            {edits::RestoreCategoryRule{90001, cash, shape.pattern}, false},
            {edits::RestoreCategory{restored}, false},
            {edits::AddAlias{party(shape), std::nullopt, shape.pattern}, true},
            {edits::RestoreAlias{90001, party(shape), std::nullopt, shape.pattern}, true},
            {edits::Mark{shape.label, shape.pattern}, true},
            {edits::MarkUntracked{shape.label, "", shape.pattern}, true},
        };
    }

    // The answer of the edit, which is then rolled back.
    std::string apply(const edits::Edit& edit) {
        auto tx = store::sqlite::Transaction::write(t.db());
        EXPECT_TRUE(tx) << tx.error();
        auto applied = edits::apply_within(t.db(), edit);
        return applied ? "" : applied.error();
    }

    testing::TestDb t;
    std::vector<std::int64_t> parties;
    std::int64_t cash = 0;
};

// Every edit that stores a pattern, undo edits included, judges it over the book: a shape that
// hits its limit on one of the book's texts, or overspends there, is refused with the same text;
// an ordinary pattern is stored.
TEST(Runaway, EveryEditThatStoresAPatternJudgesItOverTheBook) {
    TableBook book;
    std::vector<shapes::Shape> table = shapes::costly();
    for (const shapes::Shape& shape : shapes::ordinary()) table.push_back(shape);
    for (const shapes::Shape& shape : table) {
        SCOPED_TRACE(shape.name);
        for (const auto& [edit, alias] : book.storing(shape)) {
            SCOPED_TRACE(edits::write_edit(edit));
            bool refused = alias ? shape.alias_refused : shape.rule_refused;
            EXPECT_EQ(book.apply(edit), refused ? fmt::format("шаблон слишком сложный: {}", shape.pattern) : "");
        }
    }
}

// A pattern whose measured form the engine cannot compile (about twice the plain one) is refused by
// every edit that stores it, undo edits included, and nothing stops the program.
TEST(Runaway, APatternTooLargeToMeasureIsRefusedByEveryEditThatStoresIt) {
    TableBook book;
    for (std::string pattern : {"re:(?=З)(?:аб){4000}", "re:(?<=ЗЗ)(?:аб){4000}", "re:(а)(?:\\1б){4000}",
                                "re:(?:аб){4000}"}) {
        SCOPED_TRACE(pattern);
        shapes::Shape shape{"too_large", pattern, "", true, true};
        for (const auto& [edit, alias] : book.storing(shape)) {
            SCOPED_TRACE(edits::write_edit(edit).substr(0, 60));
            EXPECT_EQ(book.apply(edit), fmt::format("шаблон слишком сложный: {}", pattern));
        }
    }
}

// A runaway alias already stored still loads and still names the texts it matches quickly; a
// look that takes too many steps is no match: the second alias's late match (its first branch
// fails only after some 2^16 steps) lies beyond that bound, though within the engine's own.
TEST(Runaway, StoredRunawayAliasRunsUnderItsBounds) {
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
