/*
 * Checks the book cache against a real migrated database in a temporary directory, and the choice
 * of today's date. The cache tests write rows through a separate connection, which the cache does
 * not notice, and then count the operations in the book. An unchanged count means the cached book
 * was used, a higher one that it was loaded again. The same count also shows what failures,
 * exceptions and a rate refresh do to the cache.
 */
#include "app/state.hpp"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "core/testing/fake_http.hpp"
#include "core/store/schema.hpp"
#include "core/testing/db.hpp"

namespace vornelok::state {
namespace {

namespace fs = std::filesystem;
using ledger::book::Book;
using store::sqlite::Connection;

// A data directory of its own with a migrated database holding one account.
class BookCache : public ::testing::Test {
protected:
    // The environment variable leads the code under test to this directory, so it has to be set
    // before a state opens the database. The account row is the one the statements inserted later
    // refer to.
    void SetUp() override {
        ::setenv("VORNELOK_DATA", dir_.path().c_str(), 1);
        fs::create_directories(dir_.path() / "data");
        fs::copy_file(template_.file(), database());
        exec(R"sql(INSERT INTO account (folder, bank, name, kind) VALUES ('sber/card', 'sber', 'Карта', 'текущий'))sql");
    }

    // Has to name the same file that paths::database() derives from VORNELOK_DATA, because
    // with_book opens that one.
    fs::path database() const { return dir_.path() / "data" / "vornelok.db"; }

    // A failed ASSERT returns from this helper only; the calling test is marked as failed but runs
    // on.
    void exec(const std::string& sql) {
        auto db = store::schema::connect(database());
        ASSERT_TRUE(db) << db.error();
        auto done = db->exec(sql);
        ASSERT_TRUE(done) << done.error();
    }

    void add_operation() {
        // Counts across all tests in the process, so each call writes a hash and a fingerprint of
        // its own, such as "sha1" with "fp1", then "sha2" with "fp2".
        static int n = 0;
        ++n;
        // Both inserts go through one connection, since last_insert_rowid() is kept per connection
        // and ties the operation to the statement just added.
        exec(fmt::format(R"sql(
            INSERT INTO statement (account, contract, currency, period_from, covered_to, file_sha256, imported_at)
                VALUES ('sber/card', '40817810000000000001', 'RUB', '2024-01-01', '2024-01-31', 'sha{0}', '2024-02-01');
            INSERT INTO operation (statement_id, account, contract, currency, book_date, date, amount, description, fp)
                VALUES (last_insert_rowid(), 'sber/card', '40817810000000000001', 'RUB', '2024-01-05', '2024-01-05',
                        -100, 'покупка', 'fp{0}');)sql",
                         n));
    }

    // Goes through with_book, so a load failure or a poisoned cache comes back as the error of the
    // result.
    static Result<std::size_t> count(AppState& state) {
        return state.with_book([](const Connection&, const Book& book) -> Result<std::size_t> { return book.ops.size(); });
    }

