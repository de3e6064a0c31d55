/*
 * Checks rule parsing, the seeded defaults, rule order, lookups, preview copies and loading from a
 * real database. Plain tests work on values in memory; those on the fixture open a database in a
 * directory of their own. Two of them compare a loaded value with seeded() through describe(),
 * while others spell out counts, names and ids of the defaults, so a change to the seed tables has
 * to be carried over here. Seeded ids are one above the position: id 17 is position 16.
 */
#include "core/category/categories.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/store/schema.hpp"

namespace vornelok::category {
namespace {

namespace fs = std::filesystem;
using store::sqlite::Connection;

std::string name_of(const Category* category) { return category ? std::string(category->name) : "-"; }

const Category* rule_for(const Categories& categories, std::initializer_list<std::string_view> texts,
                         bool incoming) {
    return categories.rule(std::span<const std::string_view>(texts.begin(), texts.size()), incoming);
}

// What a Categories value says, in one comparable text per category and per rule.
std::vector<std::string> describe(const Categories& categories) {
    std::vector<std::string> out;
    for (const Category& c : categories.list)
        out.push_back(fmt::format("{} {} {} {}", c.id, c.code.value_or("-"), c.name, c.kind.text()));
    // The rule's id is left out: seeded() leaves it at 0 while load() fills it from the row, so
    // otherwise equal values would differ.
    for (const Rule& rule : categories.rules)
        out.push_back(fmt::format("rule {} {}", categories.list[rule.category].name, rule.pattern.pattern()));
    return out;
}

// Gives each test a directory named after the process and the test, so parallel runs do not share
// a database. It is cleared before the test too, in case an earlier run left it behind.
class CategoriesDb : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               fmt::format("vornelok-categories-{}-{}", ::getpid(),
                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    Connection connect() const {
        auto db = store::schema::connect(dir_ / "vornelok.db");
        EXPECT_TRUE(db) << db.error();
        return std::move(*db);
    }

    fs::path dir_;
};

TEST(RuleRegex, FormsAndRefusals) {
    const std::string mcc_refusal = "mcc: — четыре цифры, например mcc:5411";
    struct Case {
        std::string_view rule;
        std::string_view text;
        bool matches;
    };
    // The first four rows pin the case-sensitive whole-word match: lower case, an extra digit and
    // a leading letter all fail. With an upper-case prefix the rule is plain text, so it finds
    // mcc:5411 in any case but not MCC5411. The bracket in a(b is likewise a literal character,
    // not the start of a group.
    for (auto [rule, text, matches] : std::initializer_list<Case>{
             {"mcc:5411", "Покупка MCC5411 Магнит", true},
             {"mcc:5411", "Покупка mcc5411 Магнит", false},
             {"mcc:5411", "Покупка MCC54111", false},
             {"mcc:5411", "XMCC5411", false},
             {"mcc:12345", "MCC12345", true},
             {"MCC:5411", "оплата mcc:5411", true},
             {"MCC:5411", "MCC5411", false},
             {"a(b", "Оплата A(B", true},
             {"re:^Снятие", "снятие наличных", true},
             {"<казначейство>", "УФК <КАЗНАЧЕЙСТВО>", true},
         }) {
        SCOPED_TRACE(fmt::format("{} on {}", rule, text));
        auto compiled = rule_regex(rule);
        ASSERT_TRUE(compiled) << compiled.error();
        EXPECT_EQ(compiled->matches(text), matches);
    }
    // Nothing, a letter, and a space on either side all fail the digits check; no trimming takes
    // place.
    for (std::string_view rule : {"mcc:", "mcc:54a1", "mcc: 5411", "mcc:5411 "}) {
        SCOPED_TRACE(rule);
        auto compiled = rule_regex(rule);
        ASSERT_FALSE(compiled);
        EXPECT_EQ(compiled.error(), mcc_refusal);
    }
    auto broken = rule_regex("re:(кафе");
    ASSERT_FALSE(broken);
    EXPECT_TRUE(broken.error().starts_with("правило категории не разобран: ")) << broken.error();
}

TEST(Kind, ParsesOnlyTheExactWords) {
    for (std::string_view word : {"income", "spending", "refund", "outside"}) EXPECT_EQ(Kind::parse(word)->text(), word);
    for (std::string_view word : {"Income", " income", "gift", ""}) {
        auto kind = Kind::parse(word);
        ASSERT_FALSE(kind);
        EXPECT_EQ(kind.error(), fmt::format("неизвестный вид категории: {}", word));
    }
}

TEST(Seeded, DefaultCategoriesAndRuleOrder) {
    Categories seeded = Categories::seeded();
    ASSERT_EQ(seeded.list.size(), 35u);
    for (std::size_t i = 0; i < seeded.list.size(); ++i) EXPECT_EQ(seeded.list[i].id, static_cast<std::int64_t>(i + 1));
    EXPECT_EQ(seeded.list[0].code, "salary");
    EXPECT_EQ(seeded.list[12].code, "securities");
    EXPECT_EQ(seeded.list[13].code, std::nullopt);
    std::vector<std::string> added;
    for (std::size_t i = 30; i < 35; ++i) added.emplace_back(seeded.list[i].name);
    EXPECT_EQ(added, (std::vector<std::string>{"ЖКХ", "Сервисы и софт", "Техника", "Одежда", "Развлечения"}));
    ASSERT_EQ(seeded.rules.size(), 32u);
    EXPECT_EQ(seeded.list[seeded.rules.front().category].name, "Путешествия") << "the last rule added is tried first";
    EXPECT_EQ(seeded.list[seeded.rules.back().category].name, "Наличные");

    // One category can own several rules. They keep the newest-first order, so the one with PLUS,
    // added later, comes first.
    std::vector<std::string> communication;
    for (const Rule& rule : seeded.rules)
        if (seeded.list[rule.category].name == "Связь и подписки") communication.push_back(rule.pattern.pattern());
    ASSERT_EQ(communication.size(), 2u);
    EXPECT_TRUE(communication[0].find("PLUS") != std::string::npos) << communication[0];
}

TEST(Seeded, RulesSortCommonTexts) {
    Categories seeded = Categories::seeded();
    struct Case {
        std::string_view text;
        bool incoming;
        std::string_view want;
    };
    // The same shop text gives no category when incoming, because the rule's kind covers outgoing
    // operations only. The two brokerage rows show a category that takes both directions. The last
    // row matches no rule and gives a dash.
    for (auto [text, incoming, want] : std::initializer_list<Case>{
             {"Оплата PYATEROCHKA 1234 MOSCOW", false, "Супермаркеты"},
             {"Оплата PYATEROCHKA 1234 MOSCOW", true, "-"},
             {"YANDEX*4121*PLUS", false, "Связь и подписки"},
             {"YANDEX*5815*TAXI", false, "Такси"},
             {"Снятие наличных в банкомате", false, "Наличные"},
             {"ПОГАШЕНИЕ <казначейство>", false, "Налоги и штрафы"},
             {"Перевод на брокерский счёт", false, "Инвестиции"},
             {"Перевод с брокерского счёта", true, "Инвестиции"},
             {R"(Оплата SHOP\TUR\ISTANBUL)", false, "Путешествия"},
             {"Оплата товаров и услуг THA, BANGKOK", false, "Путешествия"},
             {"Оплата ЖКУ за март", false, "ЖКХ"},
             {"Покупка MCC5411", false, "Супермаркеты"},
             {"Перевод Ивану", false, "-"},
         }) {
        SCOPED_TRACE(text);
        EXPECT_EQ(name_of(rule_for(seeded, {text}, incoming)), want);
    }
}

TEST(Rules, NewestFirstAcrossCategoriesAndOnlyInTheirDirections) {
    Categories categories;
    // Rules name a category by position, not by id: index 2 in the rules below means the third
    // entry, whose id is 3.
    categories.list = {{1, std::nullopt, "Кафе", Kind::spending},
                       {2, std::nullopt, "Зарплата", Kind::income},
                       {3, std::nullopt, "Свой", Kind::outside},
                       {4, std::nullopt, "Возврат", Kind::refund}};
    // Newest first: an older rule on the first text loses to a newer one on the second text.
    categories.rules = {{rule_regex("ресторан").value(), 0, "ресторан"},
                        {rule_regex("перевод").value(), 2, "перевод"},
                        {rule_regex("зарплата").value(), 1, "зарплата"},
                        {rule_regex("возврат").value(), 3, "возврат"},
                        {rule_regex("re:^$|оплата").value(), 1, "re:^$|оплата"}};
    struct Case {
        std::vector<std::string_view> texts;
        bool incoming;
        std::string_view want;
    };
    // Outgoing, the restaurant rule at place 0 wins through the second text. Incoming, its
    // spending kind is skipped, the transfer rule finds nothing, and the salary rule matches the
    // first text. The pattern with ^$ would match an empty text, so the rows with one show that
    // empty texts are passed over before a pattern runs.
    for (const auto& [texts, incoming, want] : std::vector<Case>{
             {{"зарплата", "ресторан"}, false, "Кафе"},
             {{"зарплата", "ресторан"}, true, "Зарплата"},
             {{"перевод"}, true, "Свой"},
             {{"перевод"}, false, "Свой"},
             {{"возврат"}, false, "Возврат"},
             {{"возврат"}, true, "-"},
             {{"", "оплата"}, true, "Зарплата"},
             {{""}, true, "-"},
             {{}, true, "-"},
         }) {
        SCOPED_TRACE(fmt::format("{} {}", fmt::join(texts, "|"), incoming));
        EXPECT_EQ(name_of(categories.rule(texts, incoming)), want);
    }
}

TEST(Rules, LookupsByCodeNamePartyAndManual) {
    Categories categories = Categories::seeded();
    EXPECT_EQ(name_of(categories.by_code("own")), "Свой перевод");
    EXPECT_EQ(name_of(categories.by_code("Own")), "-");
    EXPECT_EQ(name_of(categories.by_name("Такси")), "Такси");

    categories.set_party("Жена", "Нет такой");
    EXPECT_TRUE(categories.parties.empty());
    categories.set_party("Жена", "Кафе и рестораны");
    categories.set_party("Жена", "Такси");
    EXPECT_EQ(name_of(categories.party("Жена")), "Такси");
    EXPECT_EQ(name_of(categories.party("Мама")), "-");

    // Id 3 is position 2. The choice lands in the copy alone, keyed by folder and fingerprint
    // together, so fp2 in the same folder finds nothing.
    auto chosen = categories.with_manual("sber/card", "fp1", 3);
    ASSERT_TRUE(chosen) << chosen.error();
    EXPECT_EQ(name_of(chosen->manual("sber/card", "fp1")), "Кэшбэк");
    EXPECT_EQ(name_of(chosen->manual("sber/card", "fp2")), "-");
    EXPECT_EQ(name_of(categories.manual("sber/card", "fp1")), "-") << "the original stays unchanged";
    EXPECT_EQ(categories.with_manual("sber/card", "fp1", 99).error(), "категории нет в справочнике");
}

TEST(Rules, PreviewCopyWithOneMoreRule) {
    Categories categories = Categories::seeded();
    auto preview = categories.with_rule("ИП Иванов", 17);
    ASSERT_TRUE(preview) << preview.error();
    EXPECT_EQ(name_of(rule_for(*preview, {"Оплата ИП ИВАНОВ"}, false)), "Транспорт");
    EXPECT_EQ(name_of(rule_for(categories, {"Оплата ИП ИВАНОВ"}, false)), "-");
    EXPECT_EQ(preview->rules.size(), categories.rules.size() + 1);

    // Both the id and the rule are wrong here, so getting the id's error shows that it is checked
    // first. The next line has a known id, which lets the rule's own error through.
    EXPECT_EQ(categories.with_rule("re:(", 99).error(), "категории нет в справочнике");
    EXPECT_EQ(categories.with_rule("mcc:x", 1).error(), "mcc: — четыре цифры, например mcc:5411");
}

// Compares the rows of a new database with the list built in memory, so a difference in the seeds,
// their order or the sorting of the queries shows up here.
TEST_F(CategoriesDb, NewDatabaseLoadsAsTheDefaults) {
    Connection db = connect();
    auto loaded = Categories::load(db);
    ASSERT_TRUE(loaded) << loaded.error();
    EXPECT_EQ(describe(*loaded), describe(Categories::seeded()));
    EXPECT_TRUE(loaded->parties.empty());
}

TEST_F(CategoriesDb, DatabaseWithoutCategoryTablesGivesTheDefaults) {
    // SetUp() removed the directory, so it has to be made again. The file is opened without the
    // schema step, which leaves load() to fall back to seeded().
    fs::create_directories(dir_);
    auto db = Connection::open(dir_ / "old.db", store::sqlite::Mode::read_write);
    ASSERT_TRUE(db);
    auto loaded = Categories::load(*db);
    ASSERT_TRUE(loaded) << loaded.error();
    EXPECT_EQ(describe(*loaded), describe(Categories::seeded()));
}

TEST_F(CategoriesDb, ManualChoicesAndRulesOfDeletedCategoriesAreIgnored) {
    Connection db = connect();
    // Foreign keys are turned off so that rows can point at category 500, which does not exist.
    // Its rule would not compile, so a successful load shows that such rules are dropped first.
    ASSERT_TRUE(db.exec(R"sql(
        INSERT INTO op_category(account, fp, category) VALUES ('sber/card', 'f1', 5), ('sber/card', 'f2', 31);
        PRAGMA foreign_keys = OFF;
        INSERT INTO op_category(account, fp, category) VALUES ('sber/card', 'f3', 500);
        INSERT INTO category_rule(category, pattern) VALUES (500, 're:(');
    )sql"));
    auto loaded = Categories::load(db);
    ASSERT_TRUE(loaded) << loaded.error();
    EXPECT_EQ(name_of(loaded->manual("sber/card", "f1")), "Возврат");
    EXPECT_EQ(name_of(loaded->manual("sber/card", "f2")), "ЖКХ");
    EXPECT_EQ(name_of(loaded->manual("sber/card", "f3")), "-");
    EXPECT_EQ(loaded->manuals.size(), 2u);
}

// A book's rules past its room hold no compiled form from the moment they compile: those the panel
// would set aside for the room (a person's largest, the newest among equals, never the program's
// own here) are released, the rest hold no more than the room, and the panel sets nothing more
// aside for it.
TEST_F(CategoriesDb, RulesPastTheRoomAreReleasedAsTheyCompile) {
    Connection db = connect();
    std::string sql;
    // Of the 400 rules, numbers 3, 103, 203 and 303 are long, with 61 alternatives each; the
    // others hold a single short word.
    for (int i = 0; i < 400; ++i) {
        std::string rule = fmt::format("re:слово{}ж", i);
        if (i % 100 == 3) {
            rule = "re:(?:";
            for (int w = 0; w < 60; ++w) rule += fmt::format("длинное{}_{}|", i, w);
            rule += "конец)";
        }
        sql += fmt::format("INSERT INTO category_rule(category, pattern) VALUES (1, '{}');", rule);
    }
    ASSERT_TRUE(db.exec(sql));
    auto all = Categories::load(db);
    ASSERT_TRUE(all) << all.error();
    std::vector<judge::Entrant> entrants;
    std::size_t program = 0, person = 0;
    for (std::size_t r = 0; r < all->rules.size(); ++r) {
        entrants.push_back(entrant(all->rules[r], r, all->rules.size()));
        (entrants.back().builtin ? program : person) += entrants.back().footprint;
    }
    // Leaves room for the program's rules and half of the person's bytes: with 100 and 60 the room
    // is 130, so at least 30 bytes must go.
    std::size_t room = program + person / 2;
    // The panel judges the whole list at once and serves as the reference; load() decides as rules
    // arrive and must end with the same choice.
    judge::Panel panel(entrants, judge::kLeastBudget, room);
    auto fitted = Categories::load(db, judge::Room(room));
    ASSERT_TRUE(fitted) << fitted.error();
    std::size_t held = 0, released = 0, long_released = 0;
    for (std::size_t r = 0; r < fitted->rules.size(); ++r) {
        const Rule& rule = fitted->rules[r];
        EXPECT_EQ(rule.pattern.runnable(), !panel.aside(r)) << rule.text;
        if (rule.pattern.runnable()) held += rule.footprint();
        released += !rule.pattern.runnable();
        // A text over 100 bytes marks a long rule: a short one such as re:слово399ж takes 18 in
        // UTF-8.
        long_released += !rule.pattern.runnable() && rule.text.size() > 100;
        if (builtin(rule.text)) {
            EXPECT_TRUE(rule.pattern.runnable()) << rule.text;
        }
    }
    EXPECT_LE(held, room);
    // The largest go first, so all four long rules are out; that does not free enough, and short
    // ones have to follow.
    EXPECT_EQ(long_released, 4u);
    EXPECT_GT(released, 4u);
    // Judging again with the released rules still in the list must give the same result, or the
    // panel would set more aside on top of the release.
    std::vector<judge::Entrant> after;
    for (std::size_t r = 0; r < fitted->rules.size(); ++r)
        after.push_back(entrant(fitted->rules[r], r, fitted->rules.size()));
    EXPECT_EQ(judge::Panel(after, judge::kLeastBudget, room).set_aside(), panel.set_aside());
}

TEST_F(CategoriesDb, StoredTextsThatDoNotParseFailTheLoad) {
    struct Case {
        const char* sql;
        const char* error;
    };
    // Errors are compared by their start, since detail may follow. The last row switches off check
    // constraints so that the unknown word can be stored and reach Kind::parse() through load().
    for (auto [sql, error] : std::initializer_list<Case>{
             {"INSERT INTO category_rule(category, pattern) VALUES (1, 're:(')", "правило категории не разобран: "},
             {"INSERT INTO category_rule(category, pattern) VALUES (1, 'mcc:')", "mcc: — четыре цифры"},
             {"PRAGMA ignore_check_constraints = ON; UPDATE category SET kind = 'gift' WHERE id = 1",
              "неизвестный вид категории: gift"},
         }) {
        SCOPED_TRACE(sql);
        // Each case starts from a new database, so only its own bad row can cause the error.
        fs::remove_all(dir_);
        Connection db = connect();
        ASSERT_TRUE(db.exec(sql));
        auto loaded = Categories::load(db);
        ASSERT_FALSE(loaded);
        EXPECT_TRUE(loaded.error().starts_with(error)) << loaded.error();
    }
}

}  // namespace
}  // namespace vornelok::category
