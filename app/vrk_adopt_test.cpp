// `vrk call adopt_pdf` end to end: a statement of an unknown contract waits in the inbox until its
// contract is filed under an existing account or a new one, and the adoption can be repeated after
// its import failed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/store/registry.hpp"
#include "core/store/schema.hpp"
#include "core/sys/process.hpp"
#include "core/testing/child_leaks.hpp"
#include "core/testing/db.hpp"
#include "tools/pdf_fixture/fixture.hpp"

namespace vornelok::vrk_adopt_test {
namespace {

namespace fs = std::filesystem;

// The one contract known at the start is the January fixture's own, ending in 4417. Tests change
// those four digits to get a contract the registry lacks.
constexpr std::string_view kRegistry = R"({"owner": {"label": "Я"}, "accounts": [
    {"folder": "sber/karta-visa", "bank": "sber", "name": "Карта Visa", "number": "40817810938160004417"}]})";

// Reads the bytes unchanged, as a PDF needs; a file that does not open reads as an empty string.
std::string read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Each test has a folder of its own, and each command runs in a new vrk process, so one call
// learns of another only through the files and the database under data_.
class VrkAdopt : public ::testing::Test {
protected:
    void SetUp() override {
        data_ = dir_.path() / "data-dir";
        // The inbox and the database are not made here: the first command has to create them, so a
        // test looks into them only after a call.
        fs::create_directories(data_ / "statement");
        ::setenv("VORNELOK_DATA", data_.c_str(), 1);
        std::ofstream(data_ / "statement" / "registry.json") << kRegistry;
        january_ = read(fs::path(VORNELOK_SOURCE_DIR) / "tests/data/statements/sber/january.json");
    }

    // The January statement rendered for another account number ending in `tail`; `closing`
    // replaces its closing balance (a statement that then fails its own totals).
    std::vector<unsigned char> statement(std::string_view tail, std::string_view closing = "11 315,44") {
        auto json = january_;
        // The number as printed has 24 characters and its last four start at 20, so `tail` must be
        // four characters to keep the number's length.
        auto at = json.find("40817 810 9 3816 0004417");
        EXPECT_NE(at, std::string::npos);
        json.replace(at + 20, 4, tail);
        // The quotes make the search match a run holding nothing but the balance; at + 1 the nine
        // characters between them are replaced, leaving the JSON valid.
        auto total = json.find("\"11 315,44\"");
        EXPECT_NE(total, std::string::npos);
        json.replace(total + 1, 9, closing);
        // Rendered beside the data folder, not in it, so the program sees a statement only when a
        // test imports its bytes.
        auto file = dir_.path() / fmt::format("{}.pdf", tail);
        auto rendered = pdf_fixture::render_file(json, file);
        EXPECT_TRUE(rendered) << rendered.error();
        auto bytes = read(file);
        return {bytes.begin(), bytes.end()};
    }

    // The arguments go through standard input, which carries a whole PDF and, escaped by JSON,
    // names with a NUL that a command-line argument would cut. Exit code 0 is required even of
    // refusals: they must come back as a reply with "ok" false. VORNELOK_BIN has to be set to the
    // folder of vrk before the tests run.
    nlohmann::json call(std::string_view command, const nlohmann::json& args) {
        auto out = sys::run(sys::Command{fs::path(std::getenv("VORNELOK_BIN")) / "vrk",
                                         {"call", std::string(command), "-"}},
                            args.dump());
        EXPECT_TRUE(out) << out.error();
        if (!out) return nullptr;
        EXPECT_EQ(out->exit.code, 0) << out->err;
        return out->exit.code == 0 ? nlohmann::json::parse(out->out) : nlohmann::json(nullptr);
    }

    // The bytes travel as a JSON array of numbers.
    nlohmann::json import(std::string_view name, const std::vector<unsigned char>& bytes) {
        return call("import_pdf", {{"name", name}, {"data", bytes}});
    }

    // A null `folder` asks for a new account called `name`; a folder such as "sber/karta-visa"
    // files the contract under that existing account.
    nlohmann::json adopt(std::string_view inbox, const nlohmann::json& folder, std::string_view name) {
        return call("adopt_pdf", {{"inbox", inbox}, {"folder", folder}, {"name", name}});
    }

    // Reads the database directly once the command's process has ended, so it shows what was
    // committed rather than what a reply claims.
    std::vector<std::string> rows(std::string_view sql) {
        return testing::first_column(data_ / "data" / "vornelok.db", sql);
    }

    bool waiting(std::string_view name) { return fs::exists(data_ / "statement" / "inbox" / name); }

