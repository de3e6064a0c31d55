// `vrk call adopt_pdf` end to end: a statement of an unknown contract waits in the inbox until its
// contract is filed under an existing account or a new one, and the adoption can be repeated after
// its import failed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/store/registry.hpp"
#include "core/store/schema.hpp"
#include "core/sys/process.hpp"
#include "core/testing/db.hpp"
#include "tools/pdf_fixture/fixture.hpp"

namespace vornelok {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kRegistry = R"({"owner": {"label": "Я"}, "accounts": [
    {"folder": "sber/karta-visa", "bank": "sber", "name": "Карта Visa", "number": "40817810938160004417"}]})";

std::string read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

class VrkAdopt : public ::testing::Test {
protected:
    void SetUp() override {
        data_ = dir_.path() / "data-dir";
        fs::create_directories(data_ / "statement");
        ::setenv("VORNELOK_DATA", data_.c_str(), 1);
        std::ofstream(data_ / "statement" / "registry.json") << kRegistry;
        january_ = read(fs::path(VORNELOK_SOURCE_DIR) / "tests/data/statements/sber/january.json");
    }

    // The January statement rendered for another account number ending in `tail`.
    std::vector<unsigned char> statement(std::string_view tail) {
        auto json = january_;
        auto at = json.find("40817 810 9 3816 0004417");
        EXPECT_NE(at, std::string::npos);
        json.replace(at + 20, 4, tail);
        auto file = dir_.path() / fmt::format("{}.pdf", tail);
        auto rendered = pdf_fixture::render_file(json, file);
        EXPECT_TRUE(rendered) << rendered.error();
        auto bytes = read(file);
        return {bytes.begin(), bytes.end()};
    }

    nlohmann::json call(std::string_view command, const nlohmann::json& args) {
        auto out = sys::run(sys::Command{fs::path(std::getenv("VORNELOK_BIN")) / "vrk",
                                         {"call", std::string(command), "-"}},
                            args.dump());
        EXPECT_TRUE(out) << out.error();
        if (!out) return nullptr;
        EXPECT_EQ(out->exit.code, 0) << out->err;
        return out->exit.code == 0 ? nlohmann::json::parse(out->out) : nlohmann::json(nullptr);
    }

    nlohmann::json import(std::string_view name, const std::vector<unsigned char>& bytes) {
        return call("import_pdf", {{"name", name}, {"data", bytes}});
    }

    nlohmann::json adopt(std::string_view inbox, const nlohmann::json& folder, std::string_view name) {
        return call("adopt_pdf", {{"inbox", inbox}, {"folder", folder}, {"name", name}});
    }

    std::vector<std::string> rows(std::string_view sql) {
        return testing::first_column(data_ / "data" / "vornelok.db", sql);
    }

    bool waiting(std::string_view name) { return fs::exists(data_ / "statement" / "inbox" / name); }

    testing::TempDir dir_;
    fs::path data_;
    std::string january_;
};

constexpr std::string_view kContracts = "SELECT number || ' ' || account FROM contract ORDER BY number";

TEST_F(VrkAdopt, UnknownContractFiledUnderAnExistingAccount) {
    auto unknown = import("Выписка.pdf", statement("1111"));
    EXPECT_EQ(unknown["message"], "договора нет в справочнике");
    EXPECT_EQ(unknown["inbox"], "Выписка.pdf");
    EXPECT_EQ(unknown["unknown"]["tail"], "1111");

    struct Refusal {
        std::string inbox;
        nlohmann::json folder;
        std::string file, message;
        nlohmann::json waits;
    };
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
        EXPECT_EQ(reply["file"], c.file);
        EXPECT_EQ(reply["ok"], false);
        EXPECT_EQ(reply["message"], c.message);
        EXPECT_EQ(reply["inbox"], c.waits);
        EXPECT_EQ(reply["unknown"], nullptr);
    }
    EXPECT_EQ(rows(kContracts), std::vector<std::string>{"40817810938160004417 sber/karta-visa"});
    EXPECT_TRUE(waiting("Выписка.pdf"));

    // A folder given with the name is dropped: only the inbox is looked into.
    auto adopted = adopt("elsewhere/Выписка.pdf", "sber/karta-visa", "");
    EXPECT_EQ(adopted["file"], "Выписка.pdf");
    EXPECT_EQ(adopted["ok"], true) << adopted.dump();
    EXPECT_EQ(adopted["account"], "Карта Visa");
    EXPECT_EQ(adopted["added"], 5);
    EXPECT_EQ(adopted["message"], "→ sber/karta-visa/2024-01-01_2024-01-31_1111.pdf");
    EXPECT_FALSE(waiting("Выписка.pdf"));
    EXPECT_EQ(rows(kContracts), (std::vector<std::string>{"40817810938160001111 sber/karta-visa",
                                                         "40817810938160004417 sber/karta-visa"}));

    auto gone = adopt("Выписка.pdf", "sber/karta-visa", "");
    EXPECT_EQ(gone["message"], "файла нет во входящих");
    EXPECT_EQ(gone["inbox"], nullptr);
}

TEST_F(VrkAdopt, NewAccountAndTheSameFileAgain) {
    auto bytes = statement("2222");
    EXPECT_EQ(import("a.pdf", bytes)["message"], "договора нет в справочнике");
    auto adopted = adopt("a.pdf", nullptr, "Вклад");
    EXPECT_EQ(adopted["ok"], true) << adopted.dump();
    EXPECT_EQ(adopted["account"], "Вклад");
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
    EXPECT_EQ(rows("SELECT CAST(count(*) AS TEXT) FROM operation"), std::vector<std::string>{"5"});
}

TEST_F(VrkAdopt, RetriedAfterTheImportFailed) {
    EXPECT_EQ(import("b.pdf", statement("3333"))["message"], "договора нет в справочнике");
    // A file where the new account's folder goes makes the import after the edit fail.
    auto folder = data_ / "statement" / "sber" / store::registry::slug("Депозит");
    fs::create_directories(folder.parent_path());
    std::ofstream(folder) << "занято";
    auto failed = adopt("b.pdf", nullptr, "Депозит");
    EXPECT_EQ(failed["ok"], false);
    EXPECT_TRUE(failed["message"].get<std::string>().starts_with("оставлен во входящих: ")) << failed.dump();
    EXPECT_EQ(failed["inbox"], "b.pdf");
    EXPECT_TRUE(waiting("b.pdf"));

    fs::remove(folder);
    auto retried = adopt("b.pdf", nullptr, "Депозит");
    EXPECT_EQ(retried["ok"], true) << retried.dump();
    EXPECT_EQ(retried["account"], "Депозит");
    EXPECT_EQ(rows("SELECT CAST(count(*) AS TEXT) FROM account WHERE name = 'Депозит'"), std::vector<std::string>{"1"});
    EXPECT_FALSE(waiting("b.pdf"));
}

}  // namespace
}  // namespace vornelok
