#include <cstdint>
#include <initializer_list>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/registry.hpp"
#include "core/store/registry.hpp"
#include "core/store/schema.hpp"
#include "core/testing/db.hpp"
#include "tools/book_data.hpp"

namespace vornelok::registry {
namespace {

using nlohmann::json;

// The directory of one household: two own accounts, the owner, three parties and one card.
const Registry& household() {
    static const Registry r = [] {
        auto built = Registry::from_json(json::parse(R"({
            "accounts": [
                {"bank": "sber", "number": "40817810099910004312", "folder": "sber/main", "name": "Основная",
                 "aliases": ["re:сбер\\s*онлайн"]},
                {"bank": "t-bank", "number": "40817810200000000777", "folder": "t-bank/save", "name": "Копилка",
                 "aliases": ["Т-Банк копилка"]}],
            "owner": {"label": "Личный", "aliases": ["Иванов И."]},
            "parties": [
                {"label": "Жена", "aliases": ["Иванова Мария", "phone:79161234567"]},
                {"label": "Магазин", "aliases": ["PYATEROCHKA", "Пятёрочка 1234"]},
                {"label": "Аптека", "aliases": ["APTEKA.RU", "Пятёрочка"]}],
            "cards": {"1234": "Жена"}
        })"));
        EXPECT_TRUE(built) << built.error();
        return std::move(*built);
    }();
    return r;
}

struct Case {
    std::string_view text;
    std::string_view own;
    std::string_view want;
    std::optional<std::string_view> party;
};

void expect(const Registry& r, std::initializer_list<Case> cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Shown got = r.anonymize(c.text, c.own);
        EXPECT_EQ(got.text, c.want);
        EXPECT_EQ(got.party, c.party ? std::optional<std::string>(*c.party) : std::nullopt);
    }
}

TEST(RegistryAnonymize, RecognisesCounterpartyAndNamesEveryAlias) {
    expect(household(), {
        // own contract number and a party alias: the party is the other side
        {"Перевод с 40817810099910004312 на APTEKA.RU", "Основная", "Перевод с Основная на Аптека", "Аптека"},
        // the longer alias of another party wins; the shorter one still names its words
        {"Пятёрочка 1234 и пятёрочка", "Основная", "Магазин и Аптека", "Магазин"},
        // the owner is named, never chosen
        {"Перевод Иванов И. на 40817810200000000777", "Основная", "Перевод Личный на Копилка", "Копилка"},
        {"Перевод от Иванов И.", "Основная", "Перевод от Личный", std::nullopt},
        // the own account is named, never chosen; the next alias is
        {"Т-БАНК КОПИЛКА пополнение, оплата pyaterochka", "Копилка", "Копилка пополнение, оплата Магазин", "Магазин"},
        {"Т-Банк копилка пополнение", "Основная", "Копилка пополнение", "Копилка"},
        {"СБЕР  Онлайн перевод", "Основная", "Основная перевод", std::nullopt},
        // a phone alias in any writing, and never inside a longer number
        {"Перевод по номеру +7 (916) 123-45-67", "Основная", "Перевод по номеру Жена", "Жена"},
        {"Перевод 8 916 123 45 67", "Основная", "Перевод Жена", "Жена"},
        {"Перевод 179161234567", "Основная", "Перевод <номер>", std::nullopt},
        {"Договор 12, тел. 8(916)123-45-67", "Основная", "Договор 12, тел. Жена", "Жена"},
        {"Перевод 916 123 х 45 67", "Основная", "Перевод 916 123 х 45 67", std::nullopt},
        {"", "Основная", "", std::nullopt},
    });
}

TEST(RegistryAnonymize, AccountHolderIsTheCounterpartyOnlyWithoutAlias) {
    expect(household(), {
        {"Оплата по счёту 40702810500000001234 ООО Ромашка", "Основная", "Оплата по счёту <счёт организации> ООО Ромашка",
         "<организация>"},
        // accounts without a holder are passed over for a later one that has it
        {"40817810000000000001 -> 40802810000000000002", "Основная", "<счёт физлица> -> <счёт ИП>", "<ИП>"},
        {"Налог 03100643000000011800", "Основная", "Налог <казначейский счёт>", "<казначейство>"},
        {"Оплата APTEKA.RU счёт 40702810500000001234", "Основная", "Оплата Аптека счёт <счёт организации>", "Аптека"},
        {"Перевод на 40817810000000000001", "Основная", "Перевод на <счёт физлица>", std::nullopt},
    });
}

TEST(RegistryAnonymize, MasksCardsWithTheirLabels) {
    expect(household(), {
        {"Покупка 427600******1234 магазин", "Основная", "Покупка карта Жена …1234 магазин", std::nullopt},
        {"Покупка 427600++++++1234", "Основная", "Покупка карта Жена …1234", std::nullopt},
        {"Покупка 4276****9876, 5469****1234", "Основная", "Покупка карта …9876, карта Жена …1234", std::nullopt},
        {"Покупка 4276***9876", "Основная", "Покупка 4276***9876", std::nullopt},
        // the label's "…" stays in the text that the aliases then search
        {"Покупка 427600******1234 pyaterochka", "Основная", "Покупка карта Жена …1234 Магазин", "Магазин"},
    });
}

// One case per masking entry, in table order.
TEST(RegistryAnonymize, MasksEachKindOfPersonalData) {
    auto r = Registry::from_json(json::parse(R"({"parties": [{"label": "2202****5555", "aliases": ["кофейня"]}]})"));
    ASSERT_TRUE(r) << r.error();
    expect(*r, {
        {"кофейня", "", "<карта>", "2202****5555"},
        {"Перевод KZ86125KZT5004100100 Kaspi", "", "Перевод <счёт KZ> Kaspi", std::nullopt},
        {"на счёт 40817810099910004312.", "", "на счёт <счёт физлица>.", std::nullopt},
        {"счёт 40817840099910004312", "", "счёт <счёт физлица USD>", std::nullopt},
        {"счёт 50000999000000000000", "", "счёт <счёт>", std::nullopt},
        {"счёт 40817RUR0000001", "", "счёт <счёт физлица>", std::nullopt},
        {"счёт ٤٠٨١٧٨١٠٠٩٩٩١٠٠٠٤٣١٢", "", "счёт <счёт>", std::nullopt},
        {"тел. +7 (916) 555-12-34 звонок", "", "тел. <телефон> звонок", std::nullopt},
        {"тел. 8-916-555-12-34", "", "тел. <телефон>", std::nullopt},
        {"тел. 007 916 5551234", "", "тел. <телефон>", std::nullopt},
        {"номер 79165551234 и +79165551234", "", "номер <телефон> и <телефон>", std::nullopt},
        {"СБП A41231234567890123456789ABC", "", "СБП <id СБП>", std::nullopt},
        {"от Петров Пётр Петрович", "", "от <ФИО>", std::nullopt},
        {"от Петрова Анна Сергеевна", "", "от <ФИО>", std::nullopt},
        {"от ПЕТРОВ ПЁТР ПЕТРОВИЧ", "", "от <ФИО>", std::nullopt},
        {"Пётр Петрович П. перевёл", "", "<ФИО> перевёл", std::nullopt},
        {"Илья Ильич П. перевёл", "", "<ФИО> перевёл", std::nullopt},
        {"П. Пётр Петрович", "", "<ФИО>", std::nullopt},
        {"П. Анна Ильинична", "", "<ФИО>", std::nullopt},
        {"Перевод Анна Ильинична.", "", "Перевод <ФИО>.", std::nullopt},
        {"Перевод Илья Ильич .", "", "Перевод <ФИО> .", std::nullopt},
        {"договор 123456789", "", "договор <номер>", std::nullopt},
        // what no entry takes
        {"от Петров Илья Ильич", "", "от Петров Илья Ильич", std::nullopt},
        {"от Петрова Анна Ильинична", "", "от Петрова Анна Ильинична", std::nullopt},
        {"договор 12345678", "", "договор 12345678", std::nullopt},
        {"  двойной   пробел\tи\u00a0табуляция  ", "", "двойной пробел и табуляция", std::nullopt},
    });
}

// Aliases match any letter case the way the pattern engine folds it, also in texts whose letters
// lie outside the common Latin and Cyrillic ranges.
TEST(RegistryAnonymize, AliasesMatchEveryCaseVariant) {
    auto r = Registry::from_json(json::parse(R"({"parties": [
        {"label": "Такси", "aliases": ["kasa"]},
        {"label": "Вода", "aliases": ["вода"]},
        {"label": "Кафе", "aliases": ["café.ru"]},
        {"label": "Бар", "aliases": ["Bus"]}]})"));
    ASSERT_TRUE(r) << r.error();
    expect(*r, {
        {"\u212Aasa оплата", "", "Такси оплата", "Такси"},
        {"ВОДА", "", "Вода", "Вода"},
        {"\u1C80ода", "", "Вода", "Вода"},
        {"CAFÉ.RU", "", "Кафе", "Кафе"},
        {"cafexru", "", "cafexru", std::nullopt},
        {"BUſ", "", "Бар", "Бар"},
        {"bu5", "", "bu5", std::nullopt},
    });
}

