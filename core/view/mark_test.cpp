/*
 * Checks the suggestions and previews for marks and for untracked accounts on small books built in
 * a test database. Each test inserts its accounts, parties and operations first and loads the book
 * afterwards, because a loaded book does not see later rows. Preview tests load it with the stored
 * registry, the same one the preview copies and extends, so that the new alias is the only
 * difference between the two books.
 */
#include "core/view/mark.hpp"

#include <gtest/gtest.h>

#include "core/store/registry.hpp"
#include "core/testing/book.hpp"
#include "core/title.hpp"
#include "core/view/untracked.hpp"

namespace vornelok::view::mark {
namespace {

using testing::TestDb;

// The book as the application loads it: with the registry stored in the database.
ledger::book::Book stored_book(const TestDb& t) {
    auto registry = store::registry::load(t.db());
    EXPECT_TRUE(registry) << registry.error();
    auto book = ledger::book::Book::load(t.db(), *registry);
    EXPECT_TRUE(book) << book.error();
    return std::move(*book);
}

// MarkSuggestion declares no equality, so lists are compared as pairs of pattern and kind.
std::vector<std::pair<std::string, std::string>> pairs(const std::vector<MarkSuggestion>& list) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& s : list) out.emplace_back(s.pattern, s.kind);
    return out;
}

using Pairs = std::vector<std::pair<std::string, std::string>>;

TEST(MarkSuggest, FindsNamesTaxpayerNumbersAndOrganisationAccounts) {
    TestDb t;
    t.account("a", "Карта");
    // Eighty characters is the longest quoted name the pattern takes; eighty-one is one too many.
    std::string n80(80, 'x'), n81(81, 'y');
    struct Case {
        std::string text;
        Pairs want;
    };
    // "АБ" is one character short. «РОМАШКА» stays beside «Ромашка», but «aBC» repeats «Abc», as
    // only Latin letters ignore case. Lower-case "инн" is not recognised. Of the two accounts only
    // the one starting with 40702 is offered.
    for (const auto& [text, want] : std::vector<Case>{
             {"Оплата \"АБ\" «ВГД» \"" + n80 + "\" «" + n81 + "»", {{"ВГД", "название"}, {n80, "название"}}},
             {"ООО «Ромашка»  и «РОМАШКА», «Abc» «aBC»",
              {{"Ромашка", "название"}, {"РОМАШКА", "название"}, {"Abc", "название"}}},
             {"Платёж ИНН 7701234567 и инн 7701234568", {{R"(re:ИНН\D{0,3}7701234567)", "ИНН"}}},
             {"ИНН:123456789012 получатель", {{R"(re:ИНН\D{0,3}123456789012)", "ИНН"}}},
             {"на счёт 40702810900000000001 и 40817810000000000001",
              {{"40702810900000000001", "счёт получателя"}}},
         }) {
        SCOPED_TRACE(text);
        std::int64_t id = t.op({.folder = "a", .date = "2024-03-01", .amount = "-1.00", .kind = "xx", .description = text});
        // Operations of earlier cases stay in the database, so the book is loaded anew and the
        // right one is found by its id.
        auto book = testing::load_book(t);
        auto got = mark_suggest(book, id);
        ASSERT_TRUE(got) << got.error();
        Pairs list = pairs(*got);
        // The title's wording belongs to title::title, so its candidate is left out of this
        // comparison.
        std::erase_if(list, [](const auto& p) { return p.second == "текст"; });
        EXPECT_EQ(list, want);
    }
}

TEST(MarkSuggest, OffersTheTitleLastAndRefusesAnUnknownId) {
    TestDb t;
    t.account("a", "Карта");
    std::int64_t id = t.op({.folder = "a", .date = "2024-03-01", .amount = "-1.00", .description = "Магазин  «Лира»"});
    auto book = testing::load_book(t);
    auto got = mark_suggest(book, id);
    ASSERT_TRUE(got) << got.error();
    // The wanted title is computed rather than written out, and from the same text with both
    // blanks that the operation stores.
    std::string title = title::title("Магазин  «Лира»", "");
    ASSERT_FALSE(got->empty());
    EXPECT_EQ(got->front().pattern, "Лира");
    // The title is absent when it does not occur in the squashed text or repeats an earlier
    // candidate; when present it must come last.
    if (got->size() > 1) {
        EXPECT_EQ(pairs(*got).back(), (std::pair<std::string, std::string>{title, "текст"}));
    }

    // The database holds a single operation, so this id belongs to none.
    auto missing = mark_suggest(book, id + 100);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "операции нет в книге");
}

