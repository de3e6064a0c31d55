// `vrk call` end to end: start-up, the command, its answer on standard output and its rejection
// on standard error, against a fresh data directory.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include "core/store/schema.hpp"
#include "core/sys/process.hpp"
#include "core/testing/child_leaks.hpp"
#include "core/testing/db.hpp"

namespace vornelok::vrk_call_test {
namespace {

namespace fs = std::filesystem;

// What one run of the program left behind: exit code and both output streams. The two ways of
// running it, directly through the fixture and under a shell with redirected streams, return this
// same shape, so the tests check them alike.
struct Called {
    // Stays -1 when the program could not be started or ended without an exit code, so it can't be
    // mistaken for success.
    int code = -1;
    std::string out;
    std::string err;
};

// Runs the real binary against a data directory of its own. vrk() returns the raw result, answer()
// insists on success and parses it, and exec() and rows() go to the database file directly, to
// prepare data the commands need and to check what they stored.
class VrkCall : public ::testing::Test {
protected:
    void SetUp() override {
        // Only the path is chosen here. The directory appears when a test first runs the program
        // or opens the database, so a test can also prepare something unusual in its place.
        data_ = dir_.path() / "data-dir";
        ::setenv("VORNELOK_DATA", data_.c_str(), 1);
    }

    // A given `input` is fed to the child's standard input; commands that take their arguments as
    // "-" need it.
    Called vrk(std::vector<std::string> args, std::optional<std::string> input = std::nullopt) {
        args.insert(args.begin(), "call");
        auto out = sys::run(sys::Command{fs::path(std::getenv("VORNELOK_BIN")) / "vrk", args}, input);
        // A start that fails is recorded as a test failure, and the default result with code -1
        // lets the caller carry on to its own checks.
        EXPECT_TRUE(out) << out.error();
        if (!out) return {};
        return Called{out->exit.code.value_or(-1), out->out, out->err};
    }

    // The answer of a call that must succeed.
    nlohmann::json answer(std::vector<std::string> args, std::optional<std::string> input = std::nullopt) {
        auto run = vrk(std::move(args), std::move(input));
        EXPECT_EQ(run.code, 0) << run.err;
        // Returns JSON null after a failed call, because its output need not be parseable. Some
        // commands also answer null on success; the failure recorded above is what tells the two
        // apart.
        if (run.code != 0) return nullptr;
        EXPECT_TRUE(run.out.ends_with("\n"));
        return nlohmann::json::parse(run.out);
    }

    // Runs SQL on the book from the test process. The ASSERT macros leave only this helper, not
    // the calling test, so after bad SQL the test is marked as failed but goes on.
    void exec(const std::string& sql) {
        auto db = store::schema::connect(data_ / "data" / "vornelok.db");
        ASSERT_TRUE(db) << db.error();
        auto done = db->exec(sql);
        ASSERT_TRUE(done) << done.error();
    }

    // Gives just the first column of each row, which is why the queries join several columns into
    // one with `|| '|' ||`.
    std::vector<std::string> rows(std::string_view sql) {
        return testing::first_column(data_ / "data" / "vornelok.db", sql);
    }

    testing::TempDir dir_;
    fs::path data_;
};

// The bank list that `about` must return, in this order. It is pasted into a larger JSON text and
// parsed there, so its line breaks don't matter.
constexpr std::string_view kBanks = R"([
    {"id": "t-bank", "name": "Т-Банк", "document": "«Справка о движении средств» по счёту"},
    {"id": "alfa", "name": "Альфа-Банк", "document": "«Выписка по счёту»"},
    {"id": "dom-rf", "name": "ДОМ.РФ", "document": "«Выписка по счёту», отдельно по каждому договору"},
    {"id": "yandex", "name": "Яндекс Банк", "document": "«Выписка по договору»"},
    {"id": "ozon", "name": "Озон Банк", "document": "«Справка о движении средств»"},
    {"id": "rshb", "name": "РСХБ", "document": "«Выписка по карточному счёту»"},
    {"id": "cifra", "name": "Цифра банк", "document": "«Выписка по лицевому счёту»"},
    {"id": "sber", "name": "Сбербанк", "document": "«Выписка по счёту дебетовой карты» в СберБанк Онлайн"},
    {"id": "freedom", "name": "Freedom Bank KZ", "document": "«Выписка по счёту»"}])";

