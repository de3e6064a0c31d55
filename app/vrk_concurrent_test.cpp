// Six `vrk import` processes started together on one data folder, each with a byte-different
// copy of one statement: starts wait for each other (one migration, one version marker, no
// backup of a half-migrated database), imports wait for each other, the operations are stored
// once and every filed PDF holds the bytes its statement row names.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/store/import.hpp"
#include "core/store/schema.hpp"
#include "core/sys/process.hpp"
#include "core/testing/db.hpp"
#include "core/version.hpp"
#include "tools/pdf_fixture/fixture.hpp"

namespace vornelok::vrk_concurrent_test {
namespace {

namespace fs = std::filesystem;

constexpr int kImports = 6;
constexpr int kRounds = 3;  // the race of two imports reading before either writes showed on every second try

constexpr std::string_view kRegistry = R"({"owner": {"label": "Я"}, "accounts": [
    {"folder": "sber/karta-visa", "bank": "sber", "name": "Карта Visa", "number": "40817810938160004417"}]})";

std::string read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

struct Reply {
    int code = -1;
    std::string out;
    std::string err;
};

Reply vrk_import(const std::vector<std::string>& args) {
    std::vector<std::string> all{"import"};
    all.insert(all.end(), args.begin(), args.end());
    auto done = sys::run(sys::Command{(fs::path(std::getenv("VORNELOK_BIN")) / "vrk").string(), all});
    if (!done) return Reply{-1, "", done.error()};
    return Reply{done->exit.code.value_or(-1), done->out, done->err};
}

class VrkConcurrent : public ::testing::Test {
protected:
    void SetUp() override {
        pristine_ = dir_.path() / "pristine";
        data_ = dir_.path() / "data-dir";
        fs::create_directories(pristine_ / "statement");
        std::ofstream(pristine_ / "statement" / "registry.json") << kRegistry;
        auto pdf = pdf_fixture::render(read(fs::path(VORNELOK_SOURCE_DIR) / "tests/data/statements/sber/january.json"));
        ASSERT_TRUE(pdf) << pdf.error();
        // Bytes after the end of the PDF make each copy a different file of the same statement.
        for (int i = 0; i < kImports; ++i) {
            auto copy = dir_.path() / "user" / fmt::format("copy-{}.pdf", i);
            fs::create_directories(copy.parent_path());
            std::ofstream out(copy, std::ios::binary);
            out.write(reinterpret_cast<const char*>(pdf->data()), static_cast<std::streamsize>(pdf->size()));
            out << fmt::format("\n% copy {}\n", i);
            copies_.push_back(copy.string());
        }
    }

    void use(const fs::path& data) { ::setenv("VORNELOK_DATA", data.c_str(), 1); }

    std::vector<Reply> import_at_once() {
        std::vector<Reply> runs(kImports);
        std::vector<std::thread> threads;
        for (int i = 0; i < kImports; ++i) threads.emplace_back([&, i] { runs[i] = vrk_import({copies_[i]}); });
        for (auto& thread : threads) thread.join();
        return runs;
    }

    // Every import answered ok; the statement is stored once per copy, its operations once.
    void check(const std::vector<Reply>& runs) {
        for (const auto& run : runs) {
            EXPECT_EQ(run.code, 0) << run.err;
            auto reply = nlohmann::json::parse(run.out, nullptr, false);
            EXPECT_TRUE(reply.is_object() && reply["ok"] == true) << run.out << run.err;
        }
        auto db = store::schema::open_readonly(data_ / "data" / "vornelok.db");
        ASSERT_TRUE(db) << db.error();
        auto integrity = db->prepare("PRAGMA integrity_check");
        ASSERT_TRUE(integrity && integrity->step().value_or(false));
        EXPECT_EQ(integrity->text(0).value_or(""), "ok");
        auto operations = db->prepare("SELECT count(*) FROM operation");
        ASSERT_TRUE(operations && operations->step().value_or(false));
        EXPECT_EQ(operations->integer(0).value_or(-1), 5);
        auto rows = db->prepare("SELECT file_path, file_sha256 FROM statement");
        ASSERT_TRUE(rows);
        std::set<std::string> paths;
        while (rows->step().value_or(false)) {
            auto path = rows->text(0).value_or("");
            auto sha = store::import::sha256_file(data_ / path);
            ASSERT_TRUE(sha) << sha.error();
            EXPECT_EQ(*sha, rows->text(1).value_or("")) << path;
            paths.insert(path);
        }
        EXPECT_EQ(paths.size(), static_cast<std::size_t>(kImports));
        EXPECT_EQ(read(data_ / "data" / "app-version"), version());
        EXPECT_FALSE(fs::exists(data_ / "data" / "backups"));
        EXPECT_TRUE(fs::is_empty(data_ / "statement" / "inbox"));
    }

    testing::TempDir dir_;
    fs::path pristine_;
    fs::path data_;
    std::vector<std::string> copies_;
};

TEST_F(VrkConcurrent, SixImportsOnAFreshDataFolder) {
    fs::copy(pristine_, data_, fs::copy_options::recursive);
    use(data_);
    check(import_at_once());
    EXPECT_TRUE(fs::exists(data_ / "statement" / "registry.json.migrated"));
}

TEST_F(VrkConcurrent, SixImportsOnAnExistingDatabase) {
    use(pristine_);
    ASSERT_EQ(vrk_import({}).code, 0);
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(fmt::format("round {}", round));
        fs::remove_all(data_);
        fs::copy(pristine_, data_, fs::copy_options::recursive);
        use(data_);
        check(import_at_once());
    }
}

}  // namespace
}  // namespace vornelok::vrk_concurrent_test