    testing::TempDir dir_;
    fs::path data_;
    std::string january_;
};

// Ordered by number, so the expected lists are fixed: a contract ending in 1111 comes before the
// registry's 4417.
constexpr std::string_view kContracts = "SELECT number || ' ' || account FROM contract ORDER BY number";

TEST_F(VrkAdopt, UnknownContractFiledUnderAnExistingAccount) {
    // The import stops at the unknown contract but keeps the file, and the reply gives the name to
    // adopt it by and the last digits of the number.
    auto unknown = import("Выписка.pdf", statement("1111"));
    EXPECT_EQ(unknown["message"], "договора нет в справочнике");
    EXPECT_EQ(unknown["inbox"], "Выписка.pdf");
    EXPECT_EQ(unknown["unknown"]["tail"], "1111");

    struct Refusal {
        std::string inbox;
        nlohmann::json folder;
        std::string file, message;
        // The reply's "inbox": the name of the file still waiting, or null when the request named
        // no such file.
        nlohmann::json waits;
    };
    // The first three name nothing in the inbox. The last two find the statement but have nowhere
    // to file it: an account that does not exist, or a new one without a name.
    for (const auto& c : std::initializer_list<Refusal>{
             {"нет.pdf", "sber/karta-visa", "нет.pdf", "файла нет во входящих", nullptr},
             {"", "sber/karta-visa", "", "файла нет во входящих", nullptr},
             {"../statement/registry.json.migrated", "sber/karta-visa", "../statement/registry.json.migrated",
              "файла нет во входящих", nullptr},
             {"Выписка.pdf", "sber/none", "Выписка.pdf", "sber/none нет в справочнике", "Выписка.pdf"},
             {"Выписка.pdf", nullptr, "Выписка.pdf", "пустое поле: название", "Выписка.pdf"},
         }) {
        SCOPED_TRACE(c.inbox);
        auto reply = adopt(c.inbox, c.folder, "");
        // A refusal repeats the name just as it was asked, folders included, whereas the
        // successful adoption below answers with the bare file name.
        EXPECT_EQ(reply["file"], c.file);
        EXPECT_EQ(reply["ok"], false);
        EXPECT_EQ(reply["message"], c.message);
        EXPECT_EQ(reply["inbox"], c.waits);
        EXPECT_EQ(reply["unknown"], nullptr);
    }
    // Five refusals in a row have filed nothing, and the statement is still there for the adoption
    // that follows.
    EXPECT_EQ(rows(kContracts), std::vector<std::string>{"40817810938160004417 sber/karta-visa"});
    EXPECT_TRUE(waiting("Выписка.pdf"));

    // A folder given with the name is dropped: only the inbox is looked into.
    auto adopted = adopt("elsewhere/Выписка.pdf", "sber/karta-visa", "");
    EXPECT_EQ(adopted["file"], "Выписка.pdf");
    EXPECT_EQ(adopted["ok"], true) << adopted.dump();
    EXPECT_EQ(adopted["account"], "Карта Visa");
    EXPECT_EQ(adopted["added"], 5);
    // The file name carries the contract's tail here, where the account now holds two contracts;
    // the new accounts in the tests below hold one, and their files have no tail.
    EXPECT_EQ(adopted["message"], "→ sber/karta-visa/2024-01-01_2024-01-31_1111.pdf");
    EXPECT_FALSE(waiting("Выписка.pdf"));
    EXPECT_EQ(rows(kContracts), (std::vector<std::string>{"40817810938160001111 sber/karta-visa",
                                                         "40817810938160004417 sber/karta-visa"}));

    // Success moved the file out of the inbox, so repeating the call finds nothing and reports no
    // file waiting.
    auto gone = adopt("Выписка.pdf", "sber/karta-visa", "");
    EXPECT_EQ(gone["message"], "файла нет во входящих");
    EXPECT_EQ(gone["inbox"], nullptr);
}