TEST_F(VrkCall, AboutShowsTheVersionThatRanBeforeOnce) {
    // The book an earlier version made, and its marker.
    ASSERT_TRUE(store::schema::connect(data_ / "data" / "vornelok.db"));
    // An ofstream creates no folders, so this relies on the connect above having made the data
    // folder. The temporary stream is flushed and closed at the end of the statement, before the
    // program reads the marker.
    std::ofstream(data_ / "data" / "app-version") << "1.21.0\n";
    ::setenv("HOME", dir_.path().c_str(), 1);
    // The first run finds 1.21.0 in the marker and must report it. HOME was set to the parent of
    // the data directory, so data_dir is shown with a tilde.
    auto first = vrk({"about"});
    ASSERT_EQ(first.code, 0) << first.err;
    EXPECT_EQ(first.err, "");
    // The expected text goes through ordered_json and dump(), which drops the layout but keeps the
    // key order, so the program's output is checked byte for byte. Doubled braces are literal
    // braces for fmt; the single {} takes the bank list.
    EXPECT_EQ(first.out, nlohmann::ordered_json::parse(fmt::format(R"({{"version": "1.22.2", "dev": true,
        "data_dir": "~/data-dir", "startup_error": null, "previous_version": "1.21.0", "banks": {}}})",
                                                                   kBanks))
                                 .dump() +
                             "\n");
    // The earlier version is shown once: the second run on the same data directory answers null.
    EXPECT_EQ(answer({"about"})["previous_version"], nullptr);
}

TEST_F(VrkCall, AboutShowsHomeAsTildeOnlyAsAWholeLeadingFolder) {
    // `home` is the value of HOME, with no value meaning that the variable is unset, which is a
    // different case from an empty one.
    struct Case {
        std::optional<std::string> home;
        std::string want;
    };
    auto full = data_.string();
    // HOME is shortened only where it matches whole path components. `<dir>/data` is a text prefix
    // of `<dir>/data-dir` but another folder, so the full path stays. Trailing slashes are
    // ignored, and the data directory itself becomes a bare "~". With "/", an empty or an unset
    // HOME nothing is shortened.
    for (const auto& [home, want] : std::initializer_list<Case>{
             {dir_.path().string(), "~/data-dir"},
             {full, "~"},
             {(dir_.path() / "data").string(), full},
             {dir_.path().string() + "//", "~/data-dir"},
             {"/", full},
             {"", full},
             {std::nullopt, full},
         }) {
        SCOPED_TRACE(home.value_or("(unset)"));
        // Changes the test process's own environment, which the next child inherits; each case
        // sets or clears HOME again, so none depends on the one before.
        if (home) ::setenv("HOME", home->c_str(), 1);
        else ::unsetenv("HOME");
        EXPECT_EQ(answer({"about"})["data_dir"], want);
    }
}

TEST_F(VrkCall, AFailedStartIsReportedAndShownByAbout) {
    // A database can't be opened where a directory stands, which makes the start fail regardless
    // of the user's permissions.
    fs::create_directories(data_ / "data" / "vornelok.db");  // a folder where the database belongs
    auto run = vrk({"about"});
    // `about` still succeeds after a failed start, so that the reason can be shown to the user.
    ASSERT_EQ(run.code, 0) << run.err;
    auto about = nlohmann::json::parse(run.out);
    ASSERT_TRUE(about["startup_error"].is_string());
    std::string error = about["startup_error"];
    // The reply carries the bare reason, while the line on standard error puts the prefix before
    // it. Checking that the prefix is absent here keeps it from being printed twice.
    EXPECT_FALSE(error.starts_with("база не подготовлена")) << error;
    EXPECT_EQ(run.err, fmt::format("база не подготовлена: {}\n", error));
}

// Exit code 1 means that the command was refused, 2 that the call itself was malformed. Either way
// standard output stays empty, so a reader of the answer never gets half of one.
TEST_F(VrkCall, RejectionsGoToStandardErrorAndUsageErrorsExitTwo) {
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string err;
    };
    // An unknown command, an unknown key and a wrongly typed field are refusals. Arguments that
    // aren't a JSON object are usage errors, and that covers both valid JSON of another type,
    // `[]`, and text that isn't JSON at all.
    for (const auto& c : std::initializer_list<Case>{
             {{"Overview"}, 1, "Command Overview not found\n"},
             {{"open_link", R"({"key": "x"})"}, 1, "неизвестная ссылка: x\n"},
             {{"tax_year", R"({"year": "2025"})"}, 1,
              "invalid args `year` for command `tax_year`: invalid type: string, expected i32\n"},
             {{"about", "[]"}, 2, "vrk call: аргументы — не объект JSON: "},
             {{"about", "не json"}, 2, "vrk call: аргументы — не объект JSON: "},
         }) {
        SCOPED_TRACE(c.args[0]);
        auto run = vrk(c.args);
        EXPECT_EQ(run.code, c.code);
        EXPECT_EQ(run.out, "");
        // Compared by its start, because the usage errors go on with a detail that the table
        // leaves out.
        EXPECT_TRUE(run.err.starts_with(c.err)) << run.err;
    }
}

