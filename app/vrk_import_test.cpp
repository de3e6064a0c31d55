// `vrk import` end to end: a statement rendered from the Sberbank fixture goes through a fresh
// data directory whose legacy registry knows its contract.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/store/import.hpp"
#include "core/store/schema.hpp"
#include "core/sys/process.hpp"
#include "app/testing/sber_statement.hpp"
#include "core/testing/child_leaks.hpp"
#include "core/testing/db.hpp"
#include "tools/pdf_fixture/fixture.hpp"

namespace vornelok::vrk_import_test {
namespace {

namespace fs = std::filesystem;

std::string read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Changes the first occurrence only, in its own copy of the text. A missing `from` is recorded as
// a test failure and the text comes back unchanged; the second check keeps npos out of replace(),
// which would throw.
std::string replaced(std::string text, std::string_view from, std::string_view to) {
    auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// The number is written without spaces, while the statement fixture prints the same contract in
// groups, "40817 810 9 3816 0004417"; the import has to match the two.
constexpr std::string_view kRegistry = R"({"owner": {"label": "Я"}, "accounts": [
    {"folder": "sber/karta-visa", "bank": "sber", "name": "Карта Visa", "number": "40817810938160004417"}]})";

// Each test gets its own temporary directory, with the user's PDFs under "user" and one or more
// data directories beside it. The helpers work on whichever data directory is current.
class VrkImport : public ::testing::Test {
protected:
    void SetUp() override {
        use_data("data-dir");
        json_ = read(fs::path(VORNELOK_SOURCE_DIR) / "tests/data/statements/sber/january.json");
        fs::create_directories(dir_.path() / "user");
    }

    // A fresh data directory whose legacy registry knows the card, used from now on.
    void use_data(std::string_view name) {
        // data_ and VORNELOK_DATA must change together: count() and inbox() look through data_,
        // while the child process follows the variable.
        data_ = dir_.path() / name;
        fs::create_directories(data_ / "statement");
        ::setenv("VORNELOK_DATA", data_.c_str(), 1);
        std::ofstream(data_ / "statement" / "registry.json") << kRegistry;
    }

    // The name may hold a subfolder, as "b/2.pdf" does, so the parent is created first. The check
    // is EXPECT because a fatal ASSERT cannot be used in a function that returns a value.
    fs::path user_pdf(std::string_view name, const std::string& json) {
        auto file = dir_.path() / "user" / name;
        fs::create_directories(file.parent_path());
        auto rendered = pdf_fixture::render_file(json, file);
        EXPECT_TRUE(rendered) << rendered.error();
        return file;
    }

    struct Run {
        // Stays -1 when the child did not start or ended without an exit code.
        int code = -1;
        std::vector<nlohmann::json> replies;
        std::string err;
    };

    Run vrk(std::vector<std::string> args) {
        // The subcommand is put in front here, so vrk({}) means `vrk import` with no paths.
        args.insert(args.begin(), "import");
        auto out = sys::run(sys::Command{fs::path(std::getenv("VORNELOK_BIN")) / "vrk", args});
        EXPECT_TRUE(out) << out.error();
        Run run;
        if (!out) return run;
        run.code = out->exit.code.value_or(-1);
        run.err = out->err;
        std::string_view rest = out->out;
        // Takes one JSON reply per line: "{A}\n{B}\n" gives two replies and leaves an empty rest,
        // which ends the loop. A last line without a newline is taken whole, since substr accepts
        // npos as its length. A blank line would make the parser throw.
        while (!rest.empty()) {
            auto end = rest.find('\n');
            run.replies.push_back(nlohmann::json::parse(rest.substr(0, end)));
            rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        }
        return run;
    }

    // Returns the first integer of whatever the query selects, so it also serves for balances, as
    // with the closing amount in the month-end test.
    std::int64_t count(std::string_view sql) {
        auto db = store::schema::open_readonly(data_ / "data" / "vornelok.db");
        EXPECT_TRUE(db) << db.error();
        auto q = db->prepare(sql);
        EXPECT_TRUE(q) << q.error();
        EXPECT_TRUE(q->step().value_or(false));
        return q->integer(0).value_or(-1);
    }

