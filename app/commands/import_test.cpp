#include "app/commands/import.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/paths.hpp"
#include "core/store/schema.hpp"
#include "core/testing/db.hpp"
#include "core/testing/size_limit.hpp"
#include "tools/pdf_fixture/fixture.hpp"

namespace vornelok::commands::import {
namespace {

namespace fs = std::filesystem;

std::string read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

class InboxImport : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("VORNELOK_DATA", dir_.path().c_str(), 1);
        auto rendered = pdf_fixture::render(read(fs::path(VORNELOK_SOURCE_DIR) / "tests/data/statements/sber/january.json"));
        ASSERT_TRUE(rendered) << rendered.error();
        pdf_.assign(rendered->begin(), rendered->end());
    }

    ImportReply import(std::string_view name, std::span<const unsigned char> bytes) {
        return import_bytes([this] { ++invalidated_; }, "метка", name, bytes);
    }

    testing::TempDir dir_;
    std::vector<unsigned char> pdf_;
    int invalidated_ = 0;
};

TEST_F(InboxImport, NamesMustEndInPdf) {
    const unsigned char bytes[] = {'x'};
    for (std::string_view name : {"выписка.txt", ".pdf", "pdf", "", "a/b/"}) {
        SCOPED_TRACE(name);
        auto reply = import(name, bytes);
        EXPECT_FALSE(reply.ok);
        EXPECT_EQ(reply.message, "нужен PDF-файл");
        EXPECT_EQ(reply.file, "метка");
        EXPECT_FALSE(reply.inbox);
    }
    EXPECT_EQ(invalidated_, 0);
    EXPECT_TRUE(fs::is_empty(paths::inbox()));
}

TEST_F(InboxImport, FreeNamesNumberTheStem) {
    fs::create_directories(paths::inbox());
    struct Case { std::string_view name; std::string_view want; };
    for (auto [name, want] : std::initializer_list<Case>{
             {"Выписка.PDF", "Выписка.PDF"},
             {"Выписка.PDF", "Выписка (2).pdf"},
             {"Выписка.PDF", "Выписка (3).pdf"},
             {"a/b/c.pdf", "c.pdf"},
             {"c.pdf", "c (2).pdf"},
         }) {
        SCOPED_TRACE(want);
        auto target = free_inbox_name(paths::inbox(), fs::path(std::string(name)).filename().string());
        EXPECT_EQ(target, paths::inbox() / want);
        std::ofstream(target) << "занято";
    }
}

TEST_F(InboxImport, FailedImportWaitsInTheInboxUnderItsFreeName) {
    const unsigned char junk[] = {'%', 'P', 'D', 'F'};
    fs::create_directories(paths::inbox());
    std::ofstream(paths::inbox() / "a.pdf") << "занято";
    auto reply = import("папка/a.pdf", junk);
    EXPECT_FALSE(reply.ok);
    EXPECT_TRUE(reply.message.starts_with("оставлен во входящих: не разобран (PDF не открывается: ")) << reply.message;
    EXPECT_EQ(reply.inbox, "a (2).pdf");
    EXPECT_FALSE(reply.unknown);
    EXPECT_EQ(read(paths::inbox() / "a (2).pdf"), "%PDF");
    EXPECT_EQ(invalidated_, 1);
    EXPECT_EQ(to_json(reply).dump(),
              R"({"file":"метка","ok":false,"message":)" + nlohmann::json(reply.message).dump() +
                  R"(,"account":null,"added":0,"replaced":0,"known":false,"snapshot":null,"inbox":"a (2).pdf","unknown":null})");
}

TEST_F(InboxImport, UnknownContractIsDescribed) {
    auto reply = import("Выписка.pdf", pdf_);
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.message, "договора нет в справочнике");
    EXPECT_EQ(reply.inbox, "Выписка.pdf");
    ASSERT_TRUE(reply.unknown);
    EXPECT_EQ(to_json(*reply.unknown).dump(),
              R"({"bank":"sber","bank_name":"Сбербанк","tail":"4417","kind":"счёт физлица","currency":"RUB",)"
              R"("period_from":"2024-01-01","period_to":"2024-01-31"})");
    EXPECT_TRUE(fs::exists(paths::inbox() / "Выписка.pdf"));
    EXPECT_EQ(invalidated_, 1);
}

TEST_F(InboxImport, UnwritableInboxAndDatabaseAreReported) {
    fs::create_directories(dir_.path() / "statement");
    std::ofstream(dir_.path() / "statement" / "inbox") << "файл вместо папки";
    auto blocked = import("a.pdf", pdf_);
    EXPECT_FALSE(blocked.ok);
    EXPECT_TRUE(blocked.message.starts_with("папка входящих: ")) << blocked.message;
    EXPECT_FALSE(blocked.inbox);
    fs::remove(dir_.path() / "statement" / "inbox");

    fs::create_directories(dir_.path() / "data" / "vornelok.db");  // a folder where the database belongs
    auto no_db = import("a.pdf", pdf_);
    EXPECT_FALSE(no_db.ok);
    EXPECT_TRUE(no_db.message.starts_with("база")) << no_db.message;
    EXPECT_FALSE(no_db.inbox);
    EXPECT_EQ(invalidated_, 1);
}

// A disk too full for the whole file: the inbox keeps no empty or partial file that the next
// inbox import would fail to open, and the database is untouched.
TEST_F(InboxImport, AFailedInboxWriteLeavesNoFile) {
    ASSERT_TRUE(store::schema::connect(paths::database()));
    fs::create_directories(paths::inbox());
    ImportReply reply;
    {
        testing::SizeLimit limit(pdf_.size() / 2);
        reply = import("Выписка.pdf", pdf_);
    }
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.message, "не записан во входящие: File too large");
    EXPECT_FALSE(reply.inbox);
    EXPECT_TRUE(fs::is_empty(paths::inbox()));
    auto db = store::schema::open_readonly(paths::database());
    ASSERT_TRUE(db) << db.error();
    auto check = db->prepare("PRAGMA integrity_check");
    ASSERT_TRUE(check && check->step().value_or(false));
    EXPECT_EQ(check->text(0).value_or(""), "ok");
}

}  // namespace
}  // namespace vornelok::commands::import
