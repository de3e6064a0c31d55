/*
 * Checks how broker operations become ledger rows, first in memory and then through the database.
 * The Posting tests hand operations straight to posting(), or a storage outcome to accepted(), and
 * compare the result with values worked out by hand. The Post fixture saves operations into the
 * broker tables, runs post() and reads the ledger back with SQL, which also covers account
 * linking, replacement of an earlier posting and rollback. Both groups write operations as short
 * Op literals that operation() expands. Amounts are roubles in those literals but whole kopecks in
 * the ledger tables, so 50 roubles read back as 5000.
 */
#include "core/invest/ledger.hpp"

#include <array>

#include <gtest/gtest.h>
#include <sodium.h>

#include "core/store/import.hpp"
#include "core/store/invest.hpp"
#include "core/testing/db.hpp"
#include "core/testing/rows.hpp"

namespace vornelok::invest::ledger {
namespace {

using testing::TestDb;

Date ymd(int y, unsigned m, unsigned d) { return Date{std::chrono::year(y), std::chrono::month(m), std::chrono::day(d)}; }

// The tests fill this by position, so the field order must stay and a new field belongs at the
// end. The defaults give an executed rouble operation of account 2000123 without an instrument. A
// literal has to spell out everything before the last field it changes: a cancelled deposit also
// writes its instrument, quantity, name and currency.
struct Op {
    std::string id;
    std::string time;
    std::string kind;
    // Kept as decimal text so that amounts with more than two decimals, or past 64-bit kopecks,
    // reach the code exactly.
    std::string payment;
    std::optional<std::string> instrument = std::nullopt;
    std::int64_t quantity = 0;
    std::string name = "";
    std::string currency = "RUB";
    std::string state = "EXECUTED";
    std::string account = "2000123";
};

// The parsed time and payment are dereferenced unchecked, so a literal must hold a readable time
// and decimal. The unread mark is not set here; a test that needs it sets it on the result.
model::Operation operation(const Op& o) {
    model::Operation op;
    op.id = o.id;
    op.account = o.account;
    op.time = *wire::parse_time(o.time);
    // Derived from the time, as the model's own reader does, so the two cannot disagree: 22:30 UTC
    // on 31 December falls on 1 January in Moscow.
    op.day = wire::moscow_day(op.time);
    op.kind = o.kind;
    op.state = o.state;
    op.instrument = o.instrument;
    op.payment = *Decimal::parse(o.payment);
    op.currency = o.currency;
    op.quantity = o.quantity;
    op.name = o.name;
    return op;
}

// Keeps the order of the list. It matters to the balance tests, where a row is accepted or left
// out according to the rows before it.
std::vector<model::Operation> operations(std::initializer_list<Op> list) {
    std::vector<model::Operation> out;
    for (const auto& o : list) out.push_back(operation(o));
    return out;
}

// Hashes the expected row text with libsodium directly, so the source is checked against a digest
// of a literal written in the test and not against another result of posting().
std::string sha256(std::string_view text) {
    std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
    crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(text.data()), text.size());
    return store::import::hex(digest);
}

// Holds the same uid and name as the instrument the Post fixture inserts, so posting() called with
// it describes rows as post() does.
const Names kNames{{"ofz", "ОФЗ 26238"}};

// Follows fifteen operations through naming, rounding, filtering, the running balance and the
// source hash. A change in the row text or in the hashed fields shows up here first.
TEST(Posting, RowsClosingAndSourceOfAWorkedExample) {
    // Five of the fifteen make no row: 7 and 13 only move securities, even though they carry a
    // payment, 8 is cancelled, 9 is in dollars and 12 pays zero. The ids are not in date order on
    // purpose of the trace: 7 is the earliest operation, and the doc ids let each expected row be
    // matched to its source.
    auto ops = operations({
        {"7", "2024-12-20T07:00:00Z", "INPUT_SECURITIES", "100", "ofz", 1},
        {"1", "2024-12-31T22:30:00Z", "INPUT", "10000"},
        {"2", "2025-01-02T07:05:00Z", "BUY", "-9876.543", "ofz", 10, "свой"},
        {"3", "2025-01-03T07:00:00Z", "COUPON", "0.125", "gone"},
        {"4", "2025-01-03T08:00:00Z", "DIVIDEND", "0.135", "gone", 0, "Сбер"},
        {"5", "2025-01-04T07:00:00Z", "BOND_TAX", "-5", "ofz"},
        {"6", "2025-01-04T08:00:00Z", "BROKER_FEE", "-1.5", "ofz"},
        {"8", "2025-01-05T07:00:00Z", "OUTPUT", "-100", std::nullopt, 0, "", "RUB", "CANCELED"},
        {"9", "2025-01-05T08:00:00Z", "BUY", "-10", "usd-share", 1, "", "USD"},
        {"10", "2025-01-05T09:00:00Z", "OUT_MULTI", "-50"},
        {"11", "2025-01-06T09:00:00Z", "SELL", "500.005", "ofz", 2},
        {"12", "2025-01-06T10:00:00Z", "BOND_REPAYMENT_FULL", "0", "ofz"},
        {"13", "2025-01-06T11:00:00Z", "OUTPUT_SECURITIES", "-3", "ofz", 1},
        {"14", "2025-01-07T11:00:00Z", "BOND_REPAYMENT", "100", "ofz"},
        {"15", "2025-01-07T12:00:00Z", "INPUT_ACQUIRING", "7"},
    });
    // The last argument stands for today. It becomes both the end of the period and the creation
    // date, although the last operation is three days older.
    auto made = posting("2000123", ops, kNames, ymd(2025, 1, 10));
    ASSERT_TRUE(made);
    const auto& s = made->statement;
    EXPECT_EQ(s.bank, "t-invest");
    EXPECT_EQ(s.contract, "2000123");
    EXPECT_EQ(s.currency, "RUB");
    // The securities moved in on 20 December make no row but start the period.
    EXPECT_EQ(s.period_from, ymd(2024, 12, 20));
    EXPECT_EQ(s.period_to, ymd(2025, 1, 10));
    EXPECT_EQ(s.created, ymd(2025, 1, 10));
    EXPECT_EQ(s.opening, Decimal());
    // The sum of the rounded rows, not of the raw payments: 10000.00 - 9876.54 + 0.12 + 0.14 -
    // 5.00 - 1.50 - 50.00 + 500.00 + 100.00 + 7.00 = 674.22.
    EXPECT_EQ(s.closing->to_string(), "674.22");
    EXPECT_FALSE(s.count || s.debit || s.credit || s.balance);

    struct Row {
        std::string date, time, amount, kind, doc, description;
    };
    std::vector<Row> rows;
    for (const auto& op : s.operations) {
        EXPECT_FALSE(op.book_date || op.op_amount || op.op_currency || op.card);
        // An absent optional prints as "-", so a missing time, kind or id fails as a readable
        // difference instead of dereferencing an empty value.
        rows.push_back(Row{date::ymd(op.date), op.time.value_or("-"), op.amount.to_string(), op.kind.value_or("-"),
                           op.doc_id.value_or("-"), op.description});
    }
    // Halves round to the even kopeck: 0.125 gives 0.12, 0.135 gives 0.14 and 500.005 gives
    // 500.00. Times are Moscow time, three hours ahead of the input. The instrument table's name
    // wins over the operation's own, so row 2 says ОФЗ 26238 and not "свой". Row 4 falls back to
    // its own name because "gone" is not in the table, and row 3, having neither, keeps the bare
    // prefix. The fee row names no instrument even though it has one.
    std::vector<Row> want{
        {"2025-01-01", "01:30", "10000.00", "transfer_in", "1", "Пополнение брокерского счета"},
        {"2025-01-02", "10:05", "-9876.54", "invest_trade", "2", "Покупка ОФЗ 26238 × 10"},
        {"2025-01-03", "10:00", "0.12", "coupon", "3", "Купон"},
        {"2025-01-03", "11:00", "0.14", "dividend", "4", "Дивиденды Сбер"},
        {"2025-01-04", "10:00", "-5.00", "invest_tax", "5", "Налог брокера: ОФЗ 26238"},
        {"2025-01-04", "11:00", "-1.50", "fee", "6", "Комиссия брокера"},
        {"2025-01-05", "12:00", "-50.00", "transfer_out", "10", "Вывод средств с брокерского счета"},
        {"2025-01-06", "12:00", "500.00", "invest_trade", "11", "Продажа ОФЗ 26238 × 2"},
        {"2025-01-07", "14:00", "100.00", "invest_trade", "14", "Амортизация ОФЗ 26238"},
        {"2025-01-07", "15:00", "7.00", "transfer_in", "15", "Пополнение брокерского счета"},
    };
    // Has to stop the test on a mismatch, because the loop below indexes both lists by the same
    // position.
    ASSERT_EQ(rows.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(want[i].doc);
        EXPECT_EQ(rows[i].date, want[i].date);
        EXPECT_EQ(rows[i].time, want[i].time);
        EXPECT_EQ(rows[i].amount, want[i].amount);
        EXPECT_EQ(rows[i].kind, want[i].kind);
        EXPECT_EQ(rows[i].doc, want[i].doc);
        EXPECT_EQ(rows[i].description, want[i].description);
    }
    // The hash takes every row's payment as stored, unrounded.
    EXPECT_EQ(made->source, "t-invest:" + sha256("1|10000|transfer_in\n"
                                                    "2|-9876.543|invest_trade\n"
                                                    "3|0.125|coupon\n"
                                                    "4|0.135|dividend\n"
                                                    "5|-5|invest_tax\n"
                                                    "6|-1.5|fee\n"
                                                    "10|-50|transfer_out\n"
                                                    "11|500.005|invest_trade\n"
                                                    "14|100|invest_trade\n"
                                                    "15|7|transfer_in\n"));

    // One operation is in dollars and the other pays zero, so no row is left and there is no
    // statement at all, rather than an empty one.
    auto none = posting("2000123", operations({{"8", "2025-01-05T07:00:00Z", "INPUT", "100", std::nullopt, 0, "", "USD"},
                                               {"9", "2025-01-05T07:00:00Z", "INPUT", "0"}}),
                        kNames, ymd(2025, 1, 10));
    EXPECT_FALSE(none);
    EXPECT_EQ(describe("", "Купон"), "Купон");
    EXPECT_EQ(describe("ОФЗ", "Купон"), "Купон ОФЗ");
}

// Broker payments anywhere in the wire's range: a row the ledger's 64-bit kopecks cannot hold,
// alone or in the balance after it, is left out and the rest is posted.
TEST(Posting, RowsTheLedgerCannotHoldAreLeftOut) {
    // The limits are 92233720368547758.07 and -92233720368547758.08 roubles. Row 3 fills the
    // balance to the upper limit, so one more kopeck from row 4 does not fit. A row left out does
    // not move the balance, so row 5 takes it from the limit to -0.01. Row 6 fits alone but would
    // then pass the lower limit by one kopeck. Row 7 is one kopeck too large by itself.
    auto made = posting("2000123",
                        operations({
                            {"1", "2025-01-01T07:00:00Z", "INPUT", "9223372036854775807.999999999"},
                            {"2", "2025-01-02T07:00:00Z", "OUTPUT", "-9223372036854775808.000000001"},
                            {"3", "2025-01-03T07:00:00Z", "INPUT", "92233720368547758.07"},
                            {"4", "2025-01-04T07:00:00Z", "COUPON", "0.01"},
                            {"5", "2025-01-05T07:00:00Z", "DIVIDEND", "-92233720368547758.08"},
                            {"6", "2025-01-06T07:00:00Z", "BROKER_FEE", "-92233720368547758.08"},
                            {"7", "2025-01-07T07:00:00Z", "INPUT", "92233720368547758.08"},
                        }),
                        kNames, ymd(2025, 1, 10));
    ASSERT_TRUE(made);
    std::string rows;
    for (const auto& op : made->statement.operations) rows += fmt::format("{} {}; ", *op.doc_id, op.amount);
    // 1, 2 and 7 exceed the kopecks alone; 4 and 6 would take the balance past them.
    EXPECT_EQ(rows, "3 92233720368547758.07; 5 -92233720368547758.08; ");
    std::vector<std::string> left;
    for (const auto& row : made->left_out) left.push_back(left_out_text(row));
    // The payment is printed exactly as the broker gave it, with all its decimals, since the
    // rounded amount may have no kopeck value to show. The reason in brackets tells a row too
    // large alone from one that only breaks the balance.
    EXPECT_EQ(left, (std::vector<std::string>{
                        "01.01.2025 Пополнение брокерского счета на 9223372036854775807.999999999 ₽ (сумма больше, чем вмещает "
                        "учёт)",
                        "02.01.2025 Вывод средств с брокерского счета на -9223372036854775808.000000001 ₽ (сумма больше, "
                        "чем вмещает учёт)",
                        "04.01.2025 Купон на 0.01 ₽ (остаток после неё больше, чем вмещает учёт)",
                        "06.01.2025 Комиссия брокера на -92233720368547758.08 ₽ (остаток после неё больше, чем вмещает "
                        "учёт)",
                        "07.01.2025 Пополнение брокерского счета на 92233720368547758.08 ₽ (сумма больше, чем вмещает "
                        "учёт)",
                    }));
    // Only rows 3 and 5 count: 92233720368547758.07 - 92233720368547758.08.
    EXPECT_EQ(made->statement.closing->to_string(), "-0.01");
    // Row 1 is left out but still starts the period; the first posted row is from 3 January.
    EXPECT_EQ(made->statement.period_from, ymd(2025, 1, 1));
}

// Calls accepted() without a database. A default Stored means a statement stored anew, and the
// other two outcomes must turn into errors, which is what makes post() give up its changes.
TEST(Posting, OnlyAStatementStoredAnewIsAccepted) {
    store::import::Stored stored;
    EXPECT_TRUE(accepted(stored, "2000123"));
    stored.status = store::import::Stored::Status::known;
    EXPECT_EQ(accepted(stored, "2000123"), fail("выписка брокерского счёта 2000123 уже загружена под другим договором"));
    stored.status = store::import::Stored::Status::conflict;
    stored.conflicts = {ymd(2025, 1, 2), ymd(2025, 1, 3)};
    EXPECT_EQ(accepted(stored, "2000123"), fail("расходится с загруженными выписками в полных днях: 02.01.2025, 03.01.2025"));
}

// GoogleTest builds a new fixture object for each test, so every test starts with its own
// database, one broker account and one bond, and nothing posted yet.
class Post : public ::testing::Test {
protected:
    void SetUp() override {
        t.broker_account("2000123", "брокерский", "Брокерский");
        t.exec("INSERT INTO invest_instrument(uid, name, kind) VALUES ('ofz', 'ОФЗ 26238', 'bond')");
    }

