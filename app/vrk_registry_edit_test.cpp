// `vrk call registry_edit` end to end on a fresh data directory: edits, the inverses they answer
// and the inverses sent back unchanged, as the interface does to undo.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "core/category/seeds.hpp"
#include "core/store/schema.hpp"
#include "core/sys/process.hpp"
#include "core/testing/child_leaks.hpp"
#include "core/testing/db.hpp"
#include "core/testing/rows.hpp"

namespace vornelok {
namespace {

namespace fs = std::filesystem;

class VrkRegistryEdit : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("VORNELOK_DATA", (dir_.path() / "data-dir").c_str(), 1);
        ::unsetenv("VORNELOK_ANON");
    }
    void TearDown() override { ::unsetenv("VORNELOK_ANON"); }

    // The printed answer of one edit, or "error: " and its text.
    std::string edit(const std::string& edit) {
        std::string args = R"({"edit":)" + edit + "}";
        auto out = sys::run(sys::Command{fs::path(std::getenv("VORNELOK_BIN")) / "vrk", {"call", "registry_edit", args}});
        EXPECT_TRUE(out) << out.error();
        if (!out) return "";
        if (out->exit.code != 0) return "error: " + out->err;
        return out->out.substr(0, out->out.find_last_not_of('\n') + 1);
    }

    std::string scalar(std::string_view sql) {
        auto db = store::schema::connect(dir_.path() / "data-dir" / "data" / "vornelok.db");
        EXPECT_TRUE(db) << db.error();
        return db ? testing::scalar(*db, sql) : "";
    }

    testing::TempDir dir_;
};

TEST_F(VrkRegistryEdit, CategoryAddedUndoneAndRestored) {
    std::string undo = edit(R"({"op":"add_category","name":" Кофе ","kind":"spending"})");
    std::string id = scalar("SELECT id FROM category WHERE name = 'Кофе'");
    std::string position = scalar("SELECT position FROM category WHERE name = 'Кофе'");
    EXPECT_EQ(undo, R"({"op":"delete_category","id":)" + id + "}");
    std::string restore = edit(undo);
    EXPECT_EQ(restore, R"({"op":"restore_category","category":{"id":)" + id + R"(,"name":"Кофе","kind":"spending","position":)" +
                           position + R"(,"rules":[],"ops":[],"parties":[],"proposals":[]}})");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM category WHERE name = 'Кофе'"), "0");
    EXPECT_EQ(edit(restore), "null");
    EXPECT_EQ(scalar("SELECT id FROM category WHERE name = 'Кофе'"), id);
    EXPECT_EQ(edit(restore), "error: категорию уже возвращено или занято\n");
}

TEST_F(VrkRegistryEdit, MarksAndTheirUndo) {
    EXPECT_EQ(edit(R"({"op":"mark","label":"Зерно","pattern":"ZERNO COFFEE"})"), R"({"op":"delete_party","id":2,"alias":1})");
    EXPECT_EQ(edit(R"({"op":"mark","label":"Зерно","pattern":"ZERNO KOFE"})"), R"({"op":"delete_alias","id":2})");
    EXPECT_EQ(edit(R"({"op":"add_contract","bank":"sber","number":"1","folder":null,"name":"Карта"})"),
              "error: договор добавляется только из выписки\n");
    ::setenv("VORNELOK_ANON", "1", 1);
    EXPECT_EQ(edit(R"({"op":"mark","label":"Чашка","pattern":"CHASHKA"})"),
              "error: в обезличенном показе правила замаскированы — метка не записывается\n");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM party WHERE label = 'Чашка'"), "0");
}

TEST_F(VrkRegistryEdit, ProposalAppliedAndUndone) {
    testing::ChildLeakChecks leaks;  // this scenario's calls end with a leak scan
    ASSERT_EQ(edit(R"({"op":"add_category","name":"Кофе","kind":"spending"})").substr(0, 6), R"({"op":)");
    std::string coffee = scalar("SELECT id FROM category WHERE name = 'Кофе'");
    auto db = store::schema::connect(dir_.path() / "data-dir" / "data" / "vornelok.db");
    ASSERT_TRUE(db);
    ASSERT_TRUE(db->exec("INSERT INTO proposal(id, created, category, pattern, note) VALUES (7, '2024-05-01', " + coffee +
                         ", 'ZERNO', 'кофейня')"));
    std::string undo = edit(R"({"op":"apply_proposal","id":7})");
    EXPECT_EQ(undo, R"({"op":"unapply_proposal","id":7,"remove_rule":true,"previous":null})");
    EXPECT_EQ(scalar("SELECT status FROM proposal WHERE id = 7"), "applied");
    EXPECT_EQ(edit(undo), "null");
    EXPECT_EQ(scalar("SELECT status FROM proposal WHERE id = 7"), "new");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM category_rule WHERE pattern = 'ZERNO'"), "0");
}