TEST_F(VrkCall, SnapshotsStoreTheTypedAmount) {
    // This first call creates the book, which the direct insert below needs. It also creates the
    // data directory, which must be open to its owner alone.
    ASSERT_EQ(vrk({"about"}).code, 0);
    EXPECT_EQ(fs::status(data_).permissions(), fs::perms::owner_all);
    // Snapshots refer to an account, so one has to exist; the call with an unknown account further
    // down shows the database refusing it.
    exec(R"sql(INSERT INTO account (folder, bank, name, kind) VALUES ('sber/card', 'sber', 'Карта', 'текущий'))sql");
    // `row` is what the table must hold after the case. After a refused amount that is the row of
    // the last accepted one, so the cases depend on their order.
    struct Case {
        std::string amount, note;
        std::optional<std::string> error;  // none: stored
        std::string row;                    // the stored row afterwards
    };
    // Amounts are stored in hundredths: "1 234,56" with a no-break space becomes 123456, and 150
    // after a typographic minus becomes -15000. A third decimal is refused unless it is zero, so
    // "12,340" gives 1234. The exponent form 1e2 is 100.00, stored as 10000. The last amount,
    // 10^17, fits in 64 bits itself, but its 10^19 hundredths do not, so the limit applies after
    // scaling.
    for (const auto& c : std::initializer_list<Case>{
             {"1\u00a0234,56", "с карты", std::nullopt, "123456|с карты"},
             {"\u2212150", "", std::nullopt, "-15000|"},
             {"12,345", "x", "больше двух знаков после запятой", "-15000|"},
             {"12,340", "", std::nullopt, "1234|"},
             {"abc", "", "не сумма: abc", "1234|"},
             {"1 000 руб", "", "не сумма: 1 000 руб", "1234|"},
             {"  ", "", "не сумма:   ", "1234|"},
             {"1e999999999", "", "не сумма: 1e999999999", "1234|"},
             {"1e2", "", std::nullopt, "10000|"},
             {"1e20", "", "сумма в пределах i64", "10000|"},
             {"100000000000000000", "", "сумма в пределах i64", "10000|"},
         }) {
        SCOPED_TRACE(c.amount);
        // Every case uses the same account and day, so an accepted amount replaces the earlier row
        // instead of adding one.
        auto args = nlohmann::json{{"account", "sber/card"}, {"dayIso", "2025-01-31"}, {"amount", c.amount}, {"note", c.note}};
        auto run = vrk({"set_snapshot", args.dump()});
        if (c.error) {
            EXPECT_EQ(run.code, 1);
            EXPECT_EQ(run.err, *c.error + "\n");
        } else {
            EXPECT_EQ(run.code, 0) << run.err;
            EXPECT_EQ(run.out, "null\n");
        }
        // In SQLite, joining with a NULL gives NULL, so this check also depends on an empty note
        // being stored as an empty text.
        EXPECT_EQ(rows("SELECT amount || '|' || note FROM snapshot WHERE account = 'sber/card' AND day = '2025-01-31'"),
                  std::vector<std::string>{c.row});
    }
    EXPECT_EQ(rows("SELECT typeof(note) FROM snapshot"), std::vector<std::string>{"text"});

    // Both the day and the amount are wrong here, and the answer names the day: it is checked
    // first.
    auto bad_day = vrk({"set_snapshot", R"({"account": "sber/card", "dayIso": "31.01.2025", "amount": "x", "note": ""})"});
    EXPECT_EQ(bad_day.err, "не дата \"31.01.2025\": ожидается ГГГГ-ММ-ДД\n");
    // The account isn't checked beforehand; the refusal comes from the database, hence the prefix.
    auto no_account = vrk({"set_snapshot", R"({"account": "нет", "dayIso": "2025-01-31", "amount": "1", "note": ""})"});
    EXPECT_TRUE(no_account.err.starts_with("база: ")) << no_account.err;

    EXPECT_EQ(answer({"delete_snapshot", R"({"account": "sber/card", "dayIso": "2025-01-31"})"}), nullptr);
    // Deleting the same snapshot again is an error, not a silent success, because no row is left
    // to delete.
    auto missing = vrk({"delete_snapshot", R"({"account": "sber/card", "dayIso": "2025-01-31"})"});
    EXPECT_EQ(missing.code, 1);
    EXPECT_EQ(missing.err, "нет остатка sber/card на 2025-01-31\n");
}