TEST(UntrackedSuggest, RanksSharedCandidatesAndSkipsPhonesAndGluedNumbers) {
    TestDb t;
    t.account("a", "Карта");
    std::int64_t first = t.op({.folder = "a", .date = "2024-03-01", .amount = "-1.00",
                               .description = "Перевод по договору № 123456 +79001234567 89001234567 9001234567 "
                                              "x123456789 123456789 40817810000000000001 KZ12ABCD000000001234"});
    std::int64_t second = t.op({.folder = "a", .date = "2024-03-02", .amount = "-2.00",
                                .description = "ДОГОВОР123456 пополнение"});
    auto book = testing::load_book(t);
    // One id is given twice and 999 names no operation; the call must cope with both.
    auto got = untracked::untracked_suggest(book, {second, first, first, 999});
    Pairs list = pairs(got);
    std::erase_if(list, [](const auto& p) { return p.second == "текст"; });
    // "123456" leads because both texts hold it, once after "№" and once glued to the word. The
    // others occur in one operation, and there the accounts precede the bare number although it
    // stands earlier in the text. The three phone spellings and x123456789 give nothing; the
    // 123456789 listed is the one standing alone.
    EXPECT_EQ(list, (Pairs{{"123456", "договор"},
                           {"40817810000000000001", "счёт"},
                           {"KZ12ABCD000000001234", "счёт"},
                           {"123456789", "номер"}}));
    ASSERT_FALSE(got.empty());
    // Checked on the full list, so that a text candidate ranked above the shared number would also
    // fail.
    EXPECT_EQ(got.front().pattern, "123456");
}

TEST(UntrackedSuggest, TextComesLastAmongEqualCounts) {
    TestDb t;
    t.account("a", "Карта");
    // Two operations with equal texts give every candidate the same count, which leaves the order
    // to the kind alone.
    std::int64_t a = t.op({.folder = "a", .date = "2024-03-01", .amount = "-1.00", .description = "Вклад 123456789"});
    std::int64_t b = t.op({.folder = "a", .date = "2024-03-02", .amount = "-1.00", .description = "Вклад 123456789"});
    auto book = testing::load_book(t);
    auto got = untracked::untracked_suggest(book, {a, b});
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.front().pattern, "123456789");
    for (std::size_t i = 1; i < got.size(); ++i) EXPECT_EQ(got[i].kind, "текст");
}

// A shop's purchases, a longer alias of another party and the owner's own alias.
struct Shops {
    TestDb t;
    Shops() {
        t.account("a", "Карта");
        // The third alias below goes to party 1, which is not inserted here.
        t.exec("INSERT INTO party (id, label) VALUES (2, 'Ромашка Люкс'), (3, 'Цветы')");
        t.exec("INSERT INTO alias (pattern, party) VALUES ('ромашка люкс', 2), ('цветы', 3), ('ромашка сад', 1)");
        // Seven purchases are one more than a preview's six samples, and amounts and days grow
        // together so that each sample can be recognised.
        for (int i = 1; i <= 7; ++i)
            t.op({.folder = "a", .date = fmt::format("2024-03-{:02}", i), .amount = fmt::format("-{}.00", i),
                  .description = fmt::format("Оплата РОМАШКА {}", i)});
        t.op({.folder = "a", .date = "2024-03-08", .amount = "-8.00", .description = "РОМАШКА ЛЮКС"});
        t.op({.folder = "a", .date = "2024-03-09", .amount = "-9.00", .description = "РОМАШКА САД"});
        t.op({.folder = "a", .date = "2024-03-10", .amount = "-10.00", .description = "ЦВЕТЫ"});
    }
};

TEST(MarkPreview, CountsGainsAlreadyTakenAndSamples) {
    Shops f;
    auto book = stored_book(f.t);
    // Blanks around the label and the pattern must make no difference.
    auto got = mark_preview(f.t.db(), book, " Цветы ", " ромашка ");
    ASSERT_TRUE(got) << got.error();
    // The seven purchases are gained, and "ЦВЕТЫ" is already the label's although "ромашка" does
    // not match it. "РОМАШКА ЛЮКС" stays with its longer alias and "РОМАШКА САД" with the owner's,
    // which is shown as having no party. Both counts are 1, so byte order puts "Р" before "б".
    EXPECT_EQ(got->gain, 7u);
    EXPECT_EQ(got->already, 1u);
    EXPECT_EQ(Json(got->taken).dump(), R"([{"label":"Ромашка Люкс","count":1},{"label":"без стороны","count":1}])");
    ASSERT_EQ(got->samples.size(), 6u);
    EXPECT_EQ(Json(got->samples[0]).dump(),
              R"({"id":7,"date":"2024-03-07","title":")" + title::title("Оплата РОМАШКА 7", "") +
                  R"(","kind":"","amount":"-7.00","currency":"RUB"})");
    // Samples run from 7 March down to 2 March; the purchase of 1 March is the seventh and is left
    // out.
    EXPECT_EQ(got->samples[5].date, "2024-03-02");

    // A label not yet in the registry holds nothing, so `already` drops to 0. The gain is again 7,
    // which also shows that the first preview stored nothing.
    auto fresh = mark_preview(f.t.db(), book, "Новая", "ромашка");
    ASSERT_TRUE(fresh) << fresh.error();
    EXPECT_EQ(fresh->gain, 7u);
    EXPECT_EQ(fresh->already, 0u);
}

