/*
 * Checks the directory reply through its JSON form, once for a fresh database and once for a
 * filled one. The filled fixture mixes ordinary rows with broken ones, such as an alias for a
 * contract that does not exist and a proposal for an unknown category, to show that the view still
 * answers. Whole sections are compared as dumped text, so field order, list order and generated
 * ids all matter. The ids follow from the order of the inserts in the fixture.
 */
#include "core/view/directory.hpp"

#include <gtest/gtest.h>

#include "core/accounts.hpp"
#include "core/parsers.hpp"
#include "core/testing/book.hpp"

namespace vornelok::view::directory {
namespace {

using testing::TestDb;

// The owner's entry is the same in both tests, since the filled fixture adds nothing to that
// party.
constexpr const char* kOwner =
    R"({"id":1,"label":"Личный","owner":true,"incoming":"income","category":null,"distribute":false,)"
    R"("pay_days":"","untracked":false,"bank":"","operations":0,"aliases":[]})";

// Nothing is inserted here, so the owner and the categories must already be in a fresh test
// database.
TEST(Directory, EmptyDatabaseListsOnlyTheOwnerAndTheCategories) {
    TestDb t;
    auto got = directory(t.db(), testing::load_book(t));
    ASSERT_TRUE(got) << got.error();
    Json json = *got;
    EXPECT_EQ(json["accounts"].dump(), "[]");
    EXPECT_EQ(json["parties"].dump(), std::string("[") + kOwner + "]");
    EXPECT_EQ(json["cards"].dump(), "[]");
    EXPECT_EQ(json["proposals"].dump(), "[]");
    EXPECT_FALSE(json["categories"].empty());
}

// Has to be a number that classify() recognises, because the listing test dereferences its result
// without a check.
constexpr std::string_view kSalary = "40817810000000000001";

struct Filled {
    TestDb t;
    std::int64_t books = 0;
    Filled() {
        t.account("b", "Второй", "alfa");
        t.account("a", "Основной");
        // The positions run against the order of creation: "b" is added first but must be listed
        // second.
        t.exec("UPDATE account SET position = 2 WHERE folder = 'b'");
        t.exec("UPDATE account SET position = 1 WHERE folder = 'a'");
        t.contract(std::string(kSalary), "a");
        t.contract("ABC123", "a");
        t.contract("40817810000000000002", "b");
        // Booking and operation days are crossed on purpose. The latest booking day is 2024-03-05,
        // from the operation dated 2024-03-01; taking the operation date instead would give
        // 2024-03-04.
        t.op({.folder = "a", .date = "2024-03-01", .amount = "-10.00", .book_date = "2024-03-05",
              .description = "Оплата РОМАШКА", .contract = std::string(kSalary)});
        t.op({.folder = "a", .date = "2024-03-04", .amount = "-20.00", .book_date = "2024-03-02",
              .description = "Оплата РОМАШКА", .contract = std::string(kSalary)});
        // One party has a stored incoming value and one has null, which covers both the plain
        // value and the fallback to "income".
        t.exec("INSERT INTO party (id, label, incoming) VALUES (2, 'Ромашка', 'refund'), (3, 'Аптека', NULL)");
        t.exec("INSERT INTO alias (pattern, party) VALUES ('ромашка', 2)");
        t.exec("INSERT INTO alias (pattern, contract) VALUES ('re:Зарплата', '40817810000000000001')");
        // Rows the schema forbids but another program may have written.
        t.exec("PRAGMA ignore_check_constraints = ON");
        // Needed for the rows that point at a missing contract or category. Both checks are
        // switched back on at the end of the constructor.
        t.exec("PRAGMA foreign_keys = OFF");
        // Takes alias id 3 but belongs to no listed contract, so it must not appear anywhere in
        // the reply.
        t.exec("INSERT INTO alias (pattern, contract) VALUES ('сирота', 'NO-SUCH')");
        // Names a party and a contract at once. The expected output shows it under the party only,
        // with id 4, and leaves ABC123 without aliases.
        t.exec("INSERT INTO alias (pattern, party, contract) VALUES ('аптека', 3, 'ABC123')");
        t.exec("INSERT INTO card (tail, holder) VALUES ('1234', 'Жена'), ('default', 'Я'), ('0007', 'Сын')");
        t.exec("INSERT INTO category (name, kind, position) VALUES ('Книги', 'spending', 100)");
        // Has to be read straight after the category insert, since the next insert replaces the
        // value.
        books = t.db().last_insert_rowid();
        std::string id = std::to_string(books);
        t.exec("INSERT INTO category_rule (category, pattern) VALUES (" + id + ", 're:КНИГ'), (" + id + ", 'книжн')");
        // Four proposals cover four outcomes: a fingerprint that matches no operation, a pattern
        // that is not a valid regular expression, a category that does not exist, and a pattern
        // that matches both operations.
        t.exec("INSERT INTO proposal (created, category, account, fp, note) VALUES ('2024-04-01', " + id +
               ", 'a', 'nope', 'нет такой')");
        t.exec("INSERT INTO proposal (created, category, pattern) VALUES ('2024-04-02', " + id + ", 're:(')");
        t.exec("INSERT INTO proposal (created, category, pattern) VALUES ('2024-04-03', 999999, 'РОМАШКА')");
        t.exec("INSERT INTO proposal (created, category, pattern) VALUES ('2024-04-04', " + id + ", 'РОМАШКА')");
        t.exec("PRAGMA foreign_keys = ON");
        t.exec("PRAGMA ignore_check_constraints = OFF");
    }
};

TEST(Directory, ListsAccountsPartiesCardsAndProposals) {
    Filled f;
    // The label has to equal that of party row 2, because the view joins counts by label. That
    // gives Ромашка its 2 operations, while Аптека, which is not in this registry, stays at 0.
    auto book = testing::load_book(f.t, R"({"parties": [{"label": "Ромашка", "aliases": ["ромашка"]}]})");
    auto got = directory(f.t.db(), book);
    ASSERT_TRUE(got) << got.error();
    Json json = *got;
    // The kind and the bank names are taken from the production functions, so this test does not
    // depend on their wording.
    std::string kind = ::vornelok::accounts::classify(kSalary)->kind;
    EXPECT_EQ(json["accounts"].dump(),
              R"([{"folder":"a","bank":"sber","bank_name":")" + parsers::bank_name("sber") +
                  R"(","name":"Основной","archived":false,"contracts":[)"
                  R"({"number":"40817810000000000001","kind":")" + kind +
                  R"(","operations":2,"last_day":"2024-03-05","aliases":[{"id":2,"pattern":"re:Зарплата"}]},)"
                  R"({"number":"ABC123","kind":"счёт","operations":0,"last_day":null,"aliases":[]}]},)"
                  R"({"folder":"b","bank":"alfa","bank_name":")" + parsers::bank_name("alfa") +
                  R"(","name":"Второй","archived":false,"contracts":[)"
                  R"({"number":"40817810000000000002","kind":")" + kind +
                  R"(","operations":0,"last_day":null,"aliases":[]}]}])");
    EXPECT_EQ(json["parties"].dump(),
              std::string("[") + kOwner +
                  R"(,{"id":3,"label":"Аптека","owner":false,"incoming":"income","category":null,"distribute":false,)"
                  R"("pay_days":"","untracked":false,"bank":"","operations":0,"aliases":[{"id":4,"pattern":"аптека"}]},)"
                  R"({"id":2,"label":"Ромашка","owner":false,"incoming":"refund","category":null,"distribute":false,)"
                  R"("pay_days":"","untracked":false,"bank":"","operations":2,"aliases":[{"id":1,"pattern":"ромашка"}]}])");
    EXPECT_EQ(json["cards"].dump(),
              R"([{"tail":"0007","holder":"Сын"},{"tail":"1234","holder":"Жена"},{"tail":"default","holder":"Я"}])");

    const Json& books = json["categories"].back();
    EXPECT_EQ(books["name"], "Книги");
    // The rule ids are read back from the reply and only their order is checked: "книжн" was
    // inserted second, has the larger id and is still listed first.
    EXPECT_EQ(books["rules"].dump(), R"([{"id":)" + std::to_string(books["rules"][0]["id"].get<int>()) +
                                         R"(,"pattern":"книжн"},{"id":)" +
                                         std::to_string(books["rules"][1]["id"].get<int>()) + R"(,"pattern":"re:КНИГ"}])");
    EXPECT_GT(books["rules"][0]["id"].get<int>(), books["rules"][1]["id"].get<int>());

    const Json& proposals = json["proposals"];
    // Three of the four are listed, as the one with the unknown category is dropped. Index 2 is
    // therefore the fourth row inserted.
    ASSERT_EQ(proposals.size(), 3u) << proposals.dump();
    EXPECT_EQ(proposals[0].dump(),
              R"({"id":1,"created":"2024-04-01","category_id":)" + std::to_string(f.books) +
                  R"(,"category":"Книги","pattern":null,"note":"нет такой","affected":0,"changes":[],"manual":0,"missing":true})");
    EXPECT_EQ(proposals[1]["pattern"], "re:(");
    // The broken pattern stays in the list with nothing affected instead of failing the whole
    // reply.
    EXPECT_EQ(proposals[1]["affected"], 0);
    EXPECT_EQ(proposals[2]["affected"], 2);
    EXPECT_EQ(proposals[2]["missing"], false);
    EXPECT_EQ(proposals[2]["changes"][0]["description"], "Оплата РОМАШКА");
}

}  // namespace
}  // namespace vornelok::view::directory