TEST_F(VrkAdopt, NewAccountAndTheSameFileAgain) {
    testing::ChildLeakChecks leaks;  // this scenario's calls end with a leak scan
    // Kept for the second import below, which must send the identical file.
    auto bytes = statement("2222");
    EXPECT_EQ(import("a.pdf", bytes)["message"], "договора нет в справочнике");
    auto adopted = adopt("a.pdf", nullptr, "Вклад");
    EXPECT_EQ(adopted["ok"], true) << adopted.dump();
    EXPECT_EQ(adopted["account"], "Вклад");
    // The folder comes from the program's own slug function: the test fixes that the account is
    // filed under the slug, not how the slug is spelled.
    auto folder = "sber/" + store::registry::slug("Вклад");
    EXPECT_EQ(adopted["message"], fmt::format("→ {}/2024-01-01_2024-01-31.pdf", folder));
    EXPECT_EQ(rows("SELECT folder || ' ' || name FROM account ORDER BY folder"),
              (std::vector<std::string>{"sber/karta-visa Карта Visa", folder + " Вклад"}));

    // The same file imported again is known at once; its contract is filed now.
    auto again = import("a.pdf", bytes);
    EXPECT_EQ(again["ok"], true);
    EXPECT_EQ(again["known"], true);
    EXPECT_EQ(again["message"], fmt::format("уже в базе → {}/2024-01-01_2024-01-31.pdf", folder));
    EXPECT_FALSE(waiting("a.pdf"));
    // Still the five operations of one statement: the repeated import added none.
    EXPECT_EQ(rows("SELECT CAST(count(*) AS TEXT) FROM operation"), std::vector<std::string>{"5"});
}

TEST_F(VrkAdopt, RetriedAfterTheImportFailed) {
    EXPECT_EQ(import("b.pdf", statement("3333"))["message"], "договора нет в справочнике");
    // A file where the new account's folder goes makes the import after the edit fail.
    auto folder = data_ / "statement" / "sber" / store::registry::slug("Депозит");
    // The bank's folder has to exist first, since opening a file for writing does not create its
    // parents.
    fs::create_directories(folder.parent_path());
    std::ofstream(folder) << "занято";
    auto failed = adopt("b.pdf", nullptr, "Депозит");
    EXPECT_EQ(failed["ok"], false);
    // Only the start is compared, because what follows describes the failure itself.
    EXPECT_TRUE(failed["message"].get<std::string>().starts_with("оставлен во входящих: ")) << failed.dump();
    EXPECT_EQ(failed["inbox"], "b.pdf");
    EXPECT_TRUE(waiting("b.pdf"));

    // With the obstacle gone the same call must succeed unchanged. One account of that name
    // afterwards shows that the failed attempt left no second one behind.
    fs::remove(folder);
    auto retried = adopt("b.pdf", nullptr, "Депозит");
    EXPECT_EQ(retried["ok"], true) << retried.dump();
    EXPECT_EQ(retried["account"], "Депозит");
    EXPECT_EQ(rows("SELECT CAST(count(*) AS TEXT) FROM account WHERE name = 'Депозит'"), std::vector<std::string>{"1"});
    EXPECT_FALSE(waiting("b.pdf"));
}

// Accounts, contracts and statements in one sorted list, each row marked with its table, so a
// single comparison of two snapshots finds a row added, lost or changed in any of them.
constexpr std::string_view kRegistryRows = R"sql(
    SELECT 'account ' || folder || ' ' || name FROM account
    UNION ALL SELECT 'contract ' || number || ' ' || account FROM contract
    UNION ALL SELECT 'statement ' || file_path FROM statement
    ORDER BY 1)sql";

// Every failure leaves the registry as it was and the file in the inbox: the edit and the import
// are one transaction.
TEST_F(VrkAdopt, AFailedImportLeavesNoContractBehind) {
    // One kopeck more than the fixture's 11 315,44. The import does not get as far as the totals:
    // it still stops at the unknown contract, so the mismatch comes up only on adoption.
    EXPECT_EQ(import("off.pdf", statement("4444", "11 315,45"))["message"], "договора нет в справочнике");
    // Taken after the import, when the first command has created the database and loaded the
    // registry.
    auto before = rows(kRegistryRows);
    // Two empty lists would compare equal and prove nothing.
    ASSERT_FALSE(before.empty());
    // Both ways of filing are tried on the same file, which works only because the first failure
    // leaves it in the inbox.
    for (const nlohmann::json& folder : {nlohmann::json("sber/karta-visa"), nlohmann::json(nullptr)}) {
        SCOPED_TRACE(folder.dump());
        auto failed = adopt("off.pdf", folder, "Новый вклад");
        EXPECT_EQ(failed["ok"], false);
        EXPECT_TRUE(failed["message"].get<std::string>().starts_with("оставлен во входящих: не сходится с итогами"))
            << failed.dump();
        EXPECT_EQ(failed["inbox"], "off.pdf");
        EXPECT_EQ(rows(kRegistryRows), before);
        EXPECT_TRUE(waiting("off.pdf"));
    }

    // The new account's folder is taken by a file: the account and its contract go back too.
    EXPECT_EQ(import("b.pdf", statement("3333"))["message"], "договора нет в справочнике");
    auto blocked = data_ / "statement" / "sber" / store::registry::slug("Депозит");
    fs::create_directories(blocked.parent_path());
    std::ofstream(blocked) << "занято";
    auto failed = adopt("b.pdf", nullptr, "Депозит");
    EXPECT_EQ(failed["ok"], false);
    EXPECT_TRUE(failed["message"].get<std::string>().starts_with("оставлен во входящих: папка счёта: ")) << failed.dump();
    // The earlier snapshot still serves: importing b.pdf left it waiting and added no row.
    EXPECT_EQ(rows(kRegistryRows), before);
    EXPECT_TRUE(waiting("b.pdf"));
}

