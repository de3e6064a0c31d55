/*
 * Drives the import pipeline end to end: statement fixtures are edited as JSON text, rendered to
 * PDFs and passed to import_file, after which the returned Outcome, the file system and the
 * database rows are compared. The Pipeline fixture holds the state the steps share: a temporary
 * data directory named by VORNELOK_DATA, a test database and an in-memory registry. Several tests
 * run imports in a fixed order, since a later one depends on the row and the filed PDF that an
 * earlier one left. The ImportNames tests take the naming and path helpers alone, without PDFs or
 * a database.
 */
#include "core/import.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/paths.hpp"
#include "core/store/import.hpp"
#include "core/testing/db.hpp"
#include "tools/pdf_fixture/fixture.hpp"

namespace vornelok::import {
namespace {

namespace fs = std::filesystem;

// The contract of the fixture, which prints it with spaces as 40817 810 9 3816 0004417; the
// registry is keyed by the bare digits. Digits six to eight, 810 here, are the currency code that
// the currency case turns into 840.
constexpr std::string_view kContract = "40817810938160004417";

// Reads the bytes unformatted, so line ends and non-ASCII text survive. A file that cannot be
// opened yields an empty string, not an error.
std::string read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Edits the first occurrence only. A fragment the text does not hold is recorded as a test failure
// and the text comes back unchanged, so a case cannot pass unnoticed on an unedited statement.
std::string replaced(std::string text, std::string_view from, std::string_view to) {
    auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// A data directory of its own, the January Sberbank fixture and a registry that knows it.
class Pipeline : public ::testing::Test {
protected:
    void SetUp() override {
        // Links in the temporary path are resolved first, so the expected paths built from dir_
        // have one spelling.
        dir_ = fs::canonical(temp_.path());
        // inbox() renders into this directory. The account folders are not created here: filing
        // has to make them.
        fs::create_directories(dir_ / "statement" / "inbox");
        ::setenv("VORNELOK_DATA", dir_.c_str(), 1);
        json_ = read(fs::path(VORNELOK_SOURCE_DIR) / "tests/data/statements/sber/january.json");
        add_account(kContract, "sber/karta-visa", "Карта Visa");
    }

    // The number is both the map key and a field of the account. Adding a number again overwrites
    // its entry, which lets a test swap the folder of one contract between imports.
    void add_account(std::string_view number, std::string_view folder, std::string_view name) {
        registry_.accounts[std::string(number)] = registry::Account{
            .bank = "sber", .number = std::string(number), .folder = std::string(folder), .name = std::string(name)};
    }

    // Rendering the same JSON twice has to give the same bytes, because the duplicate test
    // recognises its second copy by SHA-256. A rendering failure is recorded without stopping the
    // test, and the path is returned either way.
    fs::path inbox(std::string_view name, const std::string& json) {
        auto file = dir_ / "statement" / "inbox" / name;
        auto rendered = pdf_fixture::render_file(json, file);
        EXPECT_TRUE(rendered) << rendered.error();
        return file;
    }

    // Reads the first column of the first row. The fallback -1 is a value count(*) never gives, so
    // a failed read cannot match an expected count.
    std::int64_t count(std::string_view sql) {
        auto q = test_db_.db().prepare(sql);
        EXPECT_TRUE(q) << q.error();
        EXPECT_TRUE(q->step().value_or(false));
        return q->integer(0).value_or(-1);
    }

    testing::TempDir temp_;
    fs::path dir_;
    testing::TestDb test_db_;
    // Kept in memory, apart from test_db_: what an import knows of accounts is what add_account
    // put here before it ran.
    registry::Registry registry_;
    std::string json_;
};

// The three imports build on one another: the first stores the row and files the PDF, and the
// other two are recognised only because that row exists.
TEST_F(Pipeline, StoresAndFilesTheStatement) {
    auto file = inbox("Выписка.pdf", json_);
    auto got = import_file(file, registry_, test_db_.db());
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(got->file, "Выписка.pdf");
    EXPECT_EQ(got->account, "Карта Visa");
    EXPECT_EQ(got->path, "sber/karta-visa/2024-01-01_2024-01-31.pdf");
    EXPECT_EQ(got->added, 5u);
    EXPECT_EQ(got->replaced, 0u);
    EXPECT_EQ(got->kept, 0u);
    EXPECT_FALSE(got->snapshot);
    EXPECT_FALSE(got->known);
    EXPECT_EQ(got->placement, Placement::moved);
    EXPECT_FALSE(fs::exists(file));
    auto filed = dir_ / "statement/sber/karta-visa/2024-01-01_2024-01-31.pdf";
    EXPECT_TRUE(fs::is_regular_file(filed));
    // The database path starts at the data directory and so includes "statement/", while
    // Outcome::path above starts inside the statements folder.
    EXPECT_EQ(count("SELECT count(*) FROM statement WHERE file_path = "
                    "'statement/sber/karta-visa/2024-01-01_2024-01-31.pdf' AND account = 'sber/karta-visa'"),
              1);
    EXPECT_EQ(count("SELECT count(*) FROM operation"), 5);

    // The filed file imported where it lies: known, left in place.
    auto in_place = import_file(filed, registry_, test_db_.db());
    ASSERT_TRUE(in_place) << in_place.error();
    EXPECT_TRUE(in_place->known);
    EXPECT_EQ(in_place->placement, Placement::in_place);
    EXPECT_EQ(in_place->added, 0u);
    EXPECT_TRUE(fs::exists(filed));

    // The same bytes dropped into the inbox again: known, the inbox copy removed.
    auto again = inbox("Выписка (2).pdf", json_);
    // The new name does not matter, only the recorded hash. The reported path is that of the copy
    // filed by the first import.
    auto known = import_file(again, registry_, test_db_.db());
    ASSERT_TRUE(known) << known.error();
    EXPECT_TRUE(known->known);
    EXPECT_EQ(known->placement, Placement::inbox_removed);
    EXPECT_EQ(known->path, "sber/karta-visa/2024-01-01_2024-01-31.pdf");
    EXPECT_FALSE(fs::exists(again));
    EXPECT_EQ(count("SELECT count(*) FROM statement"), 1);
}

// Changing the page footer changes the bytes and the hash but no operation. The second import
// therefore adds a statement row and no operations, and since the plain period name is taken, the
// file gets the first eight characters of its hash.
TEST_F(Pipeline, ADifferentFileOfThePeriodGetsItsHashInTheName) {
    ASSERT_TRUE(import_file(inbox("a.pdf", json_), registry_, test_db_.db()));
    auto other_json = replaced(json_, "Страница 2 из 2", "Стр. 2 из 2");
    auto other = inbox("b.pdf", other_json);
    // The hash is taken before the import, which moves the file away from this path.
    auto sha = store::import::sha256_file(other);
    ASSERT_TRUE(sha);
    auto got = import_file(other, registry_, test_db_.db());
    ASSERT_TRUE(got) << got.error();
    EXPECT_FALSE(got->known);
    EXPECT_EQ(got->added, 0u);
    EXPECT_EQ(got->path, fmt::format("sber/karta-visa/2024-01-01_2024-01-31_{}.pdf", sha->substr(0, 8)));
    EXPECT_EQ(count("SELECT count(*) FROM statement"), 2);
    EXPECT_EQ(count("SELECT count(*) FROM operation"), 5);

    // A third copy whose hashed name is taken by yet other bytes never deletes that file.
    auto third_json = replaced(json_, "Страница 2 из 2", "Лист 2 из 2");
    auto third = inbox("c.pdf", third_json);
    auto third_sha = store::import::sha256_file(third);
    ASSERT_TRUE(third_sha);
    // Occupies the exact name the third import would choose. Both the plain and the hashed name
    // are then taken by other bytes, so the name gains the suffix _2.
    auto squatter = dir_ / fmt::format("statement/sber/karta-visa/2024-01-01_2024-01-31_{}.pdf", third_sha->substr(0, 8));
    std::ofstream(squatter) << "другой файл";
    auto third_got = import_file(third, registry_, test_db_.db());
    ASSERT_TRUE(third_got) << third_got.error();
    EXPECT_EQ(third_got->placement, Placement::moved);
    EXPECT_EQ(third_got->path, fmt::format("sber/karta-visa/2024-01-01_2024-01-31_{}_2.pdf", third_sha->substr(0, 8)));
    EXPECT_EQ(read(squatter), "другой файл");
}

// Two registered contracts share one folder, so their statements for one period would claim the
// same name. The last four characters of the contract, 4417, keep them apart, even though the
// second contract has no statement yet.
TEST_F(Pipeline, TwoContractsOfOneAccountCarryTheirTail) {
    add_account("40817810938160009999", "sber/karta-visa", "Карта Visa");
    auto got = import_file(inbox("a.pdf", json_), registry_, test_db_.db());
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(got->path, "sber/karta-visa/2024-01-01_2024-01-31_4417.pdf");
}

// A statement formed on 20 January cannot cover the days up to the 31st, so the name ends with the
// formation date. The quotes in the second edit match only a JSON string that is the date alone,
// not a date within a longer text.
TEST_F(Pipeline, FiledUnderFormationDateWhenFormedEarly) {
    auto early = replaced(json_, "02.02.2024", "20.01.2024");
    early = replaced(early, "\"31.01.2024\"", "\"20.01.2024\"");
    auto got = import_file(inbox("a.pdf", early), registry_, test_db_.db());
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(got->path, "sber/karta-visa/2024-01-01_2024-01-20.pdf");
}

TEST_F(Pipeline, RefusalsLeaveTheFileAndTheDatabase) {
    // Registers the number that the currency case uses. Without this account that case would stop
    // earlier, as an unknown contract, and the comparison of RUB with the USD coded by 840 would
    // not be reached.
    add_account("40817840938160004417", "sber/dollar", "Долларовая");
    struct Case { std::string_view name; std::string json; std::string want; };
    // The cases follow the pipeline's order: parsing, totals, registry, currency. One kopeck is
    // enough to break the totals (11315.44 against 11315.45), and two problems are reported
    // together, joined by a semicolon.
    std::vector<Case> cases{
        {"unknown format", replaced(json_, "Выписка по счёту дебетовой карты", "Выписка"),
         "не разобран (неизвестный формат выписки: x.pdf)"},
        {"parser error", replaced(json_, "Российский рубль", "Тенге"),
         "не разобран (валюта выписки не поддержана: Тенге)"},
        {"totals", replaced(json_, "11 315,44", "11 315,45"),
         "не сходится с итогами — остаток по операциям 11315.44, в выписке 11315.45"},
        {"totals, two problems", replaced(replaced(json_, "11 315,44", "11 315,45"), "5 000,00\"", "5 000,01\""),
         "не сходится с итогами — приход 5000.00, в подвале 5000.01; остаток по операциям 11315.44, в выписке 11315.45"},
        {"unknown contract", replaced(json_, "40817 810 9 3816 0004417", "40817 810 9 3816 0001111"),
         "счёт sber …1111 не найден в справочнике"},
        {"currency", replaced(json_, "40817 810 9 3816 0004417", "40817 840 9 3816 0004417"),
         "валюта выписки RUB, по номеру счёта USD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto file = inbox("x.pdf", c.json);
        auto got = import_file(file, registry_, test_db_.db());
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error(), c.want);
        EXPECT_TRUE(fs::exists(file));
        EXPECT_EQ(count("SELECT count(*) FROM statement"), 0);
        // Frees the name for the next case; the first expected message quotes x.pdf, so the name
        // has to stay the same.
        fs::remove(file);
    }
    auto missing = import_file(dir_ / "statement/inbox/нет.pdf", registry_, test_db_.db());
    ASSERT_FALSE(missing);
    // Only the beginning is compared, as the text after it gives the reason the PDF did not open.
    EXPECT_TRUE(missing.error().starts_with("не разобран (PDF не открывается: ")) << missing.error();
}

TEST_F(Pipeline, ConflictingFullDaysRefuseTheWholeStatement) {
    ASSERT_TRUE(import_file(inbox("a.pdf", json_), registry_, test_db_.db()));
    // Only the description of an operation on 11 January changes. The amounts still add up, so the
    // statement passes the totals check and is refused by the comparison with the stored days.
    auto changed = inbox("b.pdf", replaced(json_, "YANDEX*TAXI", "YANDEX*GO"));
    auto got = import_file(changed, registry_, test_db_.db());
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), "расходится с загруженными выписками в полных днях: 11.01.2024");
    EXPECT_TRUE(fs::exists(changed));
    EXPECT_EQ(count("SELECT count(*) FROM statement"), 1);
}

// An import that fails after filing takes its copy back only while no stored statement names it:
// an import of the same bytes may have found the copy in place and stored its row meanwhile.
TEST_F(Pipeline, AFailedImportKeepsAFiledCopyThatAStoredStatementNames) {
    // Written in the form the database stores, relative to the data directory, so that it can
    // serve as file_path below.
    const std::string filed_rel = "statement/sber/karta-visa/2024-01-01_2024-01-31.pdf";
    auto filed = dir_ / filed_rel;
    // A storage failure after the filing: this connection refuses every new operation.
    test_db_.exec("CREATE TEMP TRIGGER refuse BEFORE INSERT ON operation BEGIN SELECT RAISE(ABORT, 'сбой'); END");
    struct Case { std::string_view name; bool named; };
    // The unnamed case runs first: its copy is taken back, which leaves the name free, whereas the
    // row added for the second case stays in the database.
    for (auto c : {Case{"no row names the copy", false}, Case{"the other import's row names it", true}}) {
        SCOPED_TRACE(c.name);
        if (c.named) {
            test_db_.account("sber/karta-visa");
            // The row covers another year on purpose. What protects the copy is its file_path, not
            // a matching period.
            auto id = test_db_.statement("sber/karta-visa", std::string(kContract), "2023-01-01", "2023-01-31");
            ASSERT_TRUE(test_db_.db().run(R"sql(UPDATE statement SET file_path = ?1 WHERE id = ?2)sql", filed_rel, id));
        }
        auto file = inbox("x.pdf", json_);
        auto got = import_file(file, registry_, test_db_.db());
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error(), "база: сбой");
        EXPECT_TRUE(fs::exists(file));
        // The copy survives exactly when a row names it, while the inbox file stays in both cases.
        EXPECT_EQ(fs::exists(filed), c.named);
        fs::remove(file);
    }
}