    // Saving an operation whose id is already stored replaces its state, which is how a test
    // cancels an earlier deposit. ASSERT_TRUE needs a function returning void, so the helper
    // reports failure through the test and not through a result.
    void store(std::initializer_list<Op> list) {
        auto saved = store::invest::save_operations(t.db(), operations(list));
        ASSERT_TRUE(saved) << saved.error();
    }

    std::string scalar(const std::string& sql) { return testing::scalar(t.db(), sql); }
    // A text dump of the four tables a posting writes to. Comparing it before and after a refused
    // post() shows that nothing in them changed, including rows of other banks.
    std::string ledger() { return testing::tables(t.db(), {"account", "contract", "statement", "operation"}); }

    TestDb t;
};

// Posting deletes and inserts the operations again, so anything the user attached to a row
// survives only if the row gets the same fingerprint. The test attaches a category, posts again
// and checks that it still finds its operation.
TEST_F(Post, ASecondPostingKeepsSourceFingerprintsAndAManualCategory) {
    store({{"1", "2025-01-01T07:00:00Z", "INPUT", "10000"},
           {"2", "2025-01-02T07:00:00Z", "BUY", "-9876.543", "ofz", 10}});
    auto first = post(t.db(), ymd(2025, 1, 10));
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(first->accounts, 1u);
    EXPECT_EQ(first->rows, (std::vector<AccountRows>{{"2000123", "Брокерский", "t-invest/brokerskiy", 2, {}}}));
    EXPECT_EQ(scalar("SELECT folder || '|' || bank || '|' || name FROM account"), "t-invest/brokerskiy|t-invest|Брокерский");
    EXPECT_EQ(scalar("SELECT account FROM contract WHERE number = '2000123'"), "t-invest/brokerskiy");
    EXPECT_EQ(scalar("SELECT folder FROM invest_account"), "t-invest/brokerskiy");
    EXPECT_EQ(scalar("SELECT group_concat(amount || ' ' || description, '; ') FROM operation"),
              "1000000 Пополнение брокерского счета; -987654 Покупка ОФЗ 26238 × 10");
    // In kopecks, 1000000 - 987654 = 12346. The statement comes from no file, so its path is null.
    EXPECT_EQ(scalar("SELECT closing || ' ' || period_from || ' ' || covered_to || ' ' || "
                     "COALESCE(file_path, 'нет файла') FROM statement"),
              "12346 2025-01-01 2025-01-10 нет файла");
    std::string source = scalar("SELECT file_sha256 FROM statement");
    EXPECT_TRUE(source.starts_with("t-invest:"));
    // The category is tied to the account and fingerprint, not to the row id, so it outlives the
    // deletion of the operation.
    t.exec("INSERT INTO op_category(account, fp, category) SELECT account, fp, (SELECT id FROM category "
           "WHERE code = 'own') FROM operation WHERE doc_id = '2'");
    // The inner query fixes the order, so two results can be compared as text.
    auto fps = [&] { return scalar("SELECT group_concat(fp, ',') FROM (SELECT fp FROM operation ORDER BY doc_id)"); };
    std::string kept = fps();
    // A row that no posting wrote goes: the contract holds exactly the current posting.
    t.exec("INSERT INTO operation(statement_id, account, contract, currency, book_date, date, amount, description, fp) "
           "SELECT id, account, contract, 'RUB', '2025-01-05', '2025-01-05', 1, 'чужая', 'stray' FROM statement");

    auto second = post(t.db(), ymd(2025, 1, 10));
    ASSERT_TRUE(second) << second.error();
    // The source depends on the posted rows alone. The same rows give the same source, and the
    // second posting is still accepted because the first one was removed before the import.
    EXPECT_EQ(scalar("SELECT file_sha256 FROM statement"), source);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM operation o JOIN op_category c ON c.account = o.account AND c.fp = o.fp"), "1");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM statement"), "1");
    // Equality proves two things at once: the old fingerprints came back, and the stray row is
    // gone.
    EXPECT_EQ(fps(), kept);

    // A cancelled deposit disappears from the ledger with the next posting.
    store({{"1", "2025-01-01T07:00:00Z", "INPUT", "10000", std::nullopt, 0, "", "RUB", "CANCELED"}});
    ASSERT_TRUE(post(t.db(), ymd(2025, 1, 11)));
    EXPECT_EQ(scalar("SELECT group_concat(doc_id) FROM operation"), "2");
}