// Nine hundred copies of the shop's operations, each text numbered by its copy: a book long
// enough to be recognised on several threads counts each copy as the short book counts it.
TEST(MarkPreview, ALongBookCountsAsManyCopiesOfTheShortOne) {
    Shops f;
    // The copies number 899 for each of the ten operations, which with the originals makes 9000.
    // The number is added to `fp` as well, so that copies of one operation differ there too.
    f.t.exec(R"sql(WITH RECURSIVE copy(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM copy WHERE n < 899)
        INSERT INTO operation (statement_id, account, contract, currency, book_date, date, amount, kind,
                               description, fp)
        SELECT statement_id, account, contract, currency, book_date, date, amount, kind, description || ' ' || n,
               fp || '-' || n
        FROM operation, copy)sql");
    auto book = stored_book(f.t);
    ASSERT_EQ(book.ops.size(), 9000u);
    auto got = mark_preview(f.t.db(), book, "Цветы", "ромашка");
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(got->gain, 7u * 900);
    EXPECT_EQ(got->already, 900u);
    EXPECT_EQ(Json(got->taken).dump(),
              R"([{"label":"Ромашка Люкс","count":900},{"label":"без стороны","count":900}])");
    EXPECT_EQ(got->samples.size(), 6u);
}

TEST(MarkPreview, RefusesInOrder) {
    Shops f;
    // Gives the last case a text to fail on: "#" stands before "!", so the nested repeats of that
    // pattern try a great many ways to split the words before giving up. It has to be inserted
    // before the book is loaded.
    f.t.op({.folder = "a", .date = "2024-03-11", .amount = "-11.00",
            .description = "ЗЗ абвгдеёжзи абвгдеёжзи абвгдеёжзи абвгдеёжзи 17 #!"});
    auto book = stored_book(f.t);
    struct Case {
        std::string_view label, pattern, want;
    };
    // The first case is wrong twice, in label and in pattern, and the label must be reported. The
    // last pattern compiles and is refused only for its cost on the book's texts.
    for (auto [label, pattern, want] : std::initializer_list<Case>{
             {" ", "re:(", "пустая метка"},
             {"<ФИО>", "ромашка", "метки в угловых скобках"},
             {"Цветы", "ab", "правило короче"},
             {"Личный", "ромашка", "это метка владельца"},
             {"Карта", "ромашка", "так называется свой счёт"},
             {"Цветы", "re:(((", "псевдоним справочника не разобран: "},
             {"Цветы", R"(re:ЗЗ\s+(\w+\s?)+!)", R"(шаблон слишком сложный: re:ЗЗ\s+(\w+\s?)+!)"},
         }) {
        SCOPED_TRACE(pattern);
        auto got = mark_preview(f.t.db(), book, label, pattern);
        ASSERT_FALSE(got);
        // Only the beginning is compared, since a message may go on with details such as the
        // pattern compiler's own words.
        EXPECT_TRUE(got.error().starts_with(want)) << got.error();
    }
}

TEST(UntrackedPreview, RegroupsOnlyWhatIsNowIncomeOrSpending) {
    TestDb t;
    t.account("a", "Карта");
    // The party is marked untracked and already holds the first operation through "вклад дом";
    // "вкладыш" would add the second.
    t.exec("INSERT INTO party (id, label, untracked, bank) VALUES (2, 'Вклад', 1, 'Дом')");
    t.exec("INSERT INTO alias (pattern, party) VALUES ('вклад дом', 2)");
    t.op({.folder = "a", .date = "2024-03-01", .amount = "-100.00", .kind = "transfer_out", .description = "Перевод вклад дом"});
    t.op({.folder = "a", .date = "2024-03-02", .amount = "-50.00", .description = "Покупка ВКЛАДЫШ 2"});
    auto book = stored_book(t);
    auto got = untracked::untracked_preview(t.db(), book, "Вклад", "вкладыш");
    ASSERT_TRUE(got) << got.error();
    // `already` counts the transfer, which the new pattern does not match. `regroup` counts just
    // the gained purchase, an ordinary debit until now, and `taken` is empty because no other
    // operation matches "вкладыш".
    EXPECT_EQ(Json(*got).dump(),
              R"({"gain":1,"already":1,"taken":[],"samples":[{"id":2,"date":"2024-03-02","title":")" +
                  title::title("Покупка ВКЛАДЫШ 2", "") +
                  R"(","kind":"","amount":"-50.00","currency":"RUB"}],"regroup":1})");
}

}  // namespace
}  // namespace vornelok::view::mark