// Without the write lock the failed import cannot tell whether a row names its copy: it stays.
TEST_F(Pipeline, AFailedImportWithoutTheWriteLockKeepsItsFiledCopy) {
    auto holder = store::schema::connect(test_db_.file());
    ASSERT_TRUE(holder) << holder.error();
    // BEGIN IMMEDIATE takes the write lock at once, before any write, so the other connection
    // cannot start its own write transaction.
    ASSERT_TRUE(holder->exec("BEGIN IMMEDIATE"));
    auto waiter = store::schema::connect(test_db_.file());
    ASSERT_TRUE(waiter) << waiter.error();
    // Limits the wait for the lock to 50 ms, so the import fails soon instead of waiting for a
    // holder that lets go only at the end of the test.
    ASSERT_TRUE(waiter->wait_within(std::make_shared<store::patience::Budget>(store::patience::Milliseconds(50))));
    auto file = inbox("x.pdf", json_);
    auto got = import_file(file, registry_, *waiter);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), "база: database is locked");
    EXPECT_TRUE(fs::exists(file));
    // Both copies exist now, which shows that filing leaves the source in place until the import
    // has succeeded.
    EXPECT_TRUE(fs::exists(dir_ / "statement/sber/karta-visa/2024-01-01_2024-01-31.pdf"));
    ASSERT_TRUE(holder->exec("ROLLBACK"));
}

