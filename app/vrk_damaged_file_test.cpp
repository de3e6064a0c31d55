// A damaged database file under `vrk call`: every command that reads the book answers its error
// (exit status 1, a message, nothing on standard output), never a signal.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/store/schema.hpp"
#include "core/sys/process.hpp"
#include "core/testing/db.hpp"
#include "tools/book_data.hpp"

namespace vornelok {
namespace {

namespace fs = std::filesystem;

// One `vrk call` command and its JSON arguments; the test passes both through unchanged as the
// last two words of the command line.
struct Read {
    std::string name;
    std::string args;
};

// Each entry runs once against each damage, so ten reads and three damages start thirty processes.
// A new entry has to touch damaged pages under all three, because the test accepts no successful
// answer.
const std::vector<Read> kReads = {
    {"overview", R"({"start": "2023-03-01", "end": "2023-03-31"})"},
    {"analytics", R"({"start": "2023-01-01", "end": "2023-12-31"})"},
    {"operations", R"({"query": {"start": "2023-03-01", "end": "2023-03-31"}})"},
    {"completeness", "{}"},
    {"history", R"({"account": "sber/card", "from": "2023-01-01", "to": "2023-12-31"})"},
    {"directory", "{}"},
    {"pay_periods", "{}"},
    {"distribution", "{}"},
    {"tax_year", R"({"year": 2023})"},
    {"untracked_preview", R"({"label": "Кофе", "pattern": "кофе"})"},
};

// Damage done to the file by plain file I/O, as another program or a failing disk would.
struct Damage {
    const char* name;
    // A plain function pointer, so the lambdas below can't capture; what they need from the
    // database arrives as arguments. `operation_root` is a page number counted from 1, not a byte
    // offset.
    void (*apply)(const fs::path& file, std::int64_t page_size, std::int64_t operation_root);
};

const Damage kDamages[] = {
    {"cut to its first page", [](const fs::path& file, std::int64_t page_size, std::int64_t) {
         // SQLite keeps its header and the schema table's root in page 1, so the file still looks
         // like a database while the pages its tables point to are gone.
         fs::resize_file(file, static_cast<std::uintmax_t>(page_size));
     }},
    {"cut in half", [](const fs::path& file, std::int64_t, std::int64_t) {
         fs::resize_file(file, fs::file_size(file) / 2);
     }},
    {"the operation table's first page overwritten",
     [](const fs::path& file, std::int64_t page_size, std::int64_t root) {
         // Opening with both `in` and `out` keeps the existing contents; `out` alone would empty
         // the file first.
         std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
         // Pages count from 1, hence the minus one: root 5 with 4096-byte pages starts at byte
         // 16384.
         out.seekp((root - 1) * page_size);
         // 0xa5 in the first byte is not a b-tree page type SQLite knows, so the page can't be
         // read as part of a table.
         out << std::string(static_cast<std::size_t>(page_size), '\xa5');
     }},
};

class DamagedFile : public ::testing::Test {
protected:
    // The book is generated once for the suite and only copied from afterwards, so no damage
    // reaches the original.
    static void SetUpTestSuite() {
        whole_ = new testing::TempDir;
        auto made = tools::book_data::generate(file(whole_->path()), "", {.operations = 2000});
        ASSERT_TRUE(made) << made.error();
    }
    static void TearDownTestSuite() {
        delete whole_;
        whole_ = nullptr;
    }

    void SetUp() override { ::setenv("VORNELOK_DATA", dir_.path().c_str(), 1); }

    static fs::path file(const fs::path& data) { return data / "data" / "vornelok.db"; }

    // A fresh copy of the generated book with `damage` done to it.
    void damaged(const Damage& damage) {
        fs::create_directories(file(dir_.path()).parent_path());
        // Overwriting matters because all damages in a test share one folder: each starts from the
        // whole book, not from the previous damage.
        fs::copy_file(file(whole_->path()), file(dir_.path()), fs::copy_options::overwrite_existing);
        // The page size and root page are read while the copy is still whole; after the damage
        // these queries could fail themselves.
        auto page_size = testing::first_column(file(dir_.path()), "SELECT CAST(page_size AS TEXT) FROM pragma_page_size");
        auto root = testing::first_column(file(dir_.path()),
                                          "SELECT CAST(rootpage AS TEXT) FROM sqlite_master WHERE name = 'operation'");
        ASSERT_EQ(page_size.size(), 1u);
        ASSERT_EQ(root.size(), 1u);
        damage.apply(file(dir_.path()), std::stoll(page_size[0]), std::stoll(root[0]));
    }

    static testing::TempDir* whole_;
    testing::TempDir dir_;
};

testing::TempDir* DamagedFile::whole_ = nullptr;

TEST_F(DamagedFile, EveryReadAnswersItsError) {
    for (const auto& damage : kDamages) {
        SCOPED_TRACE(damage.name);
        damaged(damage);
        for (const auto& read : kReads) {
            SCOPED_TRACE(read.name);
            auto run = sys::run(sys::Command{fs::path(std::getenv("VORNELOK_BIN")) / "vrk",
                                             {"call", "--today", "2025-01-15", read.name, read.args}});
            ASSERT_TRUE(run) << run.error();
            // A process ended by a signal is told apart from one that exited with an error, so a
            // crash can't pass as a reported failure.
            EXPECT_EQ(run->exit.signal, std::nullopt) << run->err;
            EXPECT_EQ(run->exit.code, 1) << run->out;
            EXPECT_EQ(run->out, "");
            // The start-up's own report of the damage may come first; the command's answer is last.
            EXPECT_TRUE(run->err.ends_with("база: database disk image is malformed\n")) << run->err;
        }
    }
}

}  // namespace
}  // namespace vornelok