// Patterns are passed over when a text lacks their leading plain text; what they match, in any
// letter case, through quantifiers and alternatives, stays the same.
TEST(RegistryAnonymize, PatternAliasesMatchWhateverTheirQuickCheck) {
    auto r = Registry::from_json(json::parse(R"json({"parties": [
        {"label": "Мария", "aliases": ["re:Мария Петровна С\\b"]},
        {"label": "Ёлка", "aliases": ["re:^ёлка\\.ру"]},
        {"label": "Поле", "aliases": ["re:пол?е"]},
        {"label": "Лютик", "aliases": ["re:ООО (Ромашка|Лютик)"]},
        {"label": "Утка", "aliases": ["re:утка|гусь"]},
        {"label": "Сад", "aliases": ["re:x{0}сад"]},
        {"label": "Дом", "aliases": ["re:(?x) д о м"]},
        {"label": "Знак", "aliases": ["re:[|]знак"]},
        {"label": "Ель", "aliases": ["re:ёж[[:alpha:]|]?|ель"]},
        {"label": "Сосна", "aliases": ["re:кедр\\Q|\\E|сосна"]},
        {"label": "Клён", "aliases": ["re:ива(?:[[:d]|x)|клён"]},
        {"label": "Дуб", "aliases": ["re:ольха\\x<|дуб>"]},
        {"label": "Ясень", "aliases": ["re:бук(?C\"(\")|ясень"]}]})json"));
    ASSERT_TRUE(r) << r.error();
    expect(*r, {
        {"Перевод МАРИЯ ПЕТРОВНА С.", "", "Перевод Мария.", "Мария"},
        {"Мария Петровна Смирнова", "", "Мария Петровна Смирнова", std::nullopt},
        {"ЁЛКА.РУ заказ", "", "Ёлка заказ", "Ёлка"},
        {"пое", "", "Поле", "Поле"},
        {"ооо лютик", "", "Лютик", "Лютик"},
        {"ГУСЬ", "", "Утка", "Утка"},
        {"САД", "", "Сад", "Сад"},
        {"ДОМ", "", "Дом", "Дом"},
        {"|ЗНАК", "", "Знак", "Знак"},
        {"ЕЛЬ", "", "Ель", "Ель"},
        {"СОСНА", "", "Сосна", "Сосна"},
        {"кедр|", "", "Сосна", "Сосна"},
        {"КЛЁН", "", "Клён", "Клён"},
        {"ДУБ>", "", "Дуб", "Дуб"},
        {"ЯСЕНЬ", "", "Ясень", "Ясень"},
    });
}