TEST_F(Pipeline, FilingAcrossFileSystemsCopies) {
    // /dev/shm is usually a file system of its own, where a plain rename into the data directory
    // fails and the bytes have to be copied. The file also starts outside the inbox, yet counts as
    // moved.
    auto shm = fs::path("/dev/shm");
    if (!fs::is_directory(shm)) GTEST_SKIP() << "no /dev/shm";
    // The process id keeps parallel runs from sharing a file in this common directory.
    auto file = shm / fmt::format("vornelok-import-{}.pdf", ::getpid());
    ASSERT_TRUE(pdf_fixture::render_file(json_, file));
    auto got = import_file(file, registry_, test_db_.db());
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(got->placement, Placement::moved);
    EXPECT_FALSE(fs::exists(file));
    EXPECT_TRUE(fs::exists(dir_ / "statement/sber/karta-visa/2024-01-01_2024-01-31.pdf"));
}

TEST_F(Pipeline, UnknownContractDescribesTheStatement) {
    // The number begins with 40702, from which the kind is derived, and codes 840, yet the
    // expected currency is RUB: it is taken from the statement, not from the number.
    auto file = inbox("x.pdf", replaced(json_, "40817 810 9 3816 0004417", "40702 840 9 3816 0001111"));
    auto got = unknown_contract(file, registry_);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->bank, "sber");
    EXPECT_EQ(got->bank_name, "Сбербанк");
    EXPECT_EQ(got->tail, "1111");
    EXPECT_EQ(got->kind, "счёт организации");
    EXPECT_EQ(got->currency, "RUB");
    EXPECT_EQ(got->period_from, "2024-01-01");
    EXPECT_EQ(got->period_to, "2024-01-31");

    auto unclassified = inbox("y.pdf", replaced(json_, "40817 810 9 3816 0004417", "50000 999 9 3816 0001111"));
    // A number whose leading digits match no known kind falls back to the plain word.
    EXPECT_EQ(unknown_contract(unclassified, registry_)->kind, "счёт");
    EXPECT_FALSE(unknown_contract(inbox("z.pdf", json_), registry_));
    // An unreadable file gives the same empty answer as a known contract, so a caller cannot tell
    // the two apart here; contract_of below returns the error instead.
    EXPECT_FALSE(unknown_contract(dir_ / "нет.pdf", registry_));

    auto contract = contract_of(file);
    ASSERT_TRUE(contract) << contract.error();
    EXPECT_EQ(contract->first, "sber");
    EXPECT_EQ(contract->second, "40702840938160001111");
    auto broken = contract_of(dir_ / "нет.pdf");
    ASSERT_FALSE(broken);
    EXPECT_TRUE(broken.error().starts_with("не разобран (PDF не открывается: ")) << broken.error();
}