TEST_F(VrkCall, ImportedFilesWaitInTheInboxUnderFreeNames) {
    // "-" in place of the arguments makes the program read them from standard input, the way to
    // pass a file's content that could be too long for a command line. The content travels as an
    // array of numbers, here [37, 80, 68, 70].
    auto import = [&](std::string name) {
        auto args = nlohmann::json{{"name", name}, {"data", std::vector<int>{'%', 'P', 'D', 'F'}}};
        return answer({"import_pdf", "-"}, args.dump());
    };
    // `inbox` is the name under which the file was kept, or null when nothing was kept.
    struct Case {
        std::string name, message;
        nlohmann::json inbox;
    };
    // The cases share one inbox and run in order. A taken name gets the next free number, and its
    // extension is then written in lower case; a name that is free stays as it was. Folders in the
    // name are dropped, so "папка/Выписка.PDF" competes with the first two files and becomes
    // number 3. ".pdf" has nothing before its extension and is refused like a file of another
    // type.
    for (const auto& c : std::initializer_list<Case>{
             {"Выписка.PDF", "оставлен во входящих: ", "Выписка.PDF"},
             {"Выписка.PDF", "оставлен во входящих: ", "Выписка (2).pdf"},
             {"папка/Выписка.PDF", "оставлен во входящих: ", "Выписка (3).pdf"},
             {"a/b/c.pdf", "оставлен во входящих: ", "c.pdf"},
             {"notes.txt", "нужен PDF-файл", nullptr},
             {".pdf", "нужен PDF-файл", nullptr},
         }) {
        SCOPED_TRACE(c.name);
        auto reply = import(c.name);
        EXPECT_EQ(reply["file"], c.name);
        // False for the kept files too: these four bytes are no statement that could be read, so
        // the file only waits in the inbox.
        EXPECT_EQ(reply["ok"], false);
        EXPECT_TRUE(reply["message"].get<std::string>().starts_with(c.message)) << reply["message"];
        EXPECT_EQ(reply["inbox"], c.inbox);
    }
    std::vector<std::string> waiting;
    // Directory iteration has no fixed order, so the names are sorted before the comparison.
    // Sorting goes by bytes: Latin letters come before Cyrillic ones, and the space in "Выписка
    // (2).pdf" before the dot in "Выписка.PDF".
    for (const auto& entry : fs::directory_iterator(data_ / "statement" / "inbox")) waiting.push_back(entry.path().filename());
    std::ranges::sort(waiting);
    EXPECT_EQ(waiting, (std::vector<std::string>{"c.pdf", "Выписка (2).pdf", "Выписка (3).pdf", "Выписка.PDF"}));
}

// A salary from "Ромашка" on 5 and 20 March 2025 into the income account, and own transfers from it
// to the fixed, limit and savings accounts; the on-demand account only has a statement.
constexpr std::string_view kBudgetBook = R"sql(
    INSERT INTO account (folder, bank, name, kind) VALUES
        ('sber/card', 'sber', 'Зарплатная', 'текущий'), ('tbank/card', 'tbank', 'Кредитка', 'текущий'),
        ('sber/save', 'sber', 'Копилка', 'текущий'), ('alfa/food', 'alfa', 'Продукты', 'текущий'),
        ('ozon/misc', 'ozon', 'Разное', 'текущий');
    INSERT INTO statement (id, account, contract, currency, period_from, covered_to, file_sha256, imported_at) VALUES
        (1, 'sber/card', 'c1', 'RUB', '2025-03-01', '2025-03-24', 'a', '2025-03-25T00:00:00'),
        (2, 'tbank/card', 'c2', 'RUB', '2025-03-01', '2025-03-24', 'b', '2025-03-25T00:00:00'),
        (3, 'sber/save', 'c3', 'RUB', '2025-03-01', '2025-03-24', 'c', '2025-03-25T00:00:00'),
        (4, 'alfa/food', 'c4', 'RUB', '2025-03-01', '2025-03-24', 'd', '2025-03-25T00:00:00'),
        (5, 'ozon/misc', 'c5', 'RUB', '2025-03-01', '2025-03-24', 'e', '2025-03-25T00:00:00');
    INSERT INTO operation (statement_id, account, contract, currency, book_date, date, amount, kind, description, fp) VALUES
        (1, 'sber/card', 'c1', 'RUB', '2025-03-05', '2025-03-05', 10000000, NULL, 'Зарплата ООО Ромашка', 'f1'),
        (1, 'sber/card', 'c1', 'RUB', '2025-03-06', '2025-03-06', -2000000, 'transfer_out', 'Перевод', 'f2'),
        (2, 'tbank/card', 'c2', 'RUB', '2025-03-06', '2025-03-06', 2000000, 'transfer_in', 'Перевод', 'f3'),
        (1, 'sber/card', 'c1', 'RUB', '2025-03-20', '2025-03-20', 5000000, NULL, 'Аванс ООО Ромашка', 'f4'),
        (1, 'sber/card', 'c1', 'RUB', '2025-03-21', '2025-03-21', -1100000, 'transfer_out', 'Перевод', 'f5'),
        (4, 'alfa/food', 'c4', 'RUB', '2025-03-21', '2025-03-21', 1100000, 'transfer_in', 'Перевод', 'f6'),
        (1, 'sber/card', 'c1', 'RUB', '2025-03-22', '2025-03-22', -500000, 'transfer_out', 'Перевод', 'f7'),
        (3, 'sber/save', 'c3', 'RUB', '2025-03-22', '2025-03-22', 500000, 'transfer_in', 'Перевод', 'f8');
    INSERT INTO snapshot (account, day, amount) VALUES ('sber/card', '2025-03-01', 500000), ('tbank/card', '2025-03-01', 0),
        ('alfa/food', '2025-03-01', 400000);
    INSERT INTO party (id, label) VALUES (50, 'Ромашка');
    INSERT INTO alias (pattern, party) VALUES ('ООО Ромашка', 50);
    UPDATE party SET category = (SELECT id FROM category WHERE code = 'salary') WHERE id = 50;)sql";

