/*
 * Checks the snapshot functions and account_names against a real database file that is built anew
 * for each test. The fixture seeds two accounts and one statement; the tests call the functions
 * and then read the snapshot table with plain SQL, so a wrong write can't hide behind the code
 * that made it. Error texts are compared word for word, so rewording a message breaks a test.
 */
#include "core/store/records.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "core/store.hpp"
#include "core/store/schema.hpp"

namespace vornelok::store::records {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

Decimal money(std::string_view text) { return Decimal::parse(text).value(); }

// The directory name joins the process id and the test's name, so tests run in parallel processes
// don't share a database.
class Records : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               fmt::format("vornelok-records-{}-{}", ::getpid(),
                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that died before TearDown may have left a directory of the same name.
        fs::remove_all(dir_);
        auto db = schema::connect(dir_ / "vornelok.db");
        ASSERT_TRUE(db) << db.error();
        db_.emplace(std::move(*db));
        // Only sber/card gets a statement, and its contract is the one the statement tests pass
        // in, so by default the check for another contract finds nothing.
        ASSERT_TRUE(db_->exec(R"sql(
            INSERT INTO account(folder, bank, name, kind) VALUES ('sber/card', 'sber', 'Карта', 'счёт физлица'),
                                                                 ('alfa/main', 'alfa', 'Альфа', 'счёт физлица');
            INSERT INTO statement(account, contract, currency, period_from, covered_to, file_sha256, imported_at)
                VALUES ('sber/card', '40817810000000000001', 'RUB', '2024-03-01', '2024-03-10', 'aa',
                        '2024-03-11T10:00:00');
        )sql"));
    }
    void TearDown() override {
        // The connection is closed before its files are deleted.
        db_.reset();
        fs::remove_all(dir_);
    }

    // "amount note" of the snapshot, or "-".
    std::string snapshot(std::string_view folder, std::string_view day) const {
        auto query = db_->prepare("SELECT amount, COALESCE(note, 'NULL') FROM snapshot WHERE account = ? AND day = ?");
        EXPECT_TRUE(query->bind_all(folder, day));
        if (!query->step().value()) return "-";
        return fmt::format("{} {}", query->integer(0).value(), query->text(1).value());
    }

    fs::path dir_;
    std::optional<sqlite::Connection> db_;
};

TEST_F(Records, SetSnapshotInsertsAndReplaces) {
    ASSERT_TRUE(set_snapshot(*db_, "sber/card", 2024y / March / 5, money("1234.565"), "вручную"));
    // 1234.565 is 123456.5 minor units and is stored as 123456; rounding half up would give
    // 123457.
    EXPECT_EQ(snapshot("sber/card", "2024-03-05"), "123456 вручную");
    ASSERT_TRUE(set_snapshot(*db_, "sber/card", 2024y / March / 5, money("-7"), std::nullopt));
    EXPECT_EQ(snapshot("sber/card", "2024-03-05"), "-700 NULL");

    // In minor units this is 9223372036854775808, one more than the largest int64, and the refusal
    // must leave no row behind.
    EXPECT_EQ(set_snapshot(*db_, "sber/card", 2024y / March / 6, money("92233720368547758.08"), std::nullopt).error(),
              "сумма в пределах i64");
    EXPECT_EQ(snapshot("sber/card", "2024-03-06"), "-");
    // The message comes from SQLite, so this also shows that foreign keys are enforced on the
    // connection.
    auto unknown = set_snapshot(*db_, "nobody/none", 2024y / March / 5, money("1"), std::nullopt);
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error(), "база: FOREIGN KEY constraint failed");
}

TEST_F(Records, DeleteSnapshotSaysWhenThereWasNone) {
    ASSERT_TRUE(set_snapshot(*db_, "sber/card", 2024y / March / 5, money("1"), std::nullopt));
    EXPECT_TRUE(delete_snapshot(*db_, "sber/card", 2024y / March / 5));
    EXPECT_EQ(snapshot("sber/card", "2024-03-05"), "-");
    EXPECT_EQ(delete_snapshot(*db_, "sber/card", 2024y / March / 5).error(), "нет остатка sber/card на 2024-03-05");
}