// Signs and letters no alias text can meet (dashes, "…", "₽", no-break and thin spaces, quotes,
// Latin letters beyond ASCII, Greek, emoji) leave a text open to the quick checks; every alias and
// mask still finds what it names around them.
TEST(RegistryAnonymize, TextsWithSignsAreMaskedAsAnyOther) {
    auto r = Registry::from_json(json::parse(R"({"parties": [
        {"label": "Вода", "aliases": ["вода"]},
        {"label": "Такси", "aliases": ["kasa"]},
        {"label": "Друг", "aliases": ["phone:9165550000"]}]})"));
    ASSERT_TRUE(r) << r.error();
    expect(*r, {
        {"Оплата — «ВОДА» … 100 ₽", "", "Оплата — «Вода» … 100 ₽", "Вода"},
        {"µ Kasa", "", "µ Такси", "Такси"},
        {"тел. +7 916 555-00-00", "", "тел. Друг", "Друг"},
        {"тел. +7 916 555-12-34 — от Петров Пётр Петрович", "", "тел. <телефон> — от <ФИО>", std::nullopt},
        {"№ 123456789 …", "", "№ <номер> …", std::nullopt},
        {"Платёж № 17 KASA, ВОДА", "", "Платёж № 17 Такси, Вода", "Вода"},
        {"Café Pushkin ВОДА", "", "Café Pushkin Вода", "Вода"},
        {"Ωμέγα 😀 kasa 9165550000", "", "Ωμέγα 😀 Такси Друг", "Друг"},
        {"Zürich ı KASA Петров Пётр Петрович", "", "Zürich ı Такси <ФИО>", "Такси"},
    });
}