// The distribution on 25 March: the next payout on Friday 4 April estimated from the earlier 5th, and
// both payouts latest first; the 20 March one (the fixed sum still pending, the limit topped up, the
// item unknown, savings partly moved) is also the running period, "current".
constexpr std::string_view kDistribution = R"({
  "today": "2025-03-25",
  "current": null,
  "next":
  {"source": "Ромашка", "nominal": "2025-04-05", "day": "2025-04-04", "salary": "100000.00",
   "salary_estimated": true, "income_account": "sber/card", "income_before": "119000.00",
   "before_day": "2025-03-25", "available": "219000.00", "fact_to": null, "has_params": true, "lines": [
    {"kind": "expense", "name": "Кредитка", "account": "tbank/card", "mode": "fixed", "amount": "20000.00",
     "before": "20000.00", "before_on": "2025-03-25", "plan": "20000.00", "fact": null, "after": "40000.00",
     "status": null, "remaining": null},
    {"kind": "expense", "name": "Продукты", "account": "alfa/food", "mode": "limit", "amount": "15000.00",
     "before": "15000.00", "before_on": "2025-03-25", "plan": "0.00", "fact": null, "after": "15000.00",
     "status": null, "remaining": null},
    {"kind": "expense", "name": "Разное", "account": "ozon/misc", "mode": "on_demand", "amount": null,
     "before": null, "before_on": null, "plan": null, "fact": null, "after": null, "status": null,
     "remaining": null},
    {"kind": "buffer", "name": "Буфер на счёте Зарплатная", "account": "sber/card", "mode": null,
     "amount": "1000.00", "before": "119000.00", "before_on": "2025-03-25", "plan": "1000.00", "fact": null,
     "after": "1000.00", "status": null, "remaining": null},
    {"kind": "savings", "name": "Накопления: Копилка", "account": "sber/save", "mode": null, "amount": null,
     "before": null, "before_on": null, "plan": "198000.00", "fact": null, "after": null, "status": null,
     "remaining": null}
  ]},
  "payouts": [
    {"source": "Ромашка", "nominal": "2025-03-20", "day": "2025-03-20", "salary": "50000.00",
     "salary_estimated": false, "income_account": "sber/card", "income_before": "85000.00",
     "before_day": "2025-03-19", "available": "135000.00", "fact_to": "2025-03-25", "has_params": true, "lines": [
      {"kind": "expense", "name": "Кредитка", "account": "tbank/card", "mode": "fixed", "amount": "20000.00",
       "before": "20000.00", "before_on": "2025-03-19", "plan": "20000.00", "fact": "0.00", "after": "40000.00",
       "status": "pending", "remaining": "20000.00"},
      {"kind": "expense", "name": "Продукты", "account": "alfa/food", "mode": "limit", "amount": "15000.00",
       "before": "4000.00", "before_on": "2025-03-19", "plan": "11000.00", "fact": "11000.00", "after": "15000.00",
       "status": "done", "remaining": "0.00"},
      {"kind": "expense", "name": "Разное", "account": "ozon/misc", "mode": "on_demand", "amount": null,
       "before": null, "before_on": null, "plan": null, "fact": "0.00", "after": null, "status": null,
       "remaining": null},
      {"kind": "item", "name": "Кружок", "account": null, "mode": null, "amount": "3000.00", "before": null,
       "before_on": null, "plan": "3000.00", "fact": null, "after": null, "status": "unknown",
       "remaining": "3000.00"},
      {"kind": "buffer", "name": "Буфер на счёте Зарплатная", "account": "sber/card", "mode": null,
       "amount": "1000.00", "before": "85000.00", "before_on": "2025-03-19", "plan": "1000.00", "fact": "119000.00",
       "after": "1000.00", "status": "stays", "remaining": null},
      {"kind": "savings", "name": "Накопления: Копилка", "account": "sber/save", "mode": null, "amount": null,
       "before": null, "before_on": null, "plan": "100000.00", "fact": "5000.00", "after": null,
       "status": "partial", "remaining": "95000.00"}
    ]},
    {"source": "Ромашка", "nominal": "2025-03-05", "day": "2025-03-05", "salary": "100000.00",
     "salary_estimated": false, "income_account": "sber/card", "income_before": "5000.00",
     "before_day": "2025-03-04", "available": "105000.00", "fact_to": "2025-03-19", "has_params": true, "lines": [
      {"kind": "expense", "name": "Кредитка", "account": "tbank/card", "mode": "fixed", "amount": "20000.00",
       "before": "0.00", "before_on": "2025-03-04", "plan": "20000.00", "fact": "20000.00", "after": "20000.00",
       "status": "done", "remaining": "0.00"},
      {"kind": "expense", "name": "Продукты", "account": "alfa/food", "mode": "limit", "amount": "15000.00",
       "before": "4000.00", "before_on": "2025-03-04", "plan": "11000.00", "fact": "0.00", "after": "15000.00",
       "status": "pending", "remaining": "11000.00"},
      {"kind": "expense", "name": "Разное", "account": "ozon/misc", "mode": "on_demand", "amount": null,
       "before": null, "before_on": null, "plan": null, "fact": "0.00", "after": null, "status": null,
       "remaining": null},
      {"kind": "buffer", "name": "Буфер на счёте Зарплатная", "account": "sber/card", "mode": null,
       "amount": "1000.00", "before": "5000.00", "before_on": "2025-03-04", "plan": "1000.00", "fact": "85000.00",
       "after": "1000.00", "status": "stays", "remaining": null},
      {"kind": "savings", "name": "Накопления: Копилка", "account": "sber/save", "mode": null, "amount": null,
       "before": null, "before_on": null, "plan": "73000.00", "fact": "0.00", "after": null, "status": "pending",
       "remaining": "73000.00"}
    ]}
  ],
  "accounts": [
    {"account": "alfa/food", "name": "Продукты", "currency": "RUB", "role": "expense", "mode": "limit",
     "amount": "15000.00", "payouts": "all", "since": "2025-03-01"},
    {"account": "ozon/misc", "name": "Разное", "currency": "RUB", "role": "expense", "mode": "on_demand",
     "amount": null, "payouts": "all", "since": "2025-03-01"},
    {"account": "sber/card", "name": "Зарплатная", "currency": "RUB", "role": "income", "mode": null,
     "amount": "1000.00", "payouts": "all", "since": "2025-03-01"},
    {"account": "sber/save", "name": "Копилка", "currency": "RUB", "role": "savings", "mode": null, "amount": null,
     "payouts": "all", "since": "2025-03-01"},
    {"account": "tbank/card", "name": "Кредитка", "currency": "RUB", "role": "expense", "mode": "fixed",
     "amount": "20000.00", "payouts": "all", "since": "2025-03-01"}
  ],
  "items": [{"name": "Кружок", "amount": "3000.00", "payout": "25", "account": null, "since": "2025-03-01"}],
  "sources": [{"party": 50, "label": "Ромашка", "days": [5, 20]}]
}
)";