TEST_F(Pipeline, AccountFolderMustBeBankSlashSlug) {
    // The folder is joined below the statements folder, so it has to be exactly two ordinary
    // components. The list covers too few, too many, an empty one, an absolute path and parent
    // steps.
    for (std::string_view folder : {"sber", "sber/../../etc", "../x", "sber/a/b", "/abs", "sber/", "sber/.."}) {
        SCOPED_TRACE(folder);
        add_account(kContract, folder, "Карта");
        auto file = inbox("x.pdf", json_);
        auto got = import_file(file, registry_, test_db_.db());
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error(), fmt::format("папка счёта не в форме банк/имя: {}", folder));
        EXPECT_TRUE(fs::exists(file));
        fs::remove(file);
    }
}

TEST(ImportNames, AccountNameTailAndRel) {
    registry::Registry registry;
    registry.accounts["40817810938160004417"] = registry::Account{.bank = "sber", .number = "40817810938160004417",
                                                                   .folder = "sber/karta", .name = "Карта"};
    statement::Statement s;
    s.bank = "sber";
    s.contract = "40817810938160004417";
    EXPECT_EQ(account_name(s, registry), "Карта");
    // The tail counts characters, not bytes: "Ёжик" is four characters but eight bytes in UTF-8.
    s.contract = "ЛС-Ёжик";
    EXPECT_EQ(account_name(s, registry), "sber …Ёжик (нет в справочнике)");
    EXPECT_FALSE(target(s, registry));

    // Text of four characters or fewer comes back whole.
    EXPECT_EQ(tail("12"), "12");
    EXPECT_EQ(tail("Счёт"), "Счёт");
    EXPECT_EQ(tail("№ 1234-Ж"), "34-Ж");

    // Components are compared, not characters: "/d/statements" begins with the text "/d/statement"
    // but not with its last component, so the path stays whole. A trailing slash on the base makes
    // no difference.
    struct Case { std::string_view path, base, want; };
    for (auto [path, base, want] : std::initializer_list<Case>{
             {"/d/statement/sber/a.pdf", "/d/statement", "sber/a.pdf"},
             {"/d/statement/sber/a.pdf", "/d/statement/", "sber/a.pdf"},
             {"/d/statements/a.pdf", "/d/statement", "/d/statements/a.pdf"},
             {"/other/a.pdf", "/d", "/other/a.pdf"},
         }) {
        SCOPED_TRACE(path);
        EXPECT_EQ(rel(fs::path(std::string(path)), fs::path(std::string(base))), want);
    }
}