TEST_F(VrkRegistryEdit, RunawayPatternsAreNotStored) {
    for (std::string_view pattern : {R"(re:^(\w+\s?)+\d$)", R"(re:(a|aa)+$)", R"(re:(.*a){20})"}) {
        EXPECT_EQ(edit(fmt::format(R"({{"op":"mark","label":"Зерно","pattern":{}}})", nlohmann::json(pattern).dump())),
                  fmt::format("error: шаблон слишком сложный: {}\n", pattern));
    }
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM alias"), "0");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM party"), "1");
}

// The runaway shapes are refused by every edit that stores a pattern, and nothing is stored; the
// seeded rules and ordinary aliases are stored by each of them.
TEST_F(VrkRegistryEdit, PatternsJudgedAlikeByEveryEditThatStoresOne) {
    std::string category = edit(R"({"op":"add_category","name":"Проверка","kind":"spending"})");
    ASSERT_EQ(category.substr(0, 6), R"({"op":)");
    std::string checks = scalar("SELECT id FROM category WHERE name = 'Проверка'");
    std::string owner = scalar("SELECT id FROM party");
    auto edits = [&](std::string_view pattern) {
        std::string text = nlohmann::json(pattern).dump();
        return std::vector<std::string>{
            fmt::format(R"({{"op":"add_alias","party":{},"pattern":{}}})", owner, text),
            fmt::format(R"({{"op":"add_category_rule","category":{},"pattern":{}}})", checks, text),
            fmt::format(R"({{"op":"mark","label":"Зерно","pattern":{}}})", text),
            fmt::format(R"({{"op":"mark_untracked","label":"Вклад","bank":"Банк","pattern":{}}})", text)};
    };
    auto stored = [&] { return scalar("SELECT (SELECT COUNT(*) FROM alias) || '/' || (SELECT COUNT(*) FROM category_rule) || '/' || (SELECT COUNT(*) FROM party)"); };
    std::string before = stored();
    for (std::string_view pattern : {R"(re:^(\w+\s?)+\d$)", R"(re:(a|aa)+$)", R"(re:(.*a){20})", R"(re:(.*e){20})",
                                     R"(re:(.*о){20})", R"(re:(.*\d){12})", R"(re:(x+x+)+y)", R"(re:([a-z]+)*!)"}) {
        for (const std::string& e : edits(pattern)) {
            SCOPED_TRACE(e);
            EXPECT_EQ(edit(e), fmt::format("error: шаблон слишком сложный: {}\n", pattern));
        }
    }
    EXPECT_EQ(stored(), before);

    for (std::string_view pattern : {"ZERNO COFFEE", "Иванов Иван", R"(re:^ООО\s+Ромашка)", "phone:+7 900 123-45-67",
                                     "phone:89001234567", R"(re:(?<=Перевод )Иванов)", R"(re:(?<!\d)(?:\d{4}\s?){4})",
                                     R"(re:(?:\d{4}\s?){4})"}) {
        for (const std::string& e : edits(pattern)) {
            SCOPED_TRACE(e);
            EXPECT_EQ(edit(e).find("error"), std::string::npos);
        }
    }
    for (const category::seeds::Base& row : category::seeds::base()) {
        if (!row.rule) continue;
        SCOPED_TRACE(*row.rule);
        EXPECT_EQ(edit(edits(*row.rule)[1]).find("error"), std::string::npos);
    }
    for (const category::seeds::Addition& row : category::seeds::additions()) {
        SCOPED_TRACE(row.rule);
        EXPECT_EQ(edit(edits(row.rule)[1]).find("error"), std::string::npos);
    }
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM category_rule WHERE category = " + checks), "40");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM alias"), "24");
}

}  // namespace
}  // namespace vornelok