    testing::TempDir dir_;
    testing::TestDb template_;
};

TEST_F(BookCache, LoadsOnceUntilInvalidated) {
    AppState state;
    add_operation();
    EXPECT_EQ(count(state), 1u);
    add_operation();
    EXPECT_EQ(count(state), 1u);  // still the cached book
    state.invalidate();
    EXPECT_EQ(count(state), 2u);
}

TEST_F(BookCache, ACallThatWaitsForTheLockFindsTheBookLoaded) {
    AppState state;
    add_operation();
    std::optional<Result<std::size_t>> second;
    std::thread waiting;
    auto first = state.with_book([&](const Connection&, const Book& book) -> Result<std::size_t> {
        add_operation();  // stored while the book is held: only a reload would see it
        // The first computation still holds the mutex here, so this call can enter only after it
        // returns. By then the book is cached with one operation although the database has two, so
        // the answer is 1 however the threads are scheduled.
        waiting = std::thread([&] { second = count(state); });
        return book.ops.size();
    });
    // The join has to come before `second` is read, as the other thread writes it without a lock.
    waiting.join();
    EXPECT_EQ(first, 1u);
    EXPECT_EQ(second, Result<std::size_t>(1u));
}

TEST_F(BookCache, LoadFailuresAnswerTheirTextAndCacheNothing) {
    AppState state;
    // With the file gone the connection cannot be opened, so with_book returns before it reaches
    // the mutex or the cache.
    fs::rename(database(), dir_.path() / "away.db");
    EXPECT_EQ(count(state), Result<std::size_t>(fail("база не создана: vrk import statement/")));
    fs::rename(dir_.path() / "away.db", database());

    // Now the connection opens but loading the book fails on an alias pattern that cannot be
    // parsed, which exercises the error path inside the lock.
    exec(R"sql(INSERT INTO party (label, owner) VALUES ('Магазин', 0);
               INSERT INTO alias (pattern, party) VALUES ('re:(', last_insert_rowid()))sql");
    auto broken = count(state);
    ASSERT_FALSE(broken);
    EXPECT_TRUE(broken.error().starts_with("псевдоним справочника не разобран: ")) << broken.error();

    // With the pattern repaired the same state loads normally, which shows that neither failure
    // was cached or poisoned it.
    exec("UPDATE alias SET pattern = 'Магазин у дома'");
    add_operation();
    EXPECT_EQ(count(state), 1u);
}

TEST_F(BookCache, AComputationThatThrowsPoisonsTheCacheForGood) {
    AppState state;
    auto thrown = state.with_book([](const Connection&, const Book&) -> Result<int> {
        throw std::runtime_error("сбой");
    });
    EXPECT_EQ(thrown, Result<int>(fail("книга операций недоступна")));
    // Emptying the cache does not lift the poison, so the next count is refused although its own
    // computation is harmless.
    state.invalidate();
    EXPECT_EQ(count(state), Result<std::size_t>(fail("книга операций недоступна")));
}

TEST_F(BookCache, AnErrorTextOfTheComputationKeepsTheBook) {
    AppState state;
    // The book is loaded before the computation runs, so it is already cached, with no operations,
    // when the error is returned.
    auto refused = state.with_book([](const Connection&, const Book&) -> Result<int> { return fail("не дата"); });
    EXPECT_EQ(refused, Result<int>(fail("не дата")));
    add_operation();
    // Zero, not one: the book loaded before the insert is still in use, so a returned error
    // neither drops nor poisons it.
    EXPECT_EQ(count(state), 0u);
}

// The rate refresh against a fake Bank of Russia site: a pass that changes nothing keeps the
// cached book and sends nothing; new rates clear it and send one "books-changed".
TEST_F(BookCache, RatesRefreshClearsTheCacheOnlyWhenRatesChanged) {
    // Declared before the state because the emit callback keeps a reference to it.
    std::vector<std::string> events;
    Options options;
    options.today = std::chrono::year(2024) / 3 / 9;
    options.emit = [&events](std::string_view event, const nlohmann::ordered_json& payload) {
        // The payload is written out too, so an event sent without one is recorded as
        // "books-changed null".
        events.push_back(fmt::format("{} {}", event, payload.dump()));
    };
    AppState state(std::move(options));
    testing::FakeHttp server;
    server.serve_file("XML_valFull.asp", "cbr/codes.xml");
    server.serve_file("VAL_NM_RQ=R01235", "cbr/usd.xml");
    cbr::fetch::Site site{"http", server.host(), "/usr/bin/curl"};

    add_operation();
    EXPECT_EQ(count(state), 1u);
    refresh_rates(state, site);  // only rouble statements: nothing to fetch
    EXPECT_TRUE(events.empty());
    add_operation();
    EXPECT_EQ(count(state), 1u);  // the cache was kept

    // USD is stored although the unlisted XYZ fails the pass: the stored rates still count.
    exec(R"sql(INSERT INTO statement (account, contract, currency, period_from, covered_to, file_sha256, imported_at)
               VALUES ('sber/card', '40817840000000000002', 'USD', '2024-03-04', '2024-03-04', 'usd', '2024-03-05'),
                      ('sber/card', '40817840000000000003', 'XYZ', '2024-03-04', '2024-03-04', 'xyz', '2024-03-05'))sql");
    ::testing::internal::CaptureStderr();
    refresh_rates(state, site);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "курсы ЦБ не загружены: у ЦБ нет курса XYZ\n");
    EXPECT_EQ(events, std::vector<std::string>{"books-changed null"});
    // The second operation, hidden until now by the kept cache, is counted after the reload; the
    // two currency statements add no operations.
    EXPECT_EQ(count(state), 2u);
}

TEST(Today, IsTheFixedDateWhenOneIsGiven) {
    Date fixed = std::chrono::year(2025) / 3 / 31;
    Options options;
    options.today = fixed;
    EXPECT_EQ(today(AppState(options)), fixed);
    EXPECT_EQ(today(AppState()), date::today());
}

}  // namespace
}  // namespace vornelok::state