// A label put in place of one alias can hold a shorter alias, which then names it in turn; an
// alias is looked at whenever the text as it stands may hold it.
TEST(RegistryAnonymize, LabelsAreNamedByLaterAliases) {
    auto r = Registry::from_json(json::parse(R"json({"parties": [
        {"label": "Магазин Лютик", "aliases": ["ООО Ромашка Плюс"]},
        {"label": "Цветы", "aliases": ["лютик"]}]})json"));
    ASSERT_TRUE(r) << r.error();
    expect(*r, {
        {"Оплата ООО Ромашка Плюс", "", "Оплата Магазин Цветы", "Магазин Лютик"},
        {"лютик и ООО РОМАШКА ПЛЮС", "", "Цветы и Магазин Цветы", "Магазин Лютик"},
    });
}

// On every description of both generated books, with their directory of two hundred aliases,
// looking only at the aliases the index gives answers exactly what looking at every alias does:
// the same text, counterparty and aliases that named it.
TEST(RegistryAnonymize, IndexedAliasesAnswerAsEveryAlias) {
    namespace data = tools::book_data;
    testing::TempDir dir;
    for (data::Distinct distinct : {data::Distinct::realistic, data::Distinct::all}) {
        SCOPED_TRACE(data::distinct_name(distinct));
        auto database = dir.path() / fmt::format("{}.db", data::distinct_name(distinct));
        auto generated = data::generate(database, {}, {.operations = 3000, .distinct = distinct});
        ASSERT_TRUE(generated) << generated.error();
        auto db = store::schema::open_readonly(database);
        ASSERT_TRUE(db) << db.error();
        auto value = store::registry::to_json(*db);
        ASSERT_TRUE(value) << value.error();
        auto indexed = Registry::from_json(*value);
        ASSERT_TRUE(indexed) << indexed.error();
        ASSERT_GT(indexed->aliases.size(), 200u);
        Registry plain = *indexed;
        plain.alias_index = {};
        auto rows = db->prepare(
            "SELECT operation.description, account.name FROM operation JOIN account ON account.folder = operation.account");
        ASSERT_TRUE(rows) << rows.error();
        std::size_t named_texts = 0;
        while (*rows->step()) {
            std::string_view text = *rows->text_view(0), own = *rows->text_view(1);
            std::uint64_t by_index = 0, by_all = 0;
            ASSERT_EQ(indexed->anonymize_fresh(text, own, &by_index), plain.anonymize_fresh(text, own, &by_all)) << text;
            ASSERT_EQ(by_index, by_all) << text;
            named_texts += by_index != 0;
        }
        EXPECT_GT(named_texts, 300u);
    }
}

}  // namespace
}  // namespace vornelok::registry

namespace vornelok::registry {
namespace {

// Answers are remembered per registry and own account; a copy that gains an alias answers afresh.
TEST(RegistryAnonymize, RememberedAnswersBelongToOneRegistryAndAccount) {
    Registry original = household();
    std::string_view text = "Перевод Сидоров С. APTEKA.RU";
    Shown first = original.anonymize(text, "Основная");
    EXPECT_EQ(first, (Shown{"Перевод Сидоров С. Аптека", "Аптека"}));
    EXPECT_EQ(original.anonymize(text, "Основная"), first);
    EXPECT_EQ(original.anonymize(text, "Аптека"), (Shown{"Перевод Сидоров С. Аптека", std::nullopt}));

    Registry copy = original;
    auto brother = pattern("Сидоров С.");
    ASSERT_TRUE(brother) << brother.error();
    copy.aliases.insert(copy.aliases.begin(), Alias{*brother, "Брат", {}, "Сидоров С.", 0});
    EXPECT_EQ(copy.anonymize(text, "Основная"), (Shown{"Перевод Брат Аптека", "Брат"}));
    EXPECT_EQ(original.anonymize(text, "Основная"), first);
}

}  // namespace
}  // namespace vornelok::registry