// Follows a budget through its whole life in one book: refused and accepted edits, the pay periods
// before and after the payer is set up as a source, the distribution worked out from them, and one
// more edit that must show at once. The steps build on each other and can't be reordered.
TEST_F(VrkCall, BudgetEditsAreCheckedStoredAndShownByTheDistribution) {
    testing::ChildLeakChecks leaks;  // this scenario's calls end with a leak scan
    // Creates the book so that the SQL below finds its tables and the salary category that the
    // script looks up.
    ASSERT_EQ(vrk({"about"}).code, 0);
    exec(std::string(kBudgetBook));
    struct Case {
        std::string edit;
        std::string err;  // empty: stored
    };
    // The refusals come first and must leave nothing behind. Removing "Кружок" fails because the
    // item is added only by the last case. The amount of 500 given for the on-demand account is
    // accepted but not kept: the distribution shows null for it.
    for (const auto& c : std::initializer_list<Case>{
             {R"({"kind": "account", "account": "sber/card", "role": "boss", "payouts": "all"})", "неизвестная роль"},
             {R"({"kind": "account", "account": "sber/card", "role": "income", "role": "savings", "payouts": "all"})",
              "invalid args `edit` for command `budget_edit`: duplicate field `role`"},
             {R"({"kind": "item", "name": "Кружок", "amount": 3000, "payout": "25"})",
              "invalid args `edit` for command `budget_edit`: invalid type: a number, expected a string for field `amount`"},
             {R"({"kind": "remove_item", "name": "Кружок"})", "база: статьи «Кружок» нет"},
             {R"({"kind": "account", "account": "нет", "role": "savings", "payouts": "all"})", "база: FOREIGN KEY constraint failed"},
             {R"({"kind": "account", "account": "sber/card", "role": "income", "amount": "1 000", "payouts": "all"})", ""},
             {R"({"kind": "account", "account": "tbank/card", "role": "expense", "mode": "fixed", "amount": "20000", "payouts": "all"})", ""},
             {R"({"kind": "account", "account": "sber/save", "role": "savings", "payouts": "all"})", ""},
             {R"({"kind": "account", "account": "alfa/food", "role": "expense", "mode": "limit", "amount": "15 000", "payouts": "all"})", ""},
             {R"({"kind": "account", "account": "ozon/misc", "role": "expense", "mode": "on_demand", "amount": "500", "payouts": "all"})", ""},
             {R"({"kind": "item", "name": "Кружок", "amount": "3000", "payout": "25"})", ""},
         }) {
        SCOPED_TRACE(c.edit);
        // The edit is pasted in as text, because a JSON object built in code would merge the
        // repeated `role` key that one case needs. The date of the call becomes the `since` of the
        // accounts and the item in the distribution.
        auto run = vrk({"--today", "2025-03-01", "budget_edit", R"({"edit": )" + c.edit + "}"});
        EXPECT_EQ(run.code, c.err.empty() ? 0 : 1);
        // A stored edit answers null on standard output; a refused one must give exactly the
        // listed message on standard error.
        EXPECT_EQ(c.err.empty() ? run.out : run.err, c.err.empty() ? "null\n" : c.err + "\n");
    }
    // Row ids follow the order of insertion, so this also shows that the five accepted account
    // edits made one row each and the refused ones none.
    EXPECT_EQ(rows("SELECT account || '|' || role FROM budget_account ORDER BY rowid"),
              (std::vector<std::string>{"sber/card|income", "tbank/card|expense", "sber/save|savings", "alfa/food|expense",
                                        "ozon/misc|expense"}));

    // without a payout source the salary operations make nameless periods
    EXPECT_EQ(vrk({"--today", "2025-03-25", "pay_periods"}).out,
              R"([{"start":"2025-03-05","end":"2025-03-19","source":"","nominal":null},)"
              R"({"start":"2025-03-20","end":"2025-03-25","source":"","nominal":null}])" "\n");
    // Makes the payer a payout source with the 5th and the 20th as its pay days. The edit commands
    // above don't touch this, so it is written directly.
    exec("UPDATE party SET distribute = 1, pay_days = '5,20' WHERE id = 50");
    // The periods now carry the source and its nominal day. The last one no longer ends today but
    // on 3 April: the next nominal day, 5 April 2025, is a Saturday, the payout moves to Friday
    // the 4th, and the period runs to the day before.
    EXPECT_EQ(vrk({"--today", "2025-03-25", "pay_periods"}).out,
              R"([{"start":"2025-03-05","end":"2025-03-19","source":"Ромашка","nominal":"2025-03-05"},)"
              R"({"start":"2025-03-20","end":"2025-04-03","source":"Ромашка","nominal":"2025-03-20"}])" "\n");

    auto shown = vrk({"--today", "2025-03-25", "distribution"});
    ASSERT_EQ(shown.code, 0) << shown.err;
    auto want = nlohmann::ordered_json::parse(kDistribution);
    // The running period must equal the latest payout in full, so the expected text holds null and
    // the payout is copied in here. Assigning to an existing key keeps its place, which matters
    // because ordered_json compares key order.
    want["current"] = want["payouts"][0];
    // For 20 March, 85000 on the account plus a salary of 50000 gives 135000. Taking off 20000
    // fixed, 11000 to lift the limit account from 4000 to 15000, 3000 for the item and 1000 as
    // buffer leaves 100000 for savings; 5000 of it has moved, so 95000 remains. For the next
    // payout the limit account is already full and gets 0: 219000 - 20000 - 1000 = 198000.
    EXPECT_EQ(nlohmann::ordered_json::parse(shown.out), want);

    // a change shows in the next distribution
    ASSERT_EQ(vrk({"--today", "2025-03-25", "budget_edit", R"({"edit": {"kind": "remove_item", "name": "Кружок"}})"}).code, 0);
    EXPECT_EQ(answer({"--today", "2025-03-25", "distribution"})["items"].size(), 0u);
}