// A party that already carries the name makes the new ledger account take a suffix instead of
// sharing it. The rows are posted as usual.
TEST_F(Post, APartyLabelledLikeTheBrokerAccountNamesTheAccountApart) {
    t.exec("INSERT INTO party(label) VALUES ('Брокерский')");
    store({{"1", "2025-01-01T07:00:00Z", "INPUT", "100"}});
    ASSERT_TRUE(post(t.db(), ymd(2025, 1, 10)));
    EXPECT_EQ(scalar("SELECT name FROM account"), "Брокерский (Т-Инвестиции)");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM operation"), "1");
}

// The contract is created and linked even when posting() returns nothing; only the statement is
// absent, and the account is not counted among those imported.
TEST_F(Post, AnAccountWithNothingToPostGetsItsLedgerAccountOnly) {
    store({{"1", "2025-01-01T07:00:00Z", "INPUT", "100", std::nullopt, 0, "", "USD"},
           {"2", "2025-01-01T08:00:00Z", "INPUT", "0"}});
    auto posted = post(t.db(), ymd(2025, 1, 10));
    ASSERT_TRUE(posted) << posted.error();
    EXPECT_EQ(posted->accounts, 0u);
    EXPECT_EQ(scalar("SELECT account FROM contract"), "t-invest/brokerskiy");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM statement"), "0");
}