    std::vector<fs::path> inbox() {
        std::vector<fs::path> files;
        // The iterator throws if the inbox folder does not exist, so a call to inbox() also checks
        // that the import made it. The listing order is unspecified, which does not matter while
        // tests expect at most one file.
        for (const auto& entry : fs::directory_iterator(data_ / "statement" / "inbox")) files.push_back(entry.path());
        return files;
    }

    testing::TempDir dir_;
    fs::path data_;
    std::string json_;
};

TEST_F(VrkImport, StoresFilesAndThenKnowsTheStatement) {
    testing::ChildLeakChecks leaks;  // this scenario's calls end with a leak scan
    auto file = user_pdf("Выписка.pdf", json_);
    auto first = vrk({file.string()});
    // Must be fatal, like the size check after it, because the replies are indexed next.
    ASSERT_EQ(first.code, 0) << first.err;
    ASSERT_EQ(first.replies.size(), 1u);
    // Both sides are parsed and dumped again, which evens out spacing and key order, so the whole
    // reply is compared and an extra or missing field fails. The path is dumped as JSON to get its
    // quotes and escapes.
    EXPECT_EQ(first.replies[0].dump(),
              nlohmann::json::parse(fmt::format(
                  R"({{"file": {}, "ok": true, "message": "→ sber/karta-visa/2024-01-01_2024-01-31.pdf",
                      "account": "Карта Visa", "added": 5, "replaced": 0, "known": false, "snapshot": null,
                      "inbox": null, "unknown": null}})",
                  nlohmann::json(file.string()).dump()))
                  .dump());
    auto filed = data_ / "statement/sber/karta-visa/2024-01-01_2024-01-31.pdf";
    EXPECT_EQ(read(filed), read(file));  // the user's file stays where it was
    EXPECT_TRUE(inbox().empty());
    EXPECT_TRUE(fs::exists(data_ / "statement" / "registry.json.migrated"));
    auto sha = store::import::sha256_file(file);
    ASSERT_TRUE(sha);
    // Amounts are kopecks: the opening 1000000 is 10,000.00 roubles and the closing 1131544 is
    // 11,315.44. The hash is taken from the user's file and must be the one stored with the
    // statement.
    EXPECT_EQ(count(fmt::format(R"sql(SELECT count(*) FROM statement WHERE account = 'sber/karta-visa' AND
        contract = '40817810938160004417' AND currency = 'RUB' AND period_from = '2024-01-01' AND
        covered_to = '2024-01-31' AND created = '2024-02-02' AND opening = 1000000 AND closing = 1131544 AND
        file_sha256 = '{}' AND file_path = 'statement/sber/karta-visa/2024-01-01_2024-01-31.pdf')sql",
                                *sha)),
              1);
    // The database is new, so the first statement has id 1.
    EXPECT_EQ(count("SELECT count(*) FROM operation WHERE account = 'sber/karta-visa' AND statement_id = 1"), 5);
    // A purchase made on the last day of the period but booked a day after it still belongs to
    // this statement, with both dates kept apart; -10000 is 100.00 roubles spent.
    EXPECT_EQ(count("SELECT count(*) FROM operation WHERE book_date = '2024-02-01' AND date = '2024-01-31' AND "
                    "amount = -10000 AND card = '4417' AND kind = 'card_purchase' AND doc_id = '555666'"),
              1);
    EXPECT_EQ(count("SELECT count(*) FROM snapshot"), 0);  // the Sberbank statement states no dated balance

    auto again = vrk({file.string()});
    ASSERT_EQ(again.code, 0) << again.err;
    EXPECT_EQ(again.replies[0]["message"], "уже в базе → sber/karta-visa/2024-01-01_2024-01-31.pdf");
    EXPECT_EQ(again.replies[0]["known"], true);
    EXPECT_EQ(again.replies[0]["added"], 0);
    EXPECT_EQ(count("SELECT count(*) FROM statement"), 1);
    EXPECT_EQ(count("SELECT count(*) FROM operation"), 5);
    EXPECT_TRUE(inbox().empty());

    // Only the page label differs, so the file has other bytes and another hash but states the
    // same operations. The plain period name is taken by then, so the copy is filed with the first
    // eight characters of its hash as a suffix.
    auto copy = user_pdf("copy.pdf", replaced(json_, "Страница 2 из 2", "Стр. 2 из 2"));
    auto copy_sha = store::import::sha256_file(copy);
    ASSERT_TRUE(copy_sha);
    auto different = vrk({copy.string()});
    ASSERT_EQ(different.code, 0) << different.err;
    EXPECT_EQ(different.replies[0]["message"],
              fmt::format("→ sber/karta-visa/2024-01-01_2024-01-31_{}.pdf", copy_sha->substr(0, 8)));
    EXPECT_EQ(different.replies[0]["added"], 0);
    // The second file gets a statement row of its own, yet the operations stay at five because
    // those it lists are already stored.
    EXPECT_EQ(count("SELECT count(*) FROM statement"), 2);
    EXPECT_EQ(count("SELECT count(*) FROM operation"), 5);
}