// `vrk call` under the shell with `streams` redirecting its standard streams, e.g. ">/dev/full".
Called redirected(const std::string& streams, const std::vector<std::string>& args) {
    // With `sh -c`, the first argument after the script becomes $0, here the binary, and the rest
    // become "$@". The quotes keep JSON arguments whole, while `streams` is part of the script
    // itself, so the shell acts on it as a redirection.
    std::vector<std::string> argv = {"-c", "\"$0\" call \"$@\" " + streams,
                                     (fs::path(std::getenv("VORNELOK_BIN")) / "vrk").string()};
    argv.insert(argv.end(), args.begin(), args.end());
    auto out = sys::run(sys::Command{"/bin/sh", argv}, std::nullopt);
    EXPECT_TRUE(out) << out.error();
    if (!out) return {};
    return Called{out->exit.code.value_or(-1), out->out, out->err};
}

// An answer that does not reach standard output fails the call with the reason on standard error;
// what the command stored stays stored. Standard error that cannot be written ends nothing.
TEST_F(VrkCall, AnAnswerThatCannotBeWrittenFailsTheCall) {
    ASSERT_EQ(vrk({"about"}).code, 0);
    // `label` names the party that the case adds. It differs between the cases, so the row found
    // afterwards can only come from that case.
    struct Case {
        std::string streams, label, err;
    };
    // Writing to /dev/full fails with "no space left", and `>&-` starts the program with standard
    // output closed. The two differ in when things go wrong: at the write, or before the program
    // even begins.
    for (const auto& c : std::initializer_list<Case>{
             {">/dev/full", "Полный диск", "ответ не записан: No space left on device\n"},
             {">&-", "Закрытый вывод", "ответ не записан: Bad file descriptor\n"},
         }) {
        SCOPED_TRACE(c.streams);
        auto edit = nlohmann::json{{"edit", {{"op", "add_party"}, {"label", c.label}, {"incoming", "income"}}}};
        auto run = redirected(c.streams, {"registry_edit", edit.dump()});
        EXPECT_EQ(run.code, 1);
        EXPECT_EQ(run.err, c.err);
        // The edit is stored before the answer is written, so exit code 1 does not mean that
        // nothing changed. A caller that simply repeated the edit would be repeating one already
        // made.
        EXPECT_EQ(rows(fmt::format("SELECT label FROM party WHERE label = '{}'", c.label)),
                  std::vector<std::string>{c.label});
    }

    // A reader that went away before the answer came: it closes its end of the pipe and only
    // then, through a fifo, lets the call start.
    auto gone = dir_.path() / "reader-gone";
    // The fifo serves as a starting signal between the two sides of the pipeline below; no data
    // passes through it.
    ASSERT_EQ(::mkfifo(gone.c_str(), 0600), 0);
    // On the left, `cat` blocks on opening the fifo until the right side opens it for writing. The
    // right side first closes its end of the pipe, then opens and closes the fifo, which ends
    // `cat` and lets the call start with no reader left. Descriptor 3 is a copy of the outer
    // standard output, so the exit status of the call gets out past the broken pipe.
    auto piped = sys::run(sys::Command{"/bin/sh", {"-c", "exec 3>&1; { cat \"$1\"; \"$0\" call about; echo $? >&3; } | "
                                                         "{ exec 0<&-; : >\"$1\"; }",
                                                   (fs::path(std::getenv("VORNELOK_BIN")) / "vrk").string(),
                                                   gone.string()}},
                          std::nullopt);
    ASSERT_TRUE(piped) << piped.error();
    // The status is an ordinary 1 and the reason is printed. A process killed by SIGPIPE would
    // show as 141 here, 128 plus the signal's number, and would have said nothing.
    EXPECT_EQ(piped->out, "1\n");
    EXPECT_EQ(piped->err, "ответ не записан: Broken pipe\n");

    // A refused edit, an unknown command and a usage error: three ways to fail, each with a
    // message that can't be written.
    for (const auto& args : std::initializer_list<std::vector<std::string>>{
             {"registry_edit", R"({"edit": {"op": "delete_party", "id": 999}})"},
             {"no_such_command"},
             {"about", "[]"},
         }) {
        SCOPED_TRACE(args[0]);
        auto run = redirected("2>/dev/full", args);
        EXPECT_NE(run.code, 0);
        // A shell reports a child killed by a signal as 128 plus the signal's number, so an
        // ordinary failure stays below that.
        EXPECT_LT(run.code, 128) << "ended by a signal";
        EXPECT_EQ(run.out, "");
    }
}

}  // namespace
}  // namespace vornelok::vrk_call_test