// A name of 259 characters gets a folder every file system takes, and the statement is filed there.
TEST_F(VrkAdopt, ALongNameGetsAShortFolder) {
    // Ten times 26 characters less the final space is 259. In UTF-8 that is 489 bytes, beyond the
    // 255 that common file systems allow for one name.
    std::string name;
    for (int i = 0; i < 10; ++i) name += "Накопительный счёт Щедрый ";
    name.pop_back();
    EXPECT_EQ(import("long.pdf", statement("5555"))["message"], "договора нет в справочнике");
    auto adopted = adopt("long.pdf", nullptr, name);
    EXPECT_EQ(adopted["ok"], true) << adopted.dump();
    EXPECT_EQ(adopted["account"], name);
    // Leaves out the registry's own account, so exactly one row, the new account, must remain.
    auto folder = rows("SELECT folder FROM account WHERE name <> 'Карта Visa'");
    ASSERT_EQ(folder.size(), 1u);
    EXPECT_EQ(folder[0], "sber/" + store::registry::slug(name));
    // The slug is held to 100 bytes, while the account keeps its full name, as checked above.
    EXPECT_LE(folder[0].size(), std::string("sber/").size() + 100);
    EXPECT_TRUE(fs::exists(data_ / "statement" / folder[0] / "2024-01-01_2024-01-31.pdf"));

    // A second account of that name gets the usual suffix.
    EXPECT_EQ(import("long2.pdf", statement("6666"))["message"], "договора нет в справочнике");
    auto second = adopt("long2.pdf", nullptr, name);
    EXPECT_EQ(second["ok"], true) << second.dump();
    // Accounts may share a name but not a folder: the second one's is the first one's with "-2"
    // added.
    EXPECT_EQ(rows("SELECT account FROM contract WHERE number LIKE '%6666'"), std::vector<std::string>{folder[0] + "-2"});
}

// A contract filed already (an adoption at the same moment, or one whose file went away) is taken
// as it is only when it is where the call asks; elsewhere the call is refused.
TEST_F(VrkAdopt, AContractFiledElsewhereRefusesTheCall) {
    auto bytes = statement("7777");
    EXPECT_EQ(import("c.pdf", bytes)["message"], "договора нет в справочнике");
    // Asserted, since everything below depends on this contract being filed.
    ASSERT_EQ(adopt("c.pdf", nullptr, "Вклад")["ok"], true);
    auto folder = "sber/" + store::registry::slug("Вклад");
    EXPECT_EQ(import("c.pdf", bytes)["known"], true);

    // The same file again, now waiting in the inbox under another name.
    fs::copy_file(data_ / "statement" / folder / "2024-01-01_2024-01-31.pdf", data_ / "statement" / "inbox" / "d.pdf");
    struct Case {
        nlohmann::json folder;
        std::string name, message;
    };
    // An existing account and a new one are both refused, and the message names the account that
    // holds the contract.
    for (const auto& c : std::initializer_list<Case>{
             {"sber/karta-visa", "", "договор уже в справочнике: счёт " + folder},
             {nullptr, "Другой вклад", "договор уже в справочнике: счёт " + folder},
         }) {
        SCOPED_TRACE(c.folder.dump() + c.name);
        auto reply = adopt("d.pdf", c.folder, c.name);
        EXPECT_EQ(reply["ok"], false);
        EXPECT_EQ(reply["message"], c.message);
        EXPECT_EQ(reply["inbox"], "d.pdf");
        EXPECT_TRUE(waiting("d.pdf"));
    }
    // Asked for the account that already holds the contract, the call succeeds: the statement is
    // reported as known and the waiting copy goes away.
    auto same = adopt("d.pdf", folder, "");
    EXPECT_EQ(same["ok"], true) << same.dump();
    EXPECT_EQ(same["known"], true);
    EXPECT_FALSE(waiting("d.pdf"));
    // The registry's account and "Вклад"; the refused call for "Другой вклад" created none.
    EXPECT_EQ(rows("SELECT CAST(count(*) AS TEXT) FROM account"), std::vector<std::string>{"2"});
}