// A refused import leaves the previous posting whole: the removal commits only with the import.
TEST_F(Post, AFailedImportKeepsThePreviousPosting) {
    store({{"1", "2025-01-01T07:00:00Z", "INPUT", "100"}});
    ASSERT_TRUE(post(t.db(), ymd(2025, 1, 10)));
    std::string before = ledger();
    store({{"2", "2025-01-02T07:00:00Z", "INPUT", "50"}});
    // Makes the import fail after the removal of the earlier rows has already run, the moment at
    // which a missing rollback would lose them.
    t.exec("CREATE TRIGGER refuse BEFORE INSERT ON operation BEGIN SELECT RAISE(ABORT, 'отказ'); END");
    EXPECT_EQ(post(t.db(), ymd(2025, 1, 10)), fail("база: отказ"));
    EXPECT_EQ(ledger(), before);
    // SQLite is in autocommit mode only when no transaction is open, so the failed post() must
    // have ended its own.
    EXPECT_TRUE(t.db().autocommit());
}

TEST_F(Post, ASourceKnownUnderAnotherContractIsRefusedAndRolledBack) {
    store({{"1", "2025-01-01T07:00:00Z", "INPUT", "100"}});
    ASSERT_TRUE(post(t.db(), ymd(2025, 1, 10)));
    store({{"2", "2025-01-02T07:00:00Z", "INPUT", "50"}});
    // Works out in advance the source that the next post() will compute from the same stored
    // operations, so that it can be planted under another contract.
    auto next = posting("2000123", *store::invest::operations(t.db(), "2000123"), kNames, ymd(2025, 1, 10));
    ASSERT_TRUE(next);
    t.account("sber/other", "Другой");
    // The planted statement makes the import answer "known". post() has by then removed the
    // earlier statement, and the refusal has to bring it back.
    t.exec("INSERT INTO statement(account, contract, currency, period_from, covered_to, file_sha256, imported_at) "
           "VALUES ('sber/other', '4081', 'RUB', '2025-01-01', '2025-01-01', '" + next->source + "', 'x')");
    std::string before = ledger();
    EXPECT_EQ(post(t.db(), ymd(2025, 1, 10)), fail("выписка брокерского счёта 2000123 уже загружена под другим договором"));
    EXPECT_EQ(ledger(), before);
}

