/*
 * Tests how a bank statement gets into the store: the fingerprint of an operation, the hash of a
 * file, the range a statement covers, and the day-by-day choice to write, replace, keep or refuse.
 * The fixture turns short rows into statements, hands them to import_statement with an in-memory
 * registry, and reads the tables back over its own connection. The database belongs to one test,
 * so tests that loop over cases clear the tables before each case. Within a case, imports need
 * different hash texts, because a hash already stored ends the import before its days are
 * compared.
 */
#include "core/store/import.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <numeric>
#include <set>
#include <thread>

#include <fmt/ranges.h>

#include <sodium.h>

#include "core/store.hpp"
#include "core/store/schema.hpp"
#include "core/testing/db.hpp"

namespace vornelok::store::import::import_test {
namespace {

namespace fs = std::filesystem;

Date ymd(int y, unsigned m, unsigned d) { return Date(std::chrono::year(y), std::chrono::month(m), std::chrono::day(d)); }

// Hashes the expected text in one libsodium call, so the expected value does not pass through
// fingerprint(). It shares hex() with the tested code, which has its own test below.
std::string sha256_text(std::string_view text) {
    std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
    crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(text.data()), text.size());
    return hex(digest);
}

// The spaces around the description are deliberate: they must survive into the fingerprint. Each
// call returns a fresh operation with its optional fields unset, so a test can change one field
// and compare.
statement::Operation purchase() {
    auto op = statement::Operation::make(ymd(2024, 1, 5), *Decimal::parse("-1500.00"), " Покупка | MAGAZIN ");
    return op;
}

TEST(Fingerprint, HashesTheEightFieldsExactly) {
    // `text` is the exact string expected before hashing: date, book date, time, amount, operation
    // amount, operation currency, document id and description, joined by "|". An absent optional
    // field is spelled "None".
    struct Case { std::string_view name; statement::Operation op; std::string_view text; };
    auto full = purchase();
    full.book_date = ymd(2024, 1, 6);
    full.time = "12:30";
    // One decimal place on purpose: the key text must carry "-15.5" as given, not padded to
    // "-15.50".
    full.op_amount = *Decimal::parse("-15.5");
    full.op_currency = "USD";
    full.doc_id = "A-1";
    full.card = "1234";            // not part of the key
    full.kind = "card_purchase";   // not part of the key
    // An empty description leaves nothing after the last "|", unlike an absent field, which would
    // read "None".
    auto half = statement::Operation::make(ymd(2024, 2, 29), *Decimal::parse("0.50"), "");
    auto whole = statement::Operation::make(ymd(2024, 2, 29), *Decimal::parse("7"), "x");
    for (const auto& c : std::initializer_list<Case>{
             {"absent fields", purchase(), "2024-01-05|None|None|-1500.00|None|None|None| Покупка | MAGAZIN "},
             {"every field", full, "2024-01-05|2024-01-06|12:30|-1500.00|-15.5|USD|A-1| Покупка | MAGAZIN "},
             {"fraction below one", half, "2024-02-29|None|None|0.50|None|None|None|"},
             {"no fraction", whole, "2024-02-29|None|None|7|None|None|None|x"},
         }) {
        SCOPED_TRACE(c.name);
        auto got = fingerprint(c.op);
        // A SHA-256 digest has 32 bytes, and two hex digits for each make 64 characters.
        EXPECT_EQ(got.size(), 64u);
        EXPECT_EQ(got, sha256_text(c.text));
    }
}

TEST(Fingerprint, KnownDigestOfTheStoredForm) {
    // The fingerprint is a stored key; pin one digest so the text form can never drift.
    EXPECT_EQ(sha256_text("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // The two operations differ in one respect at a time. First the outer spaces of the
    // description go, then the amount is -1500.0 instead of -1500.00. The amounts are equal as
    // numbers, but the key is built from text, so the fingerprints must differ.
    auto a = purchase();
    auto b = purchase();
    b.description = "Покупка | MAGAZIN";
    EXPECT_NE(fingerprint(a), fingerprint(b));
    // Starts again from a fresh purchase, so that the amount is the sole difference and the
    // earlier description change cannot explain the result.
    b = purchase();
    b.amount = *Decimal::parse("-1500.0");
    EXPECT_NE(fingerprint(a), fingerprint(b));
}

TEST(Hex, TwoLowercaseDigitsPerByte) {
    // 0x00 and 0x0f need a leading zero, 0xa0 a trailing one, and the letters must be lowercase. A
    // dropped zero would shift the digits that follow and could make different bytes look alike.
    const unsigned char bytes[] = {0x00, 0x0f, 0xa0, 0xff};
    EXPECT_EQ(hex(bytes), "000fa0ff");
    EXPECT_EQ(hex(std::span<const unsigned char>()), "");
}

TEST(Sha256File, HashesBytesOrNamesThePath) {
    testing::TempDir temp;
    const auto& dir = temp.path();
    auto file = dir / "a.pdf";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is hashed.
    std::ofstream(file, std::ios::binary) << "abc";
    auto got = sha256_file(file);
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(*got, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

    auto missing = sha256_file(dir / "missing.pdf");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), (dir / "missing.pdf").string() + ": No such file or directory");

    // For a directory just the path prefix is checked, which leaves the wording of the system's
    // reason open.
    auto folder = sha256_file(dir);
    ASSERT_FALSE(folder);
    EXPECT_TRUE(folder.error().starts_with(dir.string() + ": ")) << folder.error();
}

// The covered range ends at the earlier of the period's end and the formation date, or at the
// period's end when no formation date is known. For a period up to 31 January, formation on the
// 15th gives the 15th, while formation on 2 February still gives the 31st.
TEST(CoveredTo, FormationDateOnlyWhenEarlier) {
    statement::Statement s;
    s.period_from = ymd(2024, 1, 1);
    s.period_to = ymd(2024, 1, 31);
    EXPECT_EQ(covered_to(s), ymd(2024, 1, 31));
    s.created = ymd(2024, 1, 15);
    EXPECT_EQ(covered_to(s), ymd(2024, 1, 15));
    s.created = ymd(2024, 1, 31);
    EXPECT_EQ(covered_to(s), ymd(2024, 1, 31));
    s.created = ymd(2024, 2, 2);
    EXPECT_EQ(covered_to(s), ymd(2024, 1, 31));
}


// A fresh database with one account of two contracts ("40817…0001" and "40817…0002").
class StoreImport : public ::testing::Test {
protected:
    static constexpr std::string_view kContract = "40817810000000000001";
    static constexpr std::string_view kFolder = "sber/karta";

    // Both contract numbers lead to the same folder, which makes them one account. This fills the
    // registry alone; the account row in the database appears with a successful import.
    void SetUp() override {
        for (auto number : {kContract, std::string_view("40817810000000000002")}) {
            vornelok::registry::Account account{
                .bank = "sber", .number = std::string(number), .folder = std::string(kFolder), .name = "Карта"};
            registry_.accounts.emplace(std::string(number), std::move(account));
        }
    }
    // Short form for january(): a day number of January 2024 and no separate processing date.
    struct Op {
        unsigned day;
        std::string_view amount;
        std::string_view text = "покупка";
    };

    // An operation dated `date`, processed on `book` when given.
    struct Row {
        Date date;
        std::optional<Date> book;
        std::string_view amount;
        std::string_view text = "покупка";
    };

    // Amount texts are dereferenced straight after parsing, so each must be a valid decimal.
    // Opening, closing and dated balance stay unset, and a test that needs them assigns them
    // afterwards.
    static statement::Statement statement_of(Date from, Date to, std::optional<Date> created,
                                             const std::vector<Row>& rows) {
        statement::Statement s;
        s.bank = "sber";
        s.contract = kContract;
        s.currency = "RUB";
        s.period_from = from;
        s.period_to = to;
        s.created = created;
        for (const auto& row : rows) {
            s.operations.push_back(statement::Operation::make(row.date, *Decimal::parse(row.amount), row.text));
            // Set after make(), which does not take it. With no processing date the row is stored
            // under the operation date; with one, under the processing date, so a purchase of 31
            // January processed on 1 February lands on 1 February.
            s.operations.back().book_date = row.book;
        }
        return s;
    }

    // A January statement of kContract; `created` as a January day, 0 for none.
    static statement::Statement january(unsigned from, unsigned to, unsigned created, std::vector<Op> ops) {
        std::vector<Row> rows;
        for (const auto& op : ops) rows.push_back({ymd(2024, 1, op.day), std::nullopt, op.amount, op.text});
        // The formation day decides how far the statement reaches: january(1, 31, 15, ...) has a
        // period up to the 31st but covers days up to the 15th, and the 15th itself may be
        // incomplete.
        return statement_of(ymd(2024, 1, from), ymd(2024, 1, to),
                            created ? std::optional(ymd(2024, 1, created)) : std::nullopt, rows);
    }

    // The path is the same for every call, so `sha` is what tells one imported file from another.
    Result<Stored> store(const statement::Statement& s, std::string_view sha) {
        return import_statement(test_db_.db(), s, registry_, sha, std::string("statement/sber/karta/x.pdf"));
    }

    // Returns the first column of the first row. A value that cannot be read becomes -1, which no
    // expected count equals.
    std::int64_t count(std::string_view sql) {
        auto q = test_db_.db().prepare(sql);
        EXPECT_TRUE(q) << q.error();
        EXPECT_TRUE(q->step().value_or(false));
        return q->integer(0).value_or(-1);
    }

    // The stored operations as "day amount text" in booking order, a day's rows in insertion order.
    std::vector<std::string> stored() {
        std::vector<std::string> out;
        // Amounts are stored as integers in hundredths, so "-10.50" comes back as -1050. Ordering
        // by id within a day makes the order of insertion visible to the comparison.
        auto q = test_db_.db().prepare("SELECT book_date, amount, description FROM operation ORDER BY book_date, id");
        EXPECT_TRUE(q);
        while (q->step().value_or(false))
            out.push_back(fmt::format("{} {} {}", *q->text(0), *q->integer(1), *q->text(2)));
        return out;
    }

    // The same rows sorted, where the order of insertion does not matter.
    std::vector<std::string> stored_sorted() {
        // The text starts with an ISO date, so sorting it keeps the days in calendar order. Within
        // a day the order is that of characters, not of amounts.
        auto rows = stored();
        std::ranges::sort(rows);
        return rows;
    }

    testing::TestDb test_db_;
    vornelok::registry::Registry registry_;
};

TEST_F(StoreImport, WritesStatementOperationsAndAccount) {
    // Two operations share the 3rd, so the comparison also proves that a day's rows keep the order
    // of the statement.
    auto s = january(1, 31, 0, {{3, "-10.50", "кофе"}, {3, "100.00", "зарплата"}, {5, "-1.00"}});
    s.opening = *Decimal::parse("5.00");
    s.closing = *Decimal::parse("93.50");
    auto got = store(s, "sha-1");
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(got->status, Stored::Status::stored);
    EXPECT_EQ(got->added, 3u);
    EXPECT_EQ(got->replaced, 0u);
    EXPECT_EQ(got->kept, 0u);
    // The statement carries opening and closing amounts but no dated balance, so no snapshot day
    // is reported.
    EXPECT_FALSE(got->snapshot);
    EXPECT_EQ(stored(), (std::vector<std::string>{"2024-01-03 -1050 кофе", "2024-01-03 10000 зарплата",
                                                  "2024-01-05 -100 покупка"}));
    auto q = test_db_.db().prepare(R"sql(SELECT account, contract, currency, period_from, covered_to, created, opening, closing,
                                       file_sha256, file_path, length(imported_at) FROM statement)sql");
    // Columns are read by position below, so the SELECT list and the indexes must change together.
    ASSERT_TRUE(q && q->step().value_or(false));
    EXPECT_EQ(*q->text(0), kFolder);
    EXPECT_EQ(*q->text(1), kContract);
    EXPECT_EQ(*q->text(2), "RUB");
    EXPECT_EQ(*q->text(3), "2024-01-01");
    // No formation date was given, so coverage runs to the end of the period and the `created`
    // column is null.
    EXPECT_EQ(*q->text(4), "2024-01-31");
    EXPECT_TRUE(q->is_null(5));
    EXPECT_EQ(*q->integer(6), 500);
    EXPECT_EQ(*q->integer(7), 9350);
    EXPECT_EQ(*q->text(8), "sha-1");
    EXPECT_EQ(*q->text(9), "statement/sber/karta/x.pdf");
    // The import time differs from run to run, so its length is checked instead of its value.
    EXPECT_EQ(*q->integer(10), 19);
    EXPECT_EQ(count("SELECT count(*) FROM account WHERE folder = 'sber/karta' AND bank = 'sber' AND name = 'Карта' "
                    "AND kind = 'счёт физлица'"),
              1);
    EXPECT_EQ(count("SELECT count(*) FROM operation WHERE statement_id = 1 AND account = 'sber/karta' AND "
                    "currency = 'RUB' AND length(fp) = 64"),
              3);
}

// Copies of one statement stored at once from their own connections and threads: each waits
// for the one before and then finds its days stored, so the operations are written once.
TEST_F(StoreImport, CopiesImportedAtOnceStoreTheOperationsOnce) {
    constexpr int kCopies = 4;
    auto s = january(1, 31, 0, {{3, "-10.50", "кофе"}, {4, "100.00", "зарплата"}, {5, "-1.00"}});
    // Both vectors get their full size before the threads start, and each thread writes its own
    // slot, so no lock is needed and no element moves.
    std::vector<std::string> errors(kCopies);
    std::vector<std::size_t> added(kCopies);
    std::vector<std::thread> imports;
    for (int i = 0; i < kCopies; ++i) {
        // `i` is captured by value because the loop changes it while the threads run; the rest is
        // shared by reference and outlives them, as they are joined below.
        imports.emplace_back([&, i] {
            auto db = schema::connect(test_db_.file());
            // Each copy gets its own hash. With a shared one the later copies would be answered as
            // known files, and the comparison of days under concurrency would go untested.
            auto got = db ? import_statement(*db, s, registry_, fmt::format("sha-{}", i), std::nullopt)
                          : Result<Stored>(std::unexpected(db.error()));
            if (got) added[i] = got->added;
            else errors[i] = got.error();
        });
    }
    for (auto& import : imports) import.join();
    for (const auto& error : errors) EXPECT_EQ(error, "");
    // Whichever thread comes first adds 3 and the others add 0. Checking the sum keeps the test
    // independent of the order in which they run.
    EXPECT_EQ(std::accumulate(added.begin(), added.end(), std::size_t{0}), 3u);
    // A copy whose days are already stored still leaves its own statement row.
    EXPECT_EQ(count("SELECT count(*) FROM statement"), kCopies);
    EXPECT_EQ(count("SELECT count(*) FROM operation"), 3);
}

TEST_F(StoreImport, SameHashIsKnownAndWritesNothing) {
    auto s = january(1, 31, 0, {{3, "-10.00"}});
    ASSERT_TRUE(store(s, "sha-1"));
    // The content differs from the first import and would conflict if its days were compared. The
    // result is still `known`, which shows that the hash is looked up first.
    auto again = store(january(1, 31, 0, {{4, "-99.00"}}), "sha-1");
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(again->status, Stored::Status::known);
    EXPECT_EQ(again->added, 0u);
    EXPECT_EQ(count("SELECT count(*) FROM statement"), 1);
    EXPECT_EQ(count("SELECT count(*) FROM operation"), 1);
}

TEST_F(StoreImport, EqualDaysAddOnlyAStatementRow) {
    // The two identical operations on the 3rd must count as two on both sides: collapsing them
    // would lose a real purchase, and failing to pair them would add rows on the second import.
    auto s = january(1, 31, 0, {{3, "-10.00"}, {3, "-10.00"}, {9, "20.00"}});
    ASSERT_TRUE(store(s, "sha-1"));
    auto again = store(s, "sha-2");
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(again->status, Stored::Status::stored);
    EXPECT_EQ(again->added, 0u);
    EXPECT_EQ(again->replaced, 0u);
    EXPECT_EQ(again->kept, 0u);
    EXPECT_EQ(count("SELECT count(*) FROM statement"), 2);
    EXPECT_EQ(count("SELECT count(*) FROM operation"), 3);
}

// Each case stores `first`, then imports `second` and checks the decision day by day.
TEST_F(StoreImport, DecidesEachDayByCoverage) {
    // The counts describe the second import. `rows` has two readings, chosen by `status`, and the
    // loop below branches on that.
    struct Case {
        std::string_view name;
        statement::Statement first;
        statement::Statement second;
        Stored::Status status;
        std::size_t added, replaced, kept;
        std::vector<std::string> rows;  // stored afterwards (or the conflict days as ISO dates)
    };
    // A day is partial when the statement was formed on it, and full when coverage reaches past it
    // or no formation date cuts the period short. A full version replaces a differing partial one,
    // a partial one yields to a full one, and two differing full ones conflict. In the first case
    // the 2nd is equal and left alone, the 15th is rewritten with two rows and the 20th adds one,
    // so `added` is 3.
    std::vector<Case> cases{
        {"mid-month then full month: 15th replaced, later days written",
         january(1, 31, 15, {{2, "-1.00"}, {15, "-2.00"}}),
         january(1, 31, 0, {{2, "-1.00"}, {15, "-2.00"}, {15, "-3.00"}, {20, "-4.00"}}),
         Stored::Status::stored, 3, 1, 0,
         {"2024-01-02 -100 покупка", "2024-01-15 -200 покупка", "2024-01-15 -300 покупка", "2024-01-20 -400 покупка"}},
        {"mid-month then full month with equal 15th: left alone",
         january(1, 31, 15, {{2, "-1.00"}, {15, "-2.00"}}),
         january(1, 31, 0, {{2, "-1.00"}, {15, "-2.00"}, {20, "-4.00"}}),
         Stored::Status::stored, 1, 0, 0,
         {"2024-01-02 -100 покупка", "2024-01-15 -200 покупка", "2024-01-20 -400 покупка"}},
        {"full month then mid-month with fewer on the 15th: kept",
         january(1, 31, 0, {{2, "-1.00"}, {15, "-2.00"}, {15, "-3.00"}}),
         january(1, 31, 15, {{2, "-1.00"}, {15, "-2.00"}}),
         Stored::Status::stored, 0, 0, 1,
         {"2024-01-02 -100 покупка", "2024-01-15 -200 покупка", "2024-01-15 -300 покупка"}},
        {"two full versions of a day: conflict",
         january(1, 31, 0, {{2, "-1.00"}, {7, "-2.00"}}),
         january(1, 31, 0, {{2, "-1.50"}, {7, "-2.00"}, {9, "-5.00"}}),
         Stored::Status::conflict, 0, 0, 0, {"2024-01-02", "2024-01-09"}},
        {"one of two identical purchases: a different day",
         january(1, 31, 0, {{4, "-1.00"}, {4, "-1.00"}}),
         january(1, 31, 0, {{4, "-1.00"}}),
         Stored::Status::conflict, 0, 0, 0, {"2024-01-04"}},
        {"quiet stored full day, new operations: conflict",
         january(1, 31, 0, {{2, "-1.00"}}),
         january(1, 31, 0, {{2, "-1.00"}, {10, "-7.00"}}),
         Stored::Status::conflict, 0, 0, 0, {"2024-01-10"}},
        {"quiet stored full day, new partial: kept",
         january(1, 31, 0, {{2, "-1.00"}}),
         january(1, 31, 10, {{2, "-1.00"}, {10, "-7.00"}}),
         Stored::Status::stored, 0, 0, 1, {"2024-01-02 -100 покупка"}},
        {"quiet stored partial day: written",
         january(1, 31, 10, {{2, "-1.00"}}),
         january(1, 31, 0, {{2, "-1.00"}, {10, "-7.00"}}),
         Stored::Status::stored, 1, 0, 0, {"2024-01-02 -100 покупка", "2024-01-10 -700 покупка"}},
        {"day outside every stored statement: written",
         january(1, 10, 0, {{2, "-1.00"}}),
         january(11, 20, 0, {{12, "-2.00"}}),
         Stored::Status::stored, 1, 0, 0, {"2024-01-02 -100 покупка", "2024-01-12 -200 покупка"}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing the statements also forgets the hashes "first" and "second", which every case
        // reuses. Operations carry a statement_id, so they are deleted ahead of the statements.
        ASSERT_TRUE(test_db_.db().exec("DELETE FROM operation; DELETE FROM snapshot; DELETE FROM statement;"));
        auto first = store(c.first, "first");
        ASSERT_TRUE(first && first->status == Stored::Status::stored);
        // Taken after the first import and before the second: a conflict must leave both the
        // statements and the operations exactly as they were here.
        auto statements = count("SELECT count(*) FROM statement");
        auto before = stored();
        auto got = store(c.second, "second");
        ASSERT_TRUE(got) << got.error();
        EXPECT_EQ(got->status, c.status);
        EXPECT_EQ(got->added, c.added);
        EXPECT_EQ(got->replaced, c.replaced);
        EXPECT_EQ(got->kept, c.kept);
        // One conflicting day refuses the whole statement. The reported days must be exactly those
        // that differ, so in the case of two full versions the equal 7th is missing from the list.
        if (c.status == Stored::Status::conflict) {
            std::vector<std::string> days;
            for (auto day : got->conflicts) days.push_back(store::iso(day));
            EXPECT_EQ(days, c.rows);
            EXPECT_EQ(stored(), before);
            EXPECT_EQ(count("SELECT count(*) FROM statement"), statements);
        } else {
            // Uses insertion order, so a replaced day must also be written in the order of the new
            // statement.
            EXPECT_EQ(stored(), c.rows);
            EXPECT_EQ(count("SELECT count(*) FROM statement"), statements + 1);
        }
    }
}

TEST_F(StoreImport, ConflictDaysAscending) {
    std::vector<Op> a, b;
    // The days go in from the 20th down to the 2nd, so an ascending result cannot be an echo of
    // the input. That makes 19 days, each with a different amount in the two statements.
    for (unsigned day = 20; day >= 2; --day) {
        a.push_back({day, "-1.00"});
        b.push_back({day, "-2.00"});
    }
    ASSERT_TRUE(store(january(1, 31, 0, a), "a"));
    auto got = store(january(1, 31, 0, b), "b");
    ASSERT_TRUE(got);
    ASSERT_EQ(got->conflicts.size(), 19u);
    EXPECT_TRUE(std::ranges::is_sorted(got->conflicts));
}

// A purchase of 31 January processed on 1 February, listed in January only (by operation date)
// or in February only (by processing date). Every order of the two months and of byte-different
// copies of each stores every operation once and never deletes one.
TEST_F(StoreImport, MonthEndOperationsStoredOnceInAnyOrder) {
    auto jan = [](unsigned d) { return ymd(2024, 1, d); };
    auto feb = [](unsigned d) { return ymd(2024, 2, d); };
    // `twin` equals `x` in every field, as two identical purchases on one day would. There are
    // five operations but four distinct ones, so a merge that merely asks whether an equal row
    // exists would lose one.
    Row a{jan(10), jan(10), "-1.00", "a"}, x{jan(31), feb(1), "-5.00", "x"}, y{feb(1), feb(1), "-7.00", "y"},
        b{feb(15), feb(16), "-2.00", "b"}, twin{jan(31), feb(1), "-5.00", "x"};
    struct Convention {
        std::string_view name;
        std::vector<Row> january, february;
    };
    for (const auto& convention : {
             Convention{"listed by operation date", {a, x, twin}, {y, b}},
             Convention{"listed by processing date", {a}, {x, twin, y, b}},
         }) {
        // Both statements are formed after their periods end, so each covers its own month in
        // full. What varies is which of them lists the purchases that cross the month's end.
        auto january = statement_of(jan(1), jan(31), feb(3), convention.january);
        auto february = statement_of(feb(1), feb(29), ymd(2024, 3, 2), convention.february);
        // Imports 0 and 2 are January (two files), 1 and 3 February.
        const std::array<const statement::Statement*, 4> statements{&january, &february, &january, &february};
        // Must start in ascending order: next_permutation then visits all 24 orders and reports
        // `found` as false when it wraps round to this one.
        std::array<int, 4> order{0, 1, 2, 3};
        do {
            SCOPED_TRACE(fmt::format("{}: {}", convention.name, fmt::join(order, ", ")));
            ASSERT_TRUE(test_db_.db().exec("DELETE FROM operation; DELETE FROM statement;"));
            std::size_t added = 0;
            // Holds the statements already imported in this order, by address. A failed insert
            // means the same month is coming a second time under another hash.
            std::set<const statement::Statement*> seen;
            for (auto index : order) {
                auto got = store(*statements[index], fmt::format("sha-{}", index));
                ASSERT_TRUE(got) << got.error();
                EXPECT_EQ(got->status, Stored::Status::stored);
                EXPECT_EQ(got->replaced, 0u);
                EXPECT_EQ(got->kept, 0u);
                if (!seen.insert(statements[index]).second) {
                    EXPECT_EQ(got->added, 0u);  // a byte-different copy
                }
                added += got->added;
            }
            // The total is five under both conventions: January brings 3 and February 2, or
            // January 1 and February 4.
            EXPECT_EQ(added, 5u);
            // Rows stand under their processing dates: `x` and its twin of 31 January under 1
            // February, `b` of 15 February under the 16th. They are sorted because insertion order
            // follows the permutation.
            EXPECT_EQ(stored_sorted(), (std::vector<std::string>{"2024-01-10 -100 a", "2024-02-01 -500 x", "2024-02-01 -500 x",
                                                          "2024-02-01 -700 y", "2024-02-16 -200 b"}));
        } while (std::ranges::next_permutation(order).found);
    }
}

// Each case stores `first`, then `second`, when operation and processing dates part at a
// period's end.
TEST_F(StoreImport, OperationsOutsideThePeriodAreNoEvidence) {
    // An operation processed outside its statement's covered range says nothing about the rest of
    // that day. It is added if no equal one is stored, but it neither replaces the day's rows nor
    // conflicts with them.
    auto jan = [](unsigned d) { return ymd(2024, 1, d); };
    auto feb = [](unsigned d) { return ymd(2024, 2, d); };
    struct Case {
        std::string_view name;
        statement::Statement first;
        statement::Statement second;
        Stored::Status status;
        std::size_t added, replaced, kept;
        std::vector<std::string> rows;  // stored afterwards, sorted (or the conflict days as ISO dates)
    };
    // In the fourth case February covers the 1st in full with -7.00, and January then brings -5.00
    // processed on that day. Taken as January's version of the day it would be a conflict; as a
    // lone late purchase it is added, and both rows stand. The last case shows that days inside
    // the period are still compared strictly.
    std::vector<Case> cases{
        {"mid-month, then the whole month with a purchase processed after it",
         statement_of(jan(1), jan(31), jan(15), {{jan(2), jan(2), "-1.00"}, {jan(15), jan(15), "-2.00"}}),
         statement_of(jan(1), jan(31), feb(3),
                      {{jan(2), jan(2), "-1.00"}, {jan(15), jan(15), "-2.00"}, {jan(15), jan(15), "-3.00"},
                       {jan(31), feb(1), "-4.00"}}),
         Stored::Status::stored, 3, 1, 0,
         {"2024-01-02 -100 покупка", "2024-01-15 -200 покупка", "2024-01-15 -300 покупка", "2024-02-01 -400 покупка"}},
        {"a purchase processed after a short period, then the whole month lists it",
         statement_of(jan(1), jan(14), jan(16), {{jan(2), jan(2), "-1.00"}, {jan(14), jan(15), "-2.00"}}),
         statement_of(jan(1), jan(31), feb(3),
                      {{jan(2), jan(2), "-1.00"}, {jan(14), jan(15), "-2.00"}, {jan(20), jan(20), "-3.00"}}),
         Stored::Status::stored, 1, 0, 0,
         {"2024-01-02 -100 покупка", "2024-01-15 -200 покупка", "2024-01-20 -300 покупка"}},
        {"the whole month, then a short period with a purchase processed after it",
         statement_of(jan(1), jan(31), feb(3), {{jan(2), jan(2), "-1.00"}, {jan(14), jan(15), "-2.00"}}),
         statement_of(jan(1), jan(14), jan(16), {{jan(2), jan(2), "-1.00"}, {jan(14), jan(15), "-2.00"}}),
         Stored::Status::stored, 0, 0, 0, {"2024-01-02 -100 покупка", "2024-01-15 -200 покупка"}},
        {"February first; January's late purchase lands on a day February covers fully",
         statement_of(feb(1), feb(29), ymd(2024, 3, 2), {{feb(1), feb(1), "-7.00"}}),
         statement_of(jan(1), jan(31), feb(3), {{jan(5), jan(5), "-1.00"}, {jan(31), feb(1), "-5.00"}}),
         Stored::Status::stored, 2, 0, 0,
         {"2024-01-05 -100 покупка", "2024-02-01 -500 покупка", "2024-02-01 -700 покупка"}},
        {"mid-February formed on the 1st, then January with a late purchase: February's 1st stays",
         statement_of(feb(1), feb(29), feb(1), {{feb(1), feb(1), "-7.00"}}),
         statement_of(jan(1), jan(31), feb(3), {{jan(31), feb(1), "-5.00"}}),
         Stored::Status::stored, 1, 0, 0, {"2024-02-01 -500 покупка", "2024-02-01 -700 покупка"}},
        {"two full Januaries with different operations: still a conflict",
         statement_of(jan(1), jan(31), feb(3), {{jan(5), jan(5), "-1.00"}, {jan(31), feb(1), "-5.00"}}),
         statement_of(jan(1), jan(31), feb(3), {{jan(5), jan(5), "-1.50"}, {jan(31), feb(1), "-5.00"}}),
         Stored::Status::conflict, 0, 0, 0, {"2024-01-05"}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(test_db_.db().exec("DELETE FROM operation; DELETE FROM statement;"));
        auto first = store(c.first, "first");
        ASSERT_TRUE(first && first->status == Stored::Status::stored);
        auto before = stored();
        auto got = store(c.second, "second");
        ASSERT_TRUE(got) << got.error();
        EXPECT_EQ(got->status, c.status);
        EXPECT_EQ(got->added, c.added);
        EXPECT_EQ(got->replaced, c.replaced);
        EXPECT_EQ(got->kept, c.kept);
        if (c.status == Stored::Status::conflict) {
            std::vector<std::string> days;
            for (auto day : got->conflicts) days.push_back(store::iso(day));
            EXPECT_EQ(days, c.rows);
            EXPECT_EQ(stored(), before);
        } else {
            // Sorted, because a late purchase can be inserted after a row it precedes as text:
            // -700 is stored before -500 in the fourth case.
            EXPECT_EQ(stored_sorted(), c.rows);
        }
    }
}

TEST_F(StoreImport, DatedBalanceBecomesASnapshotInTheSameImport) {
    auto s = january(1, 31, 31, {{3, "-1.00"}});
    // The balance has its own day, and that day, not the import date, is what the snapshot must
    // carry. 42.10 is stored as 4210 hundredths.
    s.balance = statement::DatedBalance{ymd(2024, 1, 31), *Decimal::parse("42.10")};
    auto got = store(s, "a");
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(got->snapshot, ymd(2024, 1, 31));
    EXPECT_EQ(count("SELECT count(*) FROM snapshot WHERE account = 'sber/karta' AND day = '2024-01-31' AND "
                    "amount = 4210 AND note = 'остаток из выписки'"),
              1);
}

TEST_F(StoreImport, RefusesWhatItCannotStore) {
    auto unknown = january(1, 31, 0, {{3, "-1.00"}});
    // SetUp registers the numbers ending in 1 and 2, so this one has no account to go to.
    unknown.contract = "40817810000000000009";
    auto got = store(unknown, "a");
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), "счёт выписки не найден в справочнике");

    // In hundredths the second amount is about 10^22, beyond the 64-bit limit of about 9.2 *
    // 10^18. A valid operation stands before it, so the zero counts below prove that nothing of a
    // refused statement remains, not even the account row.
    auto huge = january(1, 31, 0, {{3, "-1.00"}, {4, "99999999999999999999.00"}});
    got = store(huge, "b");
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), "сумма в пределах i64");
    EXPECT_EQ(count("SELECT count(*) FROM statement"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM operation"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM account"), 0);

    ASSERT_TRUE(store(january(1, 31, 0, {{3, "-1.00"}}), "c"));
    // The trailing space makes the stored day unreadable as a date. Importing the same operations
    // again must report that, since skipping the row would make the day look empty and add a
    // duplicate.
    ASSERT_TRUE(test_db_.db().exec("UPDATE operation SET book_date = '2024-01-03 '"));
    got = store(january(1, 31, 0, {{3, "-1.00"}}), "d");
    ASSERT_FALSE(got);
    EXPECT_TRUE(got.error().starts_with(R"(не дата "2024-01-03 ": )")) << got.error();
}

}  // namespace
}  // namespace vornelok::store::import::import_test