// Sberbank lists a purchase of the 31st processed on the 1st in January only; February, which
// rightly leaves it out, must not take that as news about the 1st. In either order both months
// store every operation once, and the stored amounts lead from January's opening balance to
// February's closing one.
TEST_F(VrkImport, MonthEndPurchaseProcessedNextMonthIsStoredOnce) {
    // Amounts are in kopecks. The last two rows are both processed on 1 February, after the period
    // ends, but only the last was made on the 31st.
    testing::SberMonth january{.from = "01.01.2024", .to = "31.01.2024", .created = "02.02.2024",
                               .opening = 1'000'000,
                               .rows = {
                                   {"10.01.2024", "09:30", "11.01.2024", -35'000, "SHOP 1 Moscow RUS"},
                                   {"30.01.2024", "22:10", "01.02.2024", -12'345, "SHOP 2 Moscow RUS"},
                                   {"31.01.2024", "23:50", "01.02.2024", -10'000, "SHOP 3 Moscow RUS"},
                               }};
    testing::SberMonth february{.from = "01.02.2024", .to = "29.02.2024", .created = "02.03.2024",
                                .opening = 1'000'000 - 35'000 - 12'345 - 10'000,
                                .rows = {
                                    {"01.02.2024", "08:00", "01.02.2024", -20'000, "SHOP 4 Moscow RUS"},
                                    {"15.02.2024", "12:00", "15.02.2024", 500'000, "Перевод от Иван И."},
                                    {"29.02.2024", "23:59", "02.03.2024", -7'000, "SHOP 5 Moscow RUS"},
                                }};
    // 942'655 - 20'000 + 500'000 - 7'000 = 1'415'655.
    constexpr std::int64_t kClosing = 1'000'000 - 35'000 - 12'345 - 10'000 - 20'000 + 500'000 - 7'000;
    auto jan = user_pdf("january.pdf", testing::sber_statement_json(january));
    auto feb = user_pdf("february.pdf", testing::sber_statement_json(february));
    for (const auto& order : {std::vector{jan, feb}, std::vector{feb, jan}}) {
        SCOPED_TRACE(order[0].filename().string());
        // Each order gets its own data directory, named after the month imported first, so the
        // second round starts from an empty database.
        use_data(order[0].stem().string());
        for (const auto& file : order) {
            auto run = vrk({file.string()});
            ASSERT_EQ(run.code, 0) << run.err;
            ASSERT_EQ(run.replies.size(), 1u);
            EXPECT_EQ(run.replies[0]["ok"], true) << run.replies[0].dump();
            // Three added and none replaced must hold for the second month too: it neither repeats
            // nor displaces what the first one stored.
            EXPECT_EQ(run.replies[0]["added"], 3) << run.replies[0].dump();
            EXPECT_EQ(run.replies[0]["replaced"], 0) << run.replies[0].dump();
        }
        EXPECT_EQ(count("SELECT count(*) FROM operation"), 6);
        EXPECT_EQ(count("SELECT count(DISTINCT fp) FROM operation"), 6);
        // This finds only SHOP 3; SHOP 2 has the same booking date but was made on the 30th.
        EXPECT_EQ(count("SELECT count(*) FROM operation WHERE date = '2024-01-31' AND book_date = '2024-02-01'"), 1);
        // Worked through: 1'415'655 - 1'000'000 - 415'655 = 0, where 415'655 is January's -57'345
        // plus February's 473'000. An operation lost or stored twice would leave a remainder.
        EXPECT_EQ(count("SELECT (SELECT closing FROM statement WHERE period_from = '2024-02-01') - "
                        "(SELECT opening FROM statement WHERE period_from = '2024-01-01') - sum(amount) FROM operation"),
                  0);
        EXPECT_EQ(count("SELECT closing FROM statement WHERE period_from = '2024-02-01'"), kClosing);
    }
}

TEST_F(VrkImport, FoldersInNameOrderAndFailuresWaitInTheInbox) {
    // The files are made in reverse order, so the replies can come out as a, b only by sorting.
    // The changed digits give this one a contract the registry lacks; the other file's upper-case
    // extension must be accepted.
    user_pdf("b/2.pdf", replaced(json_, "40817 810 9 3816 0004417", "40817 810 9 3816 0001111"));
    user_pdf("a/1.PDF", json_);
    std::ofstream(dir_.path() / "user" / "notes.txt") << "не выписка";
    // notes.txt is reached twice, inside the folder and by its own path, but only the named path
    // gets a reply, which makes three replies and not four.
    auto run = vrk({(dir_.path() / "user").string(), (dir_.path() / "user" / "notes.txt").string()});
    // One failed file is enough for exit code 1, although the first was stored.
    EXPECT_EQ(run.code, 1);
    ASSERT_EQ(run.replies.size(), 3u);
    EXPECT_EQ(run.replies[0]["ok"], true);
    EXPECT_EQ(run.replies[0]["file"], (dir_.path() / "user/a/1.PDF").string());
    EXPECT_EQ(run.replies[1].dump(),
              nlohmann::json::parse(fmt::format(
                  R"({{"file": {}, "ok": false, "message": "договора нет в справочнике", "account": null,
                      "added": 0, "replaced": 0, "known": false, "snapshot": null, "inbox": "2.pdf",
                      "unknown": {{"bank": "sber", "bank_name": "Сбербанк", "tail": "1111",
                                   "kind": "счёт физлица", "currency": "RUB", "period_from": "2024-01-01",
                                   "period_to": "2024-01-31"}}}})",
                  nlohmann::json((dir_.path() / "user/b/2.pdf").string()).dump()))
                  .dump());
    EXPECT_EQ(run.replies[2]["message"], "нужен PDF-файл");
    // The PDF that failed waits in the inbox, while the text file is not put there.
    EXPECT_EQ(inbox(), std::vector<fs::path>{data_ / "statement" / "inbox" / "2.pdf"});

    // Without paths the inbox itself is imported; the waiting file fails the same way.
    auto waiting = vrk({});
    EXPECT_EQ(waiting.code, 1);
    ASSERT_EQ(waiting.replies.size(), 1u);
    // A file taken from the inbox is reported by its bare name, not by a full path as above.
    EXPECT_EQ(waiting.replies[0]["file"], "2.pdf");
    EXPECT_EQ(waiting.replies[0]["inbox"], "2.pdf");
}

TEST_F(VrkImport, NothingToImport) {
    auto run = vrk({});
    // Nothing to import is no failure: the code is 0 and the notice goes to the error stream. The
    // database is still created.
    EXPECT_EQ(run.code, 0);
    EXPECT_TRUE(run.replies.empty());
    EXPECT_EQ(run.err, "нечего импортировать\n");
    EXPECT_TRUE(fs::exists(data_ / "data" / "vornelok.db"));
}

}  // namespace
}  // namespace vornelok::vrk_import_test