TEST(ImportNames, TargetKeepsContentOutOfThePath) {
    registry::Registry registry;
    // Two contracts in one folder force the tail into the file name, which is what brings the
    // contract's own text there.
    for (std::string_view number : {"../../x/1/2", "40817810938160004417"}) {
        registry.accounts[std::string(number)] = registry::Account{
            .bank = "sber", .number = std::string(number), .folder = "sber/karta", .name = "Карта"};
    }
    statement::Statement s;
    s.contract = "../../x/1/2";
    s.period_from = Date(std::chrono::year(2024), std::chrono::January, std::chrono::day(1));
    s.period_to = Date(std::chrono::year(2024), std::chrono::January, std::chrono::day(31));
    auto got = target(s, registry);
    ASSERT_TRUE(got);
    // The last four characters of the contract are "/1/2". Each slash becomes an underscore,
    // giving "_1_2", and the separator before it makes the double underscore.
    EXPECT_EQ(got->filename(), "2024-01-01_2024-01-31__1_2.pdf");
    EXPECT_EQ(got->parent_path(), paths::data_dir() / "statement" / "sber" / "karta");
}

TEST(ImportNames, SameFileResolvesLinks) {
    testing::TempDir temp;
    const auto& dir = temp.path();
    fs::create_directories(dir / "sub");
    // Both files get the same content, so the last but one check shows that identity decides, not
    // equal bytes. Each temporary stream closes at the end of its statement, so the files are
    // complete before they are compared.
    std::ofstream(dir / "a.pdf") << "x";
    std::ofstream(dir / "b.pdf") << "x";
    fs::create_symlink(dir / "a.pdf", dir / "link.pdf");
    EXPECT_TRUE(same_file(dir / "a.pdf", dir / "sub/../a.pdf"));
    EXPECT_TRUE(same_file(dir / "link.pdf", dir / "a.pdf"));
    EXPECT_FALSE(same_file(dir / "a.pdf", dir / "b.pdf"));
    // A missing file answers false instead of throwing.
    EXPECT_FALSE(same_file(dir / "a.pdf", dir / "missing.pdf"));
}

}  // namespace
}  // namespace vornelok::import
