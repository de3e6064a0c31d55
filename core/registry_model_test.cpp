/*
 * Reads registries from small JSON directories and compares what they hold with tables worked out
 * by hand: the order of aliases, accounts by number, party lists, card holders and the labels
 * derived from them. `build` unwraps the parse result for tests that expect success, while the
 * tests of failure and of limited room call `from_json` themselves. `labels` flattens the alias
 * list, so one comparison checks both which aliases were taken and in what order. The room test
 * builds the same JSON twice, without and with a limit, and takes a `judge::Panel` over the first
 * build as the expected answer for the second.
 */
#include <initializer_list>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/registry.hpp"

namespace vornelok::registry {
namespace {

using nlohmann::json;

// A failed parse is recorded as a test failure and answered with an empty Registry, so the caller
// goes on without dereferencing a Result that has no value. `r.error()` in the message is
// evaluated only when the check fails, which matters because reading the error of a Result that
// holds a value is undefined.
Registry build(const json& value) {
    auto r = Registry::from_json(value);
    EXPECT_TRUE(r) << r.error();
    return r ? std::move(*r) : Registry{};
}

// Gives one entry per alias, so a label repeats for every pattern that leads to it, contract
// numbers included.
std::vector<std::string> labels(const Registry& r) {
    std::vector<std::string> out;
    for (const Alias& a : r.aliases) out.push_back(a.label);
    return out;
}

// Length is compared first and collection order (accounts, owner, parties) only breaks ties:
// "abcde" and "short" both have five characters, so the account's alias precedes the owner's.
// Counting bytes would move "мама" ahead of both.
TEST(RegistryFromJson, OrdersAliasesByCharactersLongestFirstKeepingCollectionOrder) {
    Registry r = build(json::parse(R"({
        "accounts": [{"bank": "sber", "number": "123456789012", "folder": "sber/main", "name": "Основной",
                      "aliases": ["abcde"]}],
        "owner": {"label": "Личный", "aliases": ["short"]},
        "parties": [{"label": "Жена", "aliases": ["wife-account", "мама"]},
                    {"label": "Работа", "aliases": ["Zarplata-ooo"]}]
    })"));
    // twelve characters: contract number, then the party aliases in party order; five Latin
    // letters (five bytes) before four Cyrillic ones (eight bytes)
    EXPECT_EQ(labels(r), (std::vector<std::string>{"Основной", "Жена", "Работа", "Основной", "Личный", "Жена"}));
    // Labels repeat, so the two ends of the list are also checked by what they match: the contract
    // number first, "мама" last, the latter in another letter case.
    EXPECT_TRUE(r.aliases[0].pattern.matches("перевод 123456789012"));
    EXPECT_TRUE(r.aliases[5].pattern.matches("МАМА"));
}

// Mixes well-formed entries with mistyped ones, which must lose the bad field and not fail the
// build. In the alias list at the end the two 20-character numbers come first, then "old" and
// "new", then the one-character number "2", whose label is empty because its name was not a
// string.
TEST(RegistryFromJson, ReadsAccountsOwnerAndPartyLists) {
    Registry r = build(json::parse(R"({
        "accounts": [
            {"bank": "sber", "number": "40817810000000000001", "folder": "sber/old", "name": "Старый", "aliases": ["old"]},
            {"bank": "alfa", "number": "40817810000000000001", "folder": "alfa/new", "name": "Новый", "archived": true,
             "aliases": ["new"]},
            {"bank": 5, "number": "2", "name": ["x"], "archived": "yes"}],
        "owner": {"label": "Я"},
        "parties": [
            {"label": "Магазин", "incoming": "refund", "category": "Еда"},
            {"label": "Банк", "incoming": "refund", "untracked": true, "bank": "t-bank"},
            {"label": "Зарплата", "incoming": "income", "category": 7},
            {"label": "Возвраты", "incoming": "Refund", "category": "Прочее"},
            {"label": "Копилка", "untracked": true},
            {"label": "Брат", "untracked": "true"},
            {"incoming": "refund"}]
    })"));
    // Three entries, but two share a number, and accounts are keyed by it. The later entry wins,
    // hence the folder "alfa/new" and the archived flag below.
    ASSERT_EQ(r.accounts.size(), 2u);
    const Account& shared = r.accounts.at("40817810000000000001");
    EXPECT_EQ(shared.folder, "alfa/new");
    EXPECT_TRUE(shared.archived);
    // A number for the bank, an array for the name and a string for the flag read as "", "" and
    // false.
    const Account& odd = r.accounts.at("2");
    EXPECT_EQ(odd.bank, "");
    EXPECT_EQ(odd.name, "");
    EXPECT_FALSE(odd.archived);
    EXPECT_EQ(r.owner, "Я");
    // The labels come out sorted, not in party order, and a party without a label counts as "".
    // The value must be exactly "refund": "Refund" is not taken. The parentheses keep the commas
    // inside the braces from splitting the macro's arguments.
    EXPECT_EQ(r.refund, (std::vector<std::string>{"", "Банк", "Магазин"}));
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    // A category does not depend on `incoming`: "Возвраты" keeps its own although its "Refund" was
    // not recognised. The numeric category 7 is dropped.
    EXPECT_EQ(r.party_categories, (Pairs{{"Магазин", "Еда"}, {"Возвраты", "Прочее"}}));
    // Only the boolean true marks a party as untracked, so "Брат" with the string "true" is left
    // out. A missing bank reads as "".
    EXPECT_EQ(r.untracked, (Pairs{{"Банк", "t-bank"}, {"Копилка", ""}}));
    // both accounts under one number keep their aliases
    EXPECT_EQ(labels(r), (std::vector<std::string>{"Старый", "Новый", "Старый", "Новый", ""}));
}

// Covers a wrong type at the root as well as under each key. The build has to succeed in every
// case, since `build` records a failure otherwise.
TEST(RegistryFromJson, MissingOrMistypedShapeReadsAsEmpty) {
    for (const json& value : {json(), json::array({1, 2}), json("text"),
                              json::parse(R"({"accounts": {}, "owner": [], "parties": "x", "cards": []})")}) {
        SCOPED_TRACE(value.dump());
        Registry r = build(value);
        EXPECT_TRUE(r.accounts.empty());
        EXPECT_TRUE(r.aliases.empty());
        EXPECT_TRUE(r.cards.empty());
        EXPECT_EQ(r.owner, "");
    }
}

// An empty regular expression matches at every position, so an empty alias or number let in as a
// pattern could name any text. The number 5 among the aliases is skipped too, leaving one pattern
// from the whole directory.
TEST(RegistryFromJson, EmptyAliasesAndContractNumbersAreNotPatterns) {
    Registry r = build(json::parse(R"({
        "accounts": [{"bank": "sber", "number": "", "folder": "sber/x", "name": "Счёт", "aliases": [""]}],
        "owner": {"label": "Личный", "aliases": [""]},
        "parties": [{"label": "Все", "aliases": ["", 5, "магазин"]}]
    })"));
    EXPECT_EQ(labels(r), std::vector<std::string>{"Все"});
    // With no alias found, the text comes back unchanged and no party is chosen.
    EXPECT_EQ(r.anonymize("перевод другу", "Счёт"), (Shown{"перевод другу", std::nullopt}));
}

// One bad alias refuses the whole directory, even though "ok" before it compiles.
TEST(RegistryFromJson, AliasThatDoesNotCompileFailsTheBuild) {
    auto r = Registry::from_json(json::parse(R"({"parties": [{"label": "A", "aliases": ["ok", "re:(unclosed"]}]})"));
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().starts_with("псевдоним справочника не разобран: ")) << r.error();
}

// Aliases past the room hold no compiled form from the moment they compile: those the panel would
// set aside for the room (the largest, the newest among equals) are released, the rest hold no more
// than the room, and the panel sets nothing more aside for it.
TEST(RegistryFromJson, AliasesPastTheRoomAreReleasedAsTheyCompile) {
    // Every hundredth alias, from 7 to 507, is a long alternation, which makes six large patterns
    // among 594 short ones.
    json parties = json::array();
    for (int i = 0; i < 600; ++i) {
        std::string alias = fmt::format("re:слово{}ж", i);
        if (i % 100 == 7) {
            alias = "re:(?:";
            for (int w = 0; w < 60; ++w) alias += fmt::format("длинное{}_{}|", i, w);
            // Each word leaves a trailing "|", so the closing "конец" is needed: without it the
            // last alternative would be empty and match any text.
            alias += "конец)";
        }
        parties.push_back({{"label", fmt::format("Сторона {}", i)}, {"aliases", {alias}}});
    }
    json value = {{"parties", parties}};
    // Built without a limit, so that every alias reports its full footprint and the sum can set
    // the room.
    Registry all = build(value);
    std::vector<judge::Entrant> entrants;
    std::size_t total = 0;
    for (const Alias& alias : all.aliases) {
        entrants.push_back(alias.entrant());
        total += entrants.back().footprint;
    }
    // Half the total guarantees that something has to be released, whatever the footprints come
    // to.
    std::size_t room = total / 2;
    // The panel's choice over the complete list is the expected answer. Its indexes can be
    // compared with those of `fitted` because both registries are built from the same JSON and so
    // order their aliases alike.
    judge::Panel panel(entrants, judge::kLeastBudget, room);
    auto fitted = Registry::from_json(value, judge::Room(room));
    ASSERT_TRUE(fitted) << fitted.error();
    std::size_t held = 0, released = 0, long_released = 0;
    for (std::size_t i = 0; i < fitted->aliases.size(); ++i) {
        const Alias& alias = fitted->aliases[i];
        EXPECT_EQ(alias.pattern.runnable(), !panel.aside(i)) << alias.text;
        if (alias.pattern.runnable()) held += alias.footprint();
        released += !alias.pattern.runnable();
        // Short aliases take under 20 bytes and the long ones over a thousand, so 100 separates
        // the two groups clearly.
        long_released += !alias.pattern.runnable() && alias.text.size() > 100;
    }
    EXPECT_LE(held, room);
    // All six large aliases go, and the next check shows that this alone does not make enough
    // room: some short ones go as well.
    EXPECT_EQ(long_released, 6u);
    EXPECT_GT(released, 6u);
    std::vector<judge::Entrant> after;
    for (const Alias& alias : fitted->aliases) after.push_back(alias.entrant());
    // A panel over the already reduced registry must set aside the same aliases as the one over
    // the full registry, so releasing them early changes none of its decisions.
    EXPECT_EQ(judge::Panel(after, judge::kLeastBudget, room).set_aside(), panel.set_aside());
}

// The lower-case prefix "карта" is cut from a holder together with the spaces after it, while
// "Карта" stays part of the name. Outer spaces go too, the no-break one included. Entries left
// without a name, such as "карта ", are dropped, as are the non-string holder and the key
// "default"; the two-digit key "77" is kept.
TEST(RegistryFromJson, ReadsCardHolders) {
    Registry r = build(json::parse(R"({"cards": {
        "1111": "карта Жена", "2222": "Карта Жена", "3333": "карта ", "4444": "  Муж\u00a0 ",
        "5555": 12, "6666": "", "default": "Личный", "77": "карта  Сын"}})"));
    EXPECT_EQ(r.cards, (std::map<std::string, std::string>{
                           {"1111", "Жена"}, {"2222", "Карта Жена"}, {"4444", "Муж"}, {"77", "Сын"}}));
}

// The tail is the last four characters, not bytes: "карта" gives "…арта". Shorter text is shown
// whole, as "…12". An unknown tail is shown without a holder, and an empty or absent card gives ""
// without the "…".
TEST(RegistryCardLabel, NamesHolderAndTail) {
    Registry r = build(json::parse(R"({"cards": {"1234": "Жена"}})"));
    struct Case { std::optional<std::string_view> card; std::string_view want; };
    for (auto [card, want] : std::initializer_list<Case>{
             {"1234", "Жена …1234"},
             {"220220******1234", "Жена …1234"},
             {"5469000011119876", "…9876"},
             {"12", "…12"},
             {"ab№1234", "Жена …1234"},
             {"карта", "…арта"},
             {"", ""},
             {std::nullopt, ""},
         }) {
        SCOPED_TRACE(card.value_or("(нет)"));
        EXPECT_EQ(r.card_label(card), want);
    }
}

// The first character alone decides: a lone "<" is enough, while a bracket further on, as in "Жена
// <дом>", does not count.
TEST(RegistryLabels, ClassLabelsBeginWithAngleBracket) {
    EXPECT_TRUE(Registry::is_class_label("<ИП>"));
    EXPECT_TRUE(Registry::is_class_label("<"));
    EXPECT_FALSE(Registry::is_class_label(""));
    EXPECT_FALSE(Registry::is_class_label("Жена <дом>"));
}

// A number that starts with 40817 is not enough by itself: the last case has 19 digits, one short
// of the first, and gets the general "счёт". The 15-character form with letters "RUR" is still
// recognised.
TEST(RegistryAccount, KindComesFromTheContractNumber) {
    struct Case { std::string_view number, want; };
    for (auto [number, want] : std::initializer_list<Case>{
             {"40817810099910004312", "счёт физлица"},
             {"42307810000000000001", "вклад физлица"},
             {"40817RUR0000001", "счёт физлица"},
             {"KZ86125KZT5004100100", "счёт"},
             {"4081781009991000431", "счёт"},
         }) {
        SCOPED_TRACE(number);
        EXPECT_EQ((Account{"sber", std::string(number), "sber/a", "A", false}.kind()), want);
    }
}

}  // namespace
}  // namespace vornelok::registry