// The broker account id is also the number of a contract at another bank. Replacing by number
// alone would delete that bank's operations.
TEST_F(Post, AContractOfAnotherBankIsNeverReplaced) {
    t.account("sber/main", "Основной");
    t.contract("2000123", "sber/main");
    t.op({.folder = "sber/main", .date = "2025-01-01", .amount = "-10.00", .contract = "2000123"});
    store({{"1", "2025-01-01T07:00:00Z", "INPUT", "100"}});
    std::string before = ledger();
    EXPECT_EQ(post(t.db(), ymd(2025, 1, 10)), fail("номер брокерского счёта 2000123 уже занят договором другого банка"));
    EXPECT_EQ(ledger(), before);
    // Also when the broker account was linked to a ledger folder before the contract was taken.
    t.exec("UPDATE invest_account SET folder = 'sber/main'");
    EXPECT_EQ(ensure_account(t.db(), "2000123", "Брокерский"),
              fail("номер брокерского счёта 2000123 уже занят договором другого банка"));
    EXPECT_EQ(ledger(), before);
}

// The rows the ledger does not take are named per account, with the payments the broker sent
// unreadable, and read back alike from the broker tables alone; the ledger holds the rest.
TEST_F(Post, RowsLeftOutAreNamedPerAccountAndTheRestIsPosted) {
    // Four accounts cover the cases: 2000123 has rows left out beside a posted one, 2000456 loses
    // nothing, 2000789 meets both limits, and 2000999 has nothing but an unreadable payment.
    t.broker_account("2000456", "ИИС", "ИИС");
    t.broker_account("2000789", "инвесткопилка", "Копилка");
    t.broker_account("2000999", "брокерский", "Второй");
    store({{"1", "2025-01-01T07:00:00Z", "INPUT", "10000"},
           {"2", "2025-01-02T07:00:00Z", "BUY", "-92233720368547758.09", "ofz", 10},
           {"4", "2025-01-04T07:00:00Z", "INPUT", "50", std::nullopt, 0, "", "RUB", "EXECUTED", "2000456"},
           {"5", "2025-01-05T07:00:00Z", "INPUT", "9223372036854775807.999999999", std::nullopt, 0, "", "RUB", "EXECUTED",
            "2000789"},
           {"6", "2025-01-06T07:00:00Z", "INPUT", "92233720368547758.07", std::nullopt, 0, "", "RUB", "EXECUTED",
            "2000789"},
           {"7", "2025-01-07T07:00:00Z", "BROKER_FEE", "-0.01", std::nullopt, 0, "", "RUB", "EXECUTED", "2000789"},
           {"8", "2025-01-08T07:00:00Z", "SELL", "1", "ofz", 1, "", "RUB", "EXECUTED", "2000789"}});
    // Payments that came unreadable are stored as zeros, marked: a coupon beside posted rows, and
    // the only operation of another account, which therefore has no statement at all.
    std::vector<model::Operation> unread = operations({
        {"3", "2025-01-03T07:00:00Z", "COUPON", "0", "ofz"},
        {"9", "2025-01-09T07:00:00Z", "INPUT", "0", std::nullopt, 0, "", "RUB", "EXECUTED", "2000999"},
    });
    // Together with the zero payment this is the state the model gives an unreadable payment.
    // Without the mark the zero would drop out silently.
    for (auto& op : unread) op.payment_unread = true;
    ASSERT_TRUE(store::invest::save_operations(t.db(), unread));

    auto posted = post(t.db(), ymd(2025, 1, 10));
    ASSERT_TRUE(posted) << posted.error();
    // Three statements but four entries in the rows: 2000999 has no statement and is listed for
    // its left-out operation.
    EXPECT_EQ(posted->accounts, 3u);
    ASSERT_EQ(posted->rows.size(), 4u);
    std::vector<std::string> summaries;
    for (const auto& account : posted->rows) {
        EXPECT_TRUE(account.folder) << account.id;
        if (account.left_out.empty()) continue;
        summaries.push_back(fmt::format("{} {} {}", account.id, account.posted, left_out_summary(account)));
    }
    EXPECT_EQ(posted->rows[1].posted, 1u);
    // The second number in each summary is posted plus left out, as in 2 из 3 for one posted row.
    // For 2000789 the balance is one kopeck below the limit after the fee, so a sale for 1 rouble
    // does not fit. An unreadable payment is described without an amount, because the stored zero
    // is not what the broker sent.
    EXPECT_EQ(summaries,
              (std::vector<std::string>{
                  "2000123 1 Брокерский: операции брокера не вошли в учёт — 2 из 3: 02.01.2025 Покупка ОФЗ 26238 × 10 "
                  "на -92233720368547758.09 ₽ (сумма больше, чем вмещает учёт), 03.01.2025 Купон ОФЗ 26238 (брокер прислал "
                  "сумму, которую не прочитать)",
                  "2000789 2 Копилка: операции брокера не вошли в учёт — 2 из 4: 05.01.2025 Пополнение брокерского счета на "
                  "9223372036854775807.999999999 ₽ (сумма больше, чем вмещает учёт), 08.01.2025 Продажа ОФЗ 26238 × 1 на 1 ₽ "
                  "(остаток после неё больше, чем вмещает учёт)",
                  "2000999 0 Второй: операции брокера не вошли в учёт — 1 из 1: 09.01.2025 Пополнение брокерского "
                  "счета (брокер прислал сумму, которую не прочитать)",
              }));
    EXPECT_EQ(scalar("SELECT group_concat(contract || ' ' || doc_id || ' ' || amount, '; ') FROM "
                     "(SELECT * FROM operation ORDER BY date)"),
              "2000123 1 1000000; 2000456 4 5000; 2000789 6 9223372036854775807; 2000789 7 -1");

    // Read back from the broker tables: every account with rows left out, as the posting named them.
    auto left = unposted(t.db());
    ASSERT_TRUE(left) << left.error();
    // Compares whole entries, so the folder, the posted count and the order of the left-out rows
    // must match too. 2000456 is missing because it lost nothing.
    EXPECT_EQ(*left, (std::vector<AccountRows>{posted->rows[0], posted->rows[2], posted->rows[3]}));
}

}  // namespace
}  // namespace vornelok::invest::ledger
