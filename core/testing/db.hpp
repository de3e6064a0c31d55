// Test support: a fresh database in a temporary folder, migrated like the real one, and a few
// one-line inserts for accounts, statements, operations, snapshots and rates. Amounts are texts
// ("-200.00") turned into minor units as the import stores them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "core/decimal.hpp"
#include "core/store.hpp"
#include "core/store/schema.hpp"
#include "core/store/sqlite.hpp"

namespace vornelok::testing {

// A temporary folder removed with its contents when the test ends.
class TempDir {
public:
    TempDir() {
        std::random_device random;
        path_ = std::filesystem::temp_directory_path() / ("vornelok-test-" + std::to_string(random()) + std::to_string(random()));
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

inline std::int64_t minor_units(const std::string& amount) {
    auto value = Decimal::parse(amount);
    EXPECT_TRUE(value) << amount;
    auto units = store::minor(*value);
    EXPECT_TRUE(units) << amount;
    return *units;
}

class TestDb {
public:
    TestDb() : file_(dir_.path() / "vornelok.db") {
        std::filesystem::copy_file(template_file(), file_);
        auto opened = store::schema::connect(file_);
        EXPECT_TRUE(opened) << (opened ? "" : opened.error());
        db_.emplace(std::move(*opened));
        // Test data need not survive a power cut.
        exec("PRAGMA synchronous = OFF");
    }

    const store::sqlite::Connection& db() const { return *db_; }
    const std::filesystem::path& file() const { return file_; }
    const std::filesystem::path& dir() const { return dir_.path(); }

    void exec(const std::string& sql) {
        auto done = db_->exec(sql);
        ASSERT_TRUE(done) << done.error();
    }

    void account(const std::string& folder, const std::string& name = "", const std::string& bank = "sber",
                 const std::string& kind = "текущий") {
        run(R"sql(INSERT INTO account (folder, bank, name, kind) VALUES (?, ?, ?, ?))sql", folder, bank,
            name.empty() ? folder : name, kind);
    }

    void contract(const std::string& number, const std::string& folder) {
        run(R"sql(INSERT INTO contract (number, account) VALUES (?, ?))sql", number, folder);
    }

    // Returns the statement id. Opening and closing are amount texts or absent.
    std::int64_t statement(const std::string& folder, const std::string& contract, const std::string& from,
                           const std::string& covered_to, std::optional<std::string> opening = std::nullopt,
                           std::optional<std::string> closing = std::nullopt, const std::string& currency = "RUB") {
        std::optional<std::int64_t> open, close;
        if (opening) open = minor_units(*opening);
        if (closing) close = minor_units(*closing);
        run(R"sql(INSERT INTO statement (account, contract, currency, period_from, covered_to, opening, closing,
                      file_sha256, imported_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, '2024-01-01T00:00:00'))sql",
            folder, contract, currency, from, covered_to, open, close, "sha" + std::to_string(++files_));
        return db_->last_insert_rowid();
    }

    struct Op {
        std::string folder;
        std::string date;
        std::string amount;
        std::string book_date = "";  // the operation date when empty
        std::string kind = "";
        std::string description = "операция";
        std::string contract = "";   // the folder when empty
        std::string currency = "RUB";
        std::int64_t statement = 0;  // a statement of its own when 0
    };

    std::int64_t op(const Op& o) {
        std::string contract = o.contract.empty() ? o.folder : o.contract;
        std::int64_t statement = o.statement;
        if (statement == 0) statement = this->statement(o.folder, contract, o.date, o.date);
        std::optional<std::string> kind;
        if (!o.kind.empty()) kind = o.kind;
        run(R"sql(INSERT INTO operation (statement_id, account, contract, currency, book_date, date, amount, kind,
                      description, fp) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?))sql",
            statement, o.folder, contract, o.currency, o.book_date.empty() ? o.date : o.book_date, o.date,
            minor_units(o.amount), kind, o.description, "fp" + std::to_string(++ops_));
        return db_->last_insert_rowid();
    }

    void snapshot(const std::string& folder, const std::string& day, const std::string& amount,
                  std::optional<std::string> note = std::nullopt) {
        run(R"sql(INSERT INTO snapshot (account, day, amount, note) VALUES (?, ?, ?, ?))sql", folder, day,
            minor_units(amount), note);
    }

    void rate(const std::string& currency, const std::string& day, const std::string& rate) {
        run(R"sql(INSERT INTO cbr_rate (currency, day, rate) VALUES (?, ?, ?))sql", currency, day, rate);
    }

    // The key rate stored for a month ("2025-03").
    void key_rate(const std::string& month, const std::string& rate) {
        run(R"sql(INSERT INTO cbr_macro (month, key_rate, inflation) VALUES (?, ?, '0'))sql", month, rate);
    }

    // A rule of the category with the system code `code` ("salary").
    void category_rule(const std::string& code, const std::string& pattern) {
        run(R"sql(INSERT INTO category_rule (category, pattern) SELECT id, ? FROM category WHERE code = ?)sql",
            pattern, code);
    }

    void broker_account(const std::string& id, const std::string& kind, const std::string& name = "Брокер") {
        run(R"sql(INSERT INTO invest_account (id, name, kind) VALUES (?, ?, ?))sql", id, name, kind);
    }

    struct BrokerOp {
        std::string account;
        std::string day;
        std::string kind;
        std::string payment;
        std::string state = "EXECUTED";
        std::string currency = "RUB";
    };

    void broker_op(const BrokerOp& o) {
        run(R"sql(INSERT INTO invest_operation (id, account, time, day, kind, state, payment, currency)
                  VALUES (?, ?, ?, ?, ?, ?, ?, ?))sql",
            "op" + std::to_string(++broker_ops_), o.account, o.day + "T09:00:00Z", o.day, o.kind, o.state, o.payment,
            o.currency);
    }

private:
    // Creating and migrating a database costs about a second of synced transactions; tests start
    // from a copy of one made once per test build instead (ctest runs each test in a process of
    // its own, so the copy is shared through the build folder, keyed by the test program's time).
    static std::filesystem::path template_file() {
        namespace fs = std::filesystem;
        auto stamp = fs::last_write_time("/proc/self/exe").time_since_epoch().count();
        fs::path file = fs::path(VORNELOK_BINARY_DIR) / "tests" / ("template-" + std::to_string(stamp) + ".db");
        if (fs::exists(file)) return file;
        fs::path scratch = file;
        scratch += "." + std::to_string(::getpid());
        {
            auto created = store::schema::connect(scratch);
            EXPECT_TRUE(created) << (created ? "" : created.error());
        }
        fs::rename(scratch, file);
        return file;
    }

    template <class... Params>
    void run(const char* sql, const Params&... params) {
        auto done = db_->run(sql, params...);
        ASSERT_TRUE(done) << done.error();
    }

    TempDir dir_;
    std::filesystem::path file_;
    std::optional<store::sqlite::Connection> db_;
    int files_ = 0;
    int ops_ = 0;
    int broker_ops_ = 0;
};

// The first column of every row `sql` answers, read from the database file at `database`.
inline std::vector<std::string> first_column(const std::filesystem::path& database, std::string_view sql) {
    auto db = store::schema::open_readonly(database);
    EXPECT_TRUE(db) << db.error();
    std::vector<std::string> found;
    if (!db) return found;
    auto q = db->prepare(sql);
    EXPECT_TRUE(q) << q.error();
    while (q && q->step().value_or(false)) found.push_back(q->text(0).value_or("?"));
    return found;
}

}  // namespace vornelok::testing
