/*
 * Checks how a query is read from JSON and how the feed turns it into a page: which legs are
 * listed, in what order, how rows are marked and totalled, and what a text search finds. The tests
 * on the feed fill a database with operations first, build the book from it, and then pass the
 * connection, the book and a query to operations(). Most queries start from one month with no
 * filter and set the field under test. The last test also works out its search results a second
 * way, from the rows of an unfiltered page.
 */
#include "core/view/operations.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/testing/book.hpp"
#include "core/view/marks.hpp"

namespace vornelok::view::operations {
namespace {

using testing::TestDb;

// The optional fields stay empty, so the query filters by the period alone and the default limit
// applies. Both end dates belong to the month.
OpsQuery april() { return OpsQuery{.start = "2024-04-01", .end = "2024-04-30"}; }

// Rows as "id:group:counterpart account or -".
std::vector<std::string> listed(const Result<OpsPage>& page) {
    // A non-fatal check, because the ASSERT macros need a function returning void and this one
    // returns the rows.
    EXPECT_TRUE(page) << (page ? "" : page.error());
    std::vector<std::string> out;
    // A failed page gives an empty list, so the error is not dereferenced and a caller's
    // comparison with expected rows fails as well.
    if (!page) return out;
    for (const OpView& v : page->items)
        out.push_back(fmt::format("{}:{}:{}", v.id, v.group, v.counterpart ? v.counterpart->account : "-"));
    return out;
}

TEST(OpsQuery, ReadsTheObjectAndTheNineElementForms) {
    // An explicit null reads as an absent field, an unknown key is ignored, and a limit of 0 is
    // kept as a value of its own, distinct from no limit.
    auto object = OpsQuery::from_json(nlohmann::json::parse(R"({"start":"2024-04-01","end":"2024-04-30","text":null,"limit":0,"x":1})"));
    ASSERT_TRUE(object) << object.error();
    EXPECT_EQ(object->limit, 0u);
    EXPECT_EQ(object->text, std::nullopt);
    // Values go by position: "a" is third and becomes the account, "salary" is seventh and becomes
    // the code, 10 is ninth and becomes the limit. Nulls hold the places of the fields between
    // them.
    auto array = OpsQuery::from_json(
        nlohmann::json::parse(R"(["2024-04-01","2024-04-30","a","магнит",null,null,"salary",null,10])"));
    ASSERT_TRUE(array) << array.error();
    EXPECT_EQ(array->account, "a");
    EXPECT_EQ(array->code, "salary");
    EXPECT_EQ(array->limit, 10u);
    struct Case {
        const char* json;
        const char* error;
    };
    // The error texts are compared whole, so a change of wording breaks this table. It covers a
    // wrong array length, a missing required key, a negative and a fractional limit, a number in
    // place of a string, and a value that is neither object nor array.
    for (auto [json, error] : std::initializer_list<Case>{
             {R"(["2024-04-01","2024-04-30",null,null,null,null,null,null])",
              "invalid length 8, expected struct OpsQuery with 9 elements"},
             {R"({"end":"2024-04-30"})", "missing field `start`"},
             {R"({"start":"2024-04-01","end":"2024-04-30","limit":-1})", "invalid value: integer, expected u64"},
             {R"({"start":"2024-04-01","end":"2024-04-30","limit":1.5})", "invalid type: floating point, expected u64"},
             {R"({"start":5,"end":"2024-04-30"})", "invalid type: integer, expected a string"},
             {R"("2024")", "invalid type: string, expected struct OpsQuery"},
         }) {
        auto got = OpsQuery::from_json(nlohmann::json::parse(json));
        ASSERT_FALSE(got) << json;
        EXPECT_EQ(got.error(), error);
    }
}

TEST(Operations, PairsConversionsSweepsAndCodes) {
    TestDb t;
    t.account("a", "Карта");
    t.account("b", "Вклад");
    t.account("a/usd", "Доллары");  // the same bank as "a": conversions pair within one bank
    auto op = [&](TestDb::Op o) { return t.op(o); };
    // The two legs of one transfer: same day, opposite amounts, different accounts. The unfiltered
    // page shows the outgoing one with "b" beside it.
    std::int64_t out = op({.folder = "a", .date = "2024-04-02", .amount = "-100.00", .kind = "transfer_out", .description = "Перевод себе"});
    std::int64_t in = op({.folder = "b", .date = "2024-04-02", .amount = "100.00", .kind = "transfer_in", .description = "Перевод себе"});
    // This outgoing leg is dated before April, so the incoming leg of the next line is listed by
    // itself, with no counterpart.
    op({.folder = "a", .date = "2024-03-30", .amount = "-70.00", .kind = "transfer_out", .description = "Перевод себе"});
    std::int64_t late = op({.folder = "b", .date = "2024-04-01", .amount = "70.00", .book_date = "2024-04-02", .kind = "transfer_in", .description = "Перевод себе"});
    // Dated 31 March but booked on 1 April, and missing from the expected page: the period goes by
    // the date, not the booking date.
    op({.folder = "a", .date = "2024-03-31", .amount = "-900.00", .book_date = "2024-04-01", .kind = "conversion", .description = "Покупка валюты"});
    std::int64_t fx = op({.folder = "a/usd", .date = "2024-04-01", .amount = "10.00", .kind = "conversion", .description = "Покупка валюты", .currency = "USD"});
    // No opposite conversion exists for this one, which makes it the row that must be flagged as
    // unpaired.
    std::int64_t lone = op({.folder = "a/usd", .date = "2024-04-20", .amount = "-5.00", .kind = "conversion", .description = "Продажа валюты", .currency = "USD"});
    // A sweep to a deposit inside the period that the expected list leaves out.
    op({.folder = "a", .date = "2024-04-03", .amount = "-50.00", .kind = "sweep_to_deposit", .description = "На вклад"});
    std::int64_t salary = op({.folder = "a", .date = "2024-04-05", .amount = "1000.00", .description = "Зарплата ООО Ромашка"});
    t.rate("USD", "2024-03-01", "90");
    auto book = testing::load_book(t);

    auto all = operations(t.db(), book, april());
    // Five rows remain of the nine operations: two lie in March, one is the incoming leg of a
    // listed transfer, one is the sweep. The order is part of the check.
    EXPECT_EQ(listed(all), (std::vector<std::string>{
                               fmt::format("{}:конвертация:-", lone), fmt::format("{}:поступление:-", salary),
                               fmt::format("{}:перевод:b", out), fmt::format("{}:перевод:-", late),
                               fmt::format("{}:конвертация:-", fx)}));
    // The last row is the dollar leg of the conversion whose rouble leg lies in March. It shows no
    // counterpart, yet it is not flagged as unpaired, since the other leg exists outside the
    // period.
    const OpView& fx_row = all->items.back();
    EXPECT_EQ(fx_row.title, "Конвертация в Доллары");
    EXPECT_FALSE(fx_row.fx_unpaired);
    // The sign picks the wording: -5.00 leaves the dollar account and reads "из", while the 10.00
    // above enters it and reads "в".
    EXPECT_EQ(all->items.front().title, "Конвертация из Доллары");
    EXPECT_TRUE(all->items.front().fx_unpaired);
    EXPECT_EQ(all->items[1].income_side, true);

    // With the account filter on the receiving side, the incoming leg stands for the transfer and
    // names "a" as its counterpart. Without the filter the same transfer appeared by its outgoing
    // leg.
    OpsQuery into_b = april();
    into_b.account = "b";
    EXPECT_EQ(listed(operations(t.db(), book, into_b)),
              (std::vector<std::string>{fmt::format("{}:перевод:a", in), fmt::format("{}:перевод:-", late)}));

    OpsQuery code = april();
    code.code = "salary";
    auto with_code = operations(t.db(), book, code);
    ASSERT_TRUE(with_code);
    for (const OpView& v : with_code->items) EXPECT_EQ(v.category_code, "salary");
    OpsQuery not_code = april();
    not_code.not_code = "salary";
    auto without = operations(t.db(), book, not_code);
    ASSERT_TRUE(without);
    // The two filters split the page: a row without any code counts as not having "salary", so the
    // totals add up to the unfiltered one.
    EXPECT_EQ(without->total + with_code->total, all->total);

    OpsQuery bad = april();
    bad.start = "2025-13-01";
    auto refused = operations(t.db(), book, bad);
    ASSERT_FALSE(refused);
    // Month 13 is refused. Just the start of the message is compared, up to the colon that
    // introduces the detail.
    EXPECT_TRUE(refused.error().starts_with("не дата \"2025-13-01\": ")) << refused.error();
}

TEST(Operations, StornoRefundServiceLabelsAndTimeOrder) {
    TestDb t;
    t.account("a", "Карта");
    auto op = [&](TestDb::Op o) { return t.op(o); };
    std::int64_t kept = op({.folder = "a", .date = "2024-03-01", .amount = "-1000.00", .description = "Покупка"});
    // Two equal purchases compete for one cancellation. This one, 30 days before the storno of 1
    // April, is taken; the one a day earlier stays.
    std::int64_t cancelled = op({.folder = "a", .date = "2024-03-02", .amount = "-1000.00", .description = "Покупка"});
    std::int64_t storno = op({.folder = "a", .date = "2024-04-01", .amount = "1000.00", .description = "  ОТМЕНА покупки"});
    // 1 February to 3 March 2024 is 31 days, so the storno below does not reach this purchase
    // despite the equal amount.
    std::int64_t far = op({.folder = "a", .date = "2024-02-01", .amount = "-300.00", .description = "Покупка"});
    std::int64_t late_storno = op({.folder = "a", .date = "2024-03-03", .amount = "300.00", .description = "Сторно"});
    op({.folder = "a", .date = "2024-04-02", .amount = "25.00", .kind = "refund", .description = "Возврат"});
    std::int64_t org = op({.folder = "a", .date = "2024-04-02", .amount = "-10.00",
                           .description = "Оплата по счёту 40702810900000012345"});
    t.exec(fmt::format("UPDATE operation SET time = '10:00' WHERE id = {}", org));
    auto book = testing::load_book(t);

    marks::Cancelled set = marks::cancelled(book.ops);
    // A storno belongs to the set even when no purchase was found for it, as late_storno shows.
    // The leading blanks and capitals of "ОТМЕНА" do not hide the first one.
    EXPECT_EQ(set, (marks::Cancelled{cancelled, storno, late_storno}));
    EXPECT_FALSE(set.contains(kept));
    EXPECT_FALSE(set.contains(far));

    // The period opens in January so that the February and March rows count in the totals too.
    auto page = operations(t.db(), book, OpsQuery{.start = "2024-01-01", .end = "2024-04-30"});
    ASSERT_TRUE(page) << page.error();
    ASSERT_GE(page->items.size(), 3u);
    EXPECT_EQ(page->items[0].id, org);  // a time sorts before none on the same date
    EXPECT_EQ(page->items[0].party, "");
    EXPECT_TRUE(page->items[0].party_unnamed);
    EXPECT_EQ(page->items[1].mark, "refund");
    // A refund brings money in but stays on the spending side, where it lowers the sum.
    EXPECT_FALSE(page->items[1].income_side);
    EXPECT_EQ(page->items[2].mark, "cancel");
    // Spending of the kept purchase, the far one and the service payment; the refund reduces it.
    EXPECT_EQ(page->totals.spending_rub, "-1285.00");
    // Three purchases and the refund make 4 rows: -1000 - 300 - 10 + 25 = -1285. The cancelled
    // purchase and both stornos add nothing to either figure.
    EXPECT_EQ(page->totals.spending, 4u);
}

TEST(Operations, CutsToTheLimitButCountsEveryMatch) {
    TestDb t;
    t.account("a", "Карта");
    std::int64_t statement = t.statement("a", "a", "2024-04-01", "2024-04-30");
    // 700 is 23 times 30 plus 10, so days 1 to 10 get 24 operations and the rest 23. The
    // descriptions alternate between Latin and Cyrillic spellings, and one needle must find both.
    for (int i = 0; i < 700; ++i)
        t.op({.folder = "a", .date = fmt::format("2024-04-{:02}", 1 + i % 30), .amount = "-1.50",
              .description = i % 2 ? "PYATEROCHKA 77" : "Пятёрочка", .statement = statement});
    auto book = testing::load_book(t);
    OpsQuery q = april();
    q.text = "пятерочка";
    auto page = operations(t.db(), book, q);
    ASSERT_TRUE(page) << page.error();
    EXPECT_EQ(page->total, 700u);
    EXPECT_EQ(page->items.size(), 500u);
    EXPECT_EQ(page->totals.spending_rub, "-1050.00");
    // The newest 500: 23 a day from the 30th down to the 11th, the 24 of the 10th, 16 of the 9th.
    EXPECT_EQ(page->items.front().date, "2024-04-30");
    EXPECT_EQ(page->items.back().date, "2024-04-09");
    // Zero asks for no rows, unlike an absent limit, which gave 500 above; the matches are still
    // counted. The needle is now an amount, and "1,5" finds 1.50 despite the comma and the missing
    // zero.
    q.limit = 0;
    q.text = "1,5";
    page = operations(t.db(), book, q);
    ASSERT_TRUE(page) << page.error();
    EXPECT_EQ(page->total, 700u);
    EXPECT_TRUE(page->items.empty());
}

// The book's stored texts are searched in the forms the book keeps, made by its first search; a
// needle with a blank is tested on the joined texts of an operation.
TEST(Operations, SearchFindsEveryFormAndTheSameAgain) {
    TestDb t;
    t.account("a", "Карта");
    auto op = [&](const char* description) {
        return t.op({.folder = "a", .date = "2024-04-05", .amount = "-10.00", .description = description});
    };
    std::int64_t latin = op("PYATEROCHKA 77 MOSCOW");
    std::int64_t cyrillic = op("Пятёрочка у дома");
    std::int64_t borsch = op("BORSHCH CAFE");
    std::int64_t xerox = op("Ксерокс копии");
    op("Магнит");
    auto book = testing::load_book(t);
    struct Case {
        const char* needle;
        std::vector<std::int64_t> found;
    };
    // The first round makes the book's search forms and the second reads them again, so both must
    // give the same answers.
    for (int round = 0; round < 2; ++round) {
        // "77 mos" runs across a blank and stops inside a word, while "у дома пятерочка" has the
        // right words in the wrong order and finds nothing.
        for (const Case& c : std::initializer_list<Case>{
                 {"пятерочка", {latin, cyrillic}},
                 {"gznthjxrf", {latin, cyrillic}},
                 {"ПЯТЁРОЧКА У", {cyrillic}},
                 {"pyaterochka 77", {latin}},
                 {"77 mos", {latin}},
                 {"борщ", {borsch}},
                 {"xerox", {xerox}},
                 {"у дома пятерочка", {}},
             }) {
            SCOPED_TRACE(c.needle);
            OpsQuery q = april();
            q.text = c.needle;
            auto page = operations(t.db(), book, q);
            ASSERT_TRUE(page) << page.error();
            std::vector<std::int64_t> ids;
            for (const OpView& v : page->items) ids.push_back(v.id);
            // The page comes newest first, whereas the expected ids are written in order of
            // insertion.
            std::ranges::sort(ids);
            EXPECT_EQ(ids, c.found);
        }
    }
}

// A needle with a blank finds what it finds in the operation's texts joined with blanks
// (description, party, category, the other account's name), also across a category too long to be
// joined whole: the page is the one a search of each row's join gives.
TEST(Operations, SearchWithABlankIsTheSearchOfTheJoinedTexts) {
    TestDb t;
    t.account("a", "Карта");
    t.account("b", "Вклад мой");
    // About five thousand letters lie between the first and last words, so a needle can touch
    // either end of the name but not span it.
    const std::string long_name = "Супермаркеты " + std::string(5000, 'z') + " конец";
    t.exec("INSERT INTO category (name, kind, position) VALUES ('Еда вне дома', 'spending', 100), ('" + long_name +
           "', 'spending', 101)");
    t.exec("INSERT INTO category_rule (category, pattern) SELECT id, 'CAFE' FROM category WHERE name = 'Еда вне дома'");
    t.exec("INSERT INTO category_rule (category, pattern) SELECT id, 'MARKET' FROM category WHERE name LIKE 'Супер%'");
    auto op = [&](const char* folder, const char* amount, const char* kind, const char* description) {
        return t.op({.folder = folder, .date = "2024-04-05", .amount = amount, .kind = kind, .description = description});
    };
    std::int64_t cafe = op("a", "-10.00", "", "CAFE PUSHKIN");
    std::int64_t market = op("a", "-20.00", "", "MARKET 24");
    std::int64_t other_market = op("a", "-30.00", "", "MARKET 7");
    const std::string long_description = "MARKET " + std::string(3000, 'q') + " END";
    // Here the description is long as well, so a needle can match across the border of two long
    // texts.
    std::int64_t long_market = op("a", "-50.00", "", long_description.c_str());
    std::int64_t transfer = op("a", "-40.00", "transfer_out", "Перевод себе");
    op("b", "40.00", "transfer_in", "Перевод себе");
    auto book = testing::load_book(t);
    auto every = operations(t.db(), book, april());
    ASSERT_TRUE(every) << every.error();
    // Six operations give five rows, because the incoming leg of the transfer is shown beside the
    // outgoing one.
    ASSERT_EQ(every->items.size(), 5u);
    ASSERT_TRUE(std::ranges::any_of(every->items, [&](const OpView& v) { return v.category == long_name; }))
        << "the rule put the long category on the markets";
    struct Case {
        const char* needle;
        std::vector<std::int64_t> found;
    };
    // Blanks count exactly. An empty party leaves two blanks between description and category, so
    // "pushkin  еда" matches and the same needle with one blank does not. The transfer has neither
    // party nor category, hence three blanks before "вклад мой". The blank ending "zz конец "
    // matches the separator before an empty account name.
    for (const Case& c : std::initializer_list<Case>{
             {"pushkin еда", {}},
             {"pushkin  еда", {cafe}},
             {"cafe pushkin  еда вне", {cafe}},
             {"pushkin  eda vne", {cafe}},
             {"24  супермаркеты", {market}},
             {"market 7  супермаркеты zzz", {other_market}},
             {"market  супермаркеты", {}},
             {"zzz конец", {market, other_market, long_market}},
             {"zz конец ", {market, other_market, long_market}},
             {"qq end  супермаркеты zz", {long_market}},
             {"qq end  супермаркеты zz конец", {}},
             {"конец вклад", {}},
             {"себе   вклад мой", {transfer}},
             {"zzzz zzzz", {}},
             {"z z", {}},
         }) {
        SCOPED_TRACE(c.needle);
        OpsQuery q = april();
        q.text = c.needle;
        auto page = operations(t.db(), book, q);
        ASSERT_TRUE(page) << page.error();
        std::vector<std::int64_t> ids, joined;
        for (const OpView& v : page->items) ids.push_back(v.id);
        auto needle = search::Needle::parse(c.needle);
        for (const OpView& v : every->items) {
            std::string other = v.counterpart ? std::string(v.counterpart->account_name.view()) : "";
            // The reference result: four texts with a blank between them, where empty texts keep
            // their separators. Changing the order or the separators here would change what the
            // feed is compared with.
            if (needle->text(fmt::format("{} {} {} {}", v.description, v.party.view(), v.category.view(), other)))
                joined.push_back(v.id);
        }
        std::ranges::sort(ids);
        std::ranges::sort(joined);
        EXPECT_EQ(ids, c.found);
        // The hand-written ids above fix the right answer; this second comparison ties the feed to
        // the plain search of the joined texts.
        EXPECT_EQ(ids, joined);
    }
}

}  // namespace
}  // namespace vornelok::view::operations