// A NUL would cut the name short, "." and ".." are folders: none of them names a file of the
// inbox, whatever lies there under the shorter name.
TEST_F(VrkAdopt, NamesWithANulOrOfAFolderAreRefused) {
    EXPECT_EQ(import("alfa.pdf", statement("8888"))["message"], "договора нет в справочнике");
    // The explicit lengths keep what follows the NUL: "alfa.pdf", the NUL and ".tmp" make 8 + 1 +
    // 4 = 13 bytes. Cut at the NUL, the first two names would reach alfa.pdf, which really is
    // waiting.
    for (std::string inbox : {std::string("alfa.pdf\0.tmp", 13), std::string("alfa.pdf\0", 9), std::string("."),
                              std::string(".."), std::string("x/.."), std::string("\0")}) {
        // The JSON text shows a NUL as an escape, so a failing case can be told from the others.
        SCOPED_TRACE(nlohmann::json(inbox).dump());
        auto reply = adopt(inbox, "sber/karta-visa", "");
        EXPECT_EQ(reply["file"], inbox);
        EXPECT_EQ(reply["ok"], false);
        EXPECT_EQ(reply["message"], "файла нет во входящих");
        EXPECT_EQ(reply["inbox"], nullptr);
    }
    EXPECT_TRUE(waiting("alfa.pdf"));
    EXPECT_EQ(rows(kContracts), std::vector<std::string>{"40817810938160004417 sber/karta-visa"});

    // Importing is held to the same rule. Lengths are in bytes: "выписка" takes 14 in UTF-8, so 14
    // + 1 + 4 = 19.
    for (std::string name : {std::string("выписка\0.pdf", 19), std::string("a.pdf\0/b.pdf", 12), std::string("x/..")}) {
        SCOPED_TRACE(nlohmann::json(name).dump());
        auto reply = import(name, statement("9999"));
        EXPECT_EQ(reply["file"], name);
        EXPECT_EQ(reply["ok"], false);
        EXPECT_EQ(reply["message"], "недопустимое имя файла: " + name);
        EXPECT_EQ(reply["inbox"], nullptr);
    }
    std::vector<std::string> inbox;
    // The whole inbox is listed, so a file left under a shortened or any other name would show.
    for (const auto& entry : fs::directory_iterator(data_ / "statement" / "inbox")) inbox.push_back(entry.path().filename());
    EXPECT_EQ(inbox, std::vector<std::string>{"alfa.pdf"});
}

// Adoptions of one file at the same moment store it once; the others find it stored or gone.
TEST_F(VrkAdopt, ConcurrentAdoptionsOfOneFile) {
    EXPECT_EQ(import("e.pdf", statement("1212"))["message"], "договора нет в справочнике");
    constexpr int kAdopters = 4;
    // Sized before the threads start: each writes only its own element, so no lock is needed, and
    // the replies are read after the joins.
    std::vector<nlohmann::json> replies(kAdopters);
    std::vector<std::thread> adopters;
    for (int i = 0; i < kAdopters; ++i)
        adopters.emplace_back([&, i] { replies[i] = adopt("e.pdf", nullptr, "Общий вклад"); });
    for (auto& adopter : adopters) adopter.join();
    int stored = 0;
    for (const auto& reply : replies) {
        SCOPED_TRACE(reply.dump());
        // Three outcomes are accepted: stored by this call with its five operations, already
        // stored by another, or gone from the inbox. The second passes without further checks.
        if (reply["ok"] == true && reply["known"] == false) {
            ++stored;
            EXPECT_EQ(reply["added"], 5);
        } else if (reply["ok"] == false) {
            EXPECT_EQ(reply["message"], "файла нет во входящих");
            EXPECT_EQ(reply["inbox"], nullptr);
        }
    }
    // Exactly one call may report storing the file, whichever process comes first.
    EXPECT_EQ(stored, 1);
    EXPECT_FALSE(waiting("e.pdf"));
    // All four asked for a new account, yet only one may exist: the losers must not leave an empty
    // account of the same name.
    EXPECT_EQ(rows("SELECT CAST(count(*) AS TEXT) FROM account WHERE name = 'Общий вклад'"),
              std::vector<std::string>{"1"});
    EXPECT_EQ(rows("SELECT CAST(count(*) AS TEXT) FROM statement"), std::vector<std::string>{"1"});
}

}  // namespace
}  // namespace vornelok::vrk_adopt_test