TEST_F(Records, StatementSnapshotDay) {
    struct Case {
        const char* what;
        year_month_day balance;
        std::optional<year_month_day> formed;
        std::string_view want;
    };
    // The cases share one database. The second lands on the row the first wrote and may replace
    // it, since that row bears the statement note. In the last, no formation date moves 1 March
    // back to 29 February, 2024 being a leap year.
    for (const auto& c : std::initializer_list<Case>{
             {"formed on the balance day", 2024y / March / 10, 2024y / March / 10, "2024-03-10"},
             {"formed before the balance day", 2024y / March / 10, 2024y / March / 9, "2024-03-10"},
             {"balance before formation", 2024y / March / 9, 2024y / March / 10, "2024-03-08"},
             {"no formation date", 2024y / March / 1, std::nullopt, "2024-02-29"},
         }) {
        SCOPED_TRACE(c.what);
        auto day = statement_snapshot(*db_, "sber/card", "40817810000000000001", c.balance, c.formed, money("10"));
        ASSERT_TRUE(day) << day.error();
        ASSERT_TRUE(day->has_value());
        EXPECT_EQ(store::iso(**day), c.want);
        EXPECT_EQ(snapshot("sber/card", c.want), "1000 остаток из выписки");
    }
    auto earliest = statement_snapshot(*db_, "sber/card", "40817810000000000001", year::min() / January / 1,
                                       std::nullopt, money("10"));
    ASSERT_FALSE(earliest);
    EXPECT_EQ(earliest.error(), "дата остатка вне диапазона");
}

TEST_F(Records, StatementSnapshotNeverOverwritesTheUser) {
    // One row for each kind of note: none, the user's own text, and the statement's. Only the last
    // may be replaced.
    ASSERT_TRUE(set_snapshot(*db_, "sber/card", 2024y / March / 10, money("5"), std::nullopt));
    ASSERT_TRUE(set_snapshot(*db_, "sber/card", 2024y / March / 11, money("6"), "сверено"));
    ASSERT_TRUE(set_snapshot(*db_, "sber/card", 2024y / March / 12, money("7"), kStatementNote));
    struct Case {
        year_month_day day;
        bool written;
        std::string_view after;
    };
    for (const auto& c : std::initializer_list<Case>{
             {2024y / March / 10, false, "500 NULL"},
             {2024y / March / 11, false, "600 сверено"},
             {2024y / March / 12, true, "9900 остаток из выписки"},
         }) {
        SCOPED_TRACE(store::iso(c.day));
        // Passing the same day as balance and formation date keeps the day unshifted, so the call
        // aims at exactly the row seeded above.
        auto day = statement_snapshot(*db_, "sber/card", "40817810000000000001", c.day, c.day, money("99"));
        ASSERT_TRUE(day) << day.error();
        EXPECT_EQ(day->has_value(), c.written);
        EXPECT_EQ(snapshot("sber/card", store::iso(c.day)), c.after);
    }
}

TEST_F(Records, StatementSnapshotSkipsAnAccountWithAnotherContract) {
    // The number ends in 2 while the seeded statement's ends in 1, which makes that statement one
    // of another contract.
    auto day = statement_snapshot(*db_, "sber/card", "40817810000000000002", 2024y / March / 10, 2024y / March / 10,
                                  money("1"));
    ASSERT_TRUE(day) << day.error();
    EXPECT_FALSE(day->has_value());
    EXPECT_EQ(snapshot("sber/card", "2024-03-10"), "-");
}

TEST_F(Records, AccountNamesByFolder) {
    auto names = account_names(*db_);
    ASSERT_TRUE(names) << names.error();
    EXPECT_EQ(*names, (std::map<std::string, std::string>{{"alfa/main", "Альфа"}, {"sber/card", "Карта"}}));
}

}  // namespace
}  // namespace vornelok::store::records
